#include "gf/magnification.h"

// The recipe of the header is the arithmetic that x86-64 carries out in
// hardware with long doubles.  A long double has that significand there only; where
// it is a plain double or a 113-bit quad some hppp would round to another
// mag.  So the recipe is carried out here in 64-bit integers, one rounding
// at a time, each to nearest with ties to even as the hardware does, and
// every platform prints the same mag.  Each value is sig x 2^exp with a
// full significand; the sign is put back at the end, since every rounding
// of the recipe is symmetric about zero.
namespace {

// How the bits cut off a significand compare with half a unit of its last
// kept bit.
enum class cut_off { below_half, half, above_half };

cut_off compare_with_half(uint64_t rest, uint64_t half) {
    return rest < half ? cut_off::below_half : rest == half ? cut_off::half : cut_off::above_half;
}

// The low `bits` bits of v, 1 <= bits <= 63, as cut off.
cut_off low_bits(uint64_t v, int bits) {
    uint64_t half = uint64_t{1} << (bits - 1);
    return compare_with_half(v & (2 * half - 1), half);
}

struct binary {
    uint64_t sig;  // 2^(width - 1) <= sig < 2^width
    int exp;
};

// Rounds sig, of `width` bits, up by one unit where the cut-off bits say
// so: above half, or exactly half with an odd sig.  A carry out of the top
// gives the next power of two.
binary round_even(binary b, cut_off rest, int width) {
    if (rest == cut_off::below_half || (rest == cut_off::half && (b.sig & 1) == 0)) return b;
    ++b.sig;
    uint64_t top = uint64_t{1} << (width - 1);
    if (b.sig == 0 || (width < 64 && b.sig == 2 * top)) return {top, b.exp + 1};
    return b;
}

// The divisor, as sig x 2^exp: a 53-bit significand.
constexpr uint64_t divisor_bits = 0x410623A2A02E7980;
constexpr uint64_t divisor_sig = (divisor_bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
constexpr int divisor_exp = static_cast<int>(divisor_bits >> 52) - 1075;

// a / divisor to a 64-bit significand, for 1 <= a <= 2^31.  Long division,
// one quotient bit a step: a < divisor_sig, so the quotient starts below 1
// and the remainder, below divisor_sig < 2^53, doubles without overflow.
binary divide(uint64_t a) {
    uint64_t remainder = a, quotient = 0;
    int exp = -divisor_exp;
    while (quotient < uint64_t{1} << 63) {
        remainder *= 2;
        --exp;
        quotient *= 2;
        if (remainder >= divisor_sig) {
            remainder -= divisor_sig;
            quotient |= 1;
        }
    }
    return round_even({quotient, exp}, compare_with_half(2 * remainder, divisor_sig), 64);
}

// q x 1000 to a 64-bit significand.  1000 = 125 x 2^3, and q x 125 has 70
// or 71 bits: with q = u x 2^7 + v, it is high x 2^7 + low, where high =
// u x 125 + (v x 125) / 2^7 fits in 64 bits and low < 2^7.
binary times_1000(binary q) {
    uint64_t u = q.sig >> 7, v = q.sig & 127;
    uint64_t high = u * 125 + ((v * 125) >> 7), low = (v * 125) & 127;
    int exp = q.exp + 3 + 7;
    if (high >> 63 == 0) {  // 70 bits: one bit of low still kept
        high = (high << 1) | (low >> 6);
        low &= 63;
        return round_even({high, exp - 1}, low_bits(low, 6), 64);
    }
    return round_even({high, exp}, low_bits(low, 7), 64);
}

// From a 64-bit significand to a double's 53 bits.
binary to_double(binary x) { return round_even({x.sig >> 11, x.exp + 11}, low_bits(x.sig, 11), 53); }

// The nearest integer to a positive double x, halves up: floor of x + 0.5, the sum itself
// rounded to a double.  |hppp| <= 2^31 keeps x below 2^24, so x.exp <= -29
// and 0.5 is a whole number of units of x's last bit.  Below 2^-3 (x.exp <
// -55) the sum stays below 0.75, and so does its rounding: the floor is 0.
int32_t round_half_up(binary x) {
    if (x.exp < -55) return 0;
    uint64_t sum = x.sig + (uint64_t{1} << (-x.exp - 1));  // below 2^55
    binary s{sum, x.exp};
    if (sum >> 53 != 0) {
        int extra = (sum >> 54) != 0 ? 2 : 1;
        s = round_even({sum >> extra, x.exp + extra}, low_bits(sum, extra), 53);
    }
    return static_cast<int32_t>(s.sig >> -s.exp);
}

}  // namespace

int32_t mag_from_hppp(int32_t hppp) {
    if (hppp == 0) return 0;
    int64_t h = hppp;
    auto a = static_cast<uint64_t>(h < 0 ? -h : h);
    int32_t m = round_half_up(to_double(times_1000(divide(a))));
    return hppp < 0 ? -m : m;
}
