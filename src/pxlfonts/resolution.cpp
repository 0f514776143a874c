/*
 * Computes the resolution a driver asks for and writes it in the forms METAFONT takes.
 * font_resolution rounds the scale, the magnification and their product in turn, then lets
 * magstep_fixed pull the result onto a nearby half magstep; mf_mag writes the ratio to the
 * printer's resolution as an expression. The mode table serves both the lookup and the list for
 * messages. Nothing is kept between calls.
 */
#include "pxlfonts/resolution.h"

#include <cmath>
#include <cstdlib>

namespace pxlfonts {
namespace {

// A factor in thousandths, as the drivers take it: one within 2 of a half
// magstep is that magstep exactly.
double actual_factor(int64_t thousandths) {
    static constexpr struct {
        int64_t thousandths;
        double factor;
    } half_steps[] = {{1095, 1.095445115}, {1315, 1.31453414}, {1577, 1.57744097}, {1893, 1.89292916},
                      {2074, 2.0736},      {2488, 2.48832},    {2986, 2.985984}};
    for (const auto& h : half_steps) {
        // Thousandths are whole, so 1094, 1095 and 1096 all give 1.095445115, while 1097 stays
        // 1.097.
        if (std::llabs(thousandths - h.thousandths) < 2) return h.factor;
    }
    return static_cast<double>(thousandths) / 1000.0;
}

// The resolution `n` half magsteps from `base` (n negative for below).
int32_t magstep(int n, int32_t base) {
    const bool below = n < 0;
    if (below) n = -n;
    double t = 1.0;
    // An odd count takes its single half step first, leaving whole steps of 1.2: 7 becomes one
    // half step and three whole ones.
    if (n & 1) {
        n &= ~1;
        t = 1.095445115;
    }
    // 2.0736 is 1.2 to the fourth power, so each turn covers eight half steps.
    for (; n > 8; n -= 8) t *= 2.0736;
    for (; n > 0; n -= 2) t *= 1.2;
    return static_cast<int32_t>(below ? 0.5 + base / t : 0.5 + base * t);
}

constexpr int max_half_steps = 40;

}  // namespace

int32_t magstep_fixed(int32_t resolution, int32_t base) {
    const int sign = resolution < base ? -1 : 1;
    for (int m = 0; m < max_half_steps; ++m) {
        const int32_t at = magstep(m * sign, base);
        if (std::abs(at - resolution) <= 1) return at;
        // Steps only move away from base, so once one is more than a dot beyond the resolution no
        // later one can match.
        if ((at - resolution) * sign > 0) break;  // past it
    }
    return resolution;
}

int32_t font_resolution(int32_t dpi, int32_t scaled, int32_t design, uint32_t mag) {
    const double scale = 1000.0 * scaled / design + 0.5;
    // Keeps the cast to int64_t below in range; written negated, the test refuses a NaN too.
    if (!(scale < 1e12)) return 0;
    const double fifths =
        actual_factor(static_cast<int64_t>(scale)) * actual_factor(static_cast<int64_t>(mag)) * dpi * 5.0 + 0.5;
    if (!(fifths >= 5.0 && fifths < 5.0 * max_resolution)) return 0;
    const auto resolution = static_cast<int32_t>(static_cast<double>(static_cast<int64_t>(fifths)) / 5.0 + 0.5);
    const int32_t fixed = magstep_fixed(resolution, dpi);
    // The magstep may lie one dot outside the limits the resolution itself met, so they are tested
    // again.
    return fixed >= 1 && fixed <= max_resolution ? fixed : 0;
}

namespace {

// A whole number as METAFONT may be given it: one above 4000 as a sum (and
// a product) of terms below 4096, its largest number.
std::string mf_number(long v) {
    if (v <= 4000) return std::to_string(v);
    const long f = v / 4000, r = v % 4000;
    const std::string thousands = f == 1 ? "4000" : std::to_string(f) + "*4000";
    // The parentheses keep the sum whole when mf_mag puts it after a division sign.
    return "(" + thousands + (r > 0 ? "+" + std::to_string(r) : "") + ")";
}

}  // namespace

std::string mf_mag(int32_t resolution, int32_t base) {
    return mf_number(resolution / base) + "+" + mf_number(resolution % base) + "/" + mf_number(base);
}

namespace {
constexpr struct {
    int32_t base;
    const char* mode;
} mode_table[] = {{85, "sun"},       {100, "nextscrn"}, {180, "toshiba"},  {300, "cx"},
                  {360, "epstylus"}, {400, "nexthi"},   {600, "ljfour"},   {720, "epscszz"},
                  {1200, "ultre"},   {1270, "linoone"}, {8000, "dpdfezzz"}};
}  // namespace

const char* guessed_mode(int32_t base) {
    for (const auto& m : mode_table) {
        if (m.base == base) return m.mode;
    }
    return nullptr;
}

std::string guessed_resolutions() {
    std::string list;
    for (const auto& m : mode_table) {
        if (!list.empty()) list += ", ";
        list += std::to_string(m.base);
    }
    return list;
}

}  // namespace pxlfonts
