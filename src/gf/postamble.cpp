#include "gf/postamble.h"

#include <cmath>

#include "run_state.h"

void locate_postamble(run_state& run) {
    gf_reader& gf = run.gf;
    // The last three bytes are signature bytes in any sound file and are not
    // looked at; the scan never reads byte 0, the pre command.
    run.postamble_pos = gf_size(gf) - 4;
    int64_t id_pos = last_byte_not(gf, run.postamble_pos, gf_signature_byte);
    check_gf_read(run.rep, gf);
    if (id_pos == 0) fatal_text(run.rep, msg::all_223s);
    seek_gf(gf, id_pos);
    int32_t b = read_u8(gf);
    check_gf_read(run.rep, gf);
    run.postamble_pos = id_pos - 1;
    if (b != gf_id_byte) fatal(run.rep, msg::id_byte_is, static_cast<long>(b));

    int64_t pointer_pos = run.postamble_pos - 3;
    seek_gf(gf, pointer_pos);
    int32_t q = read_s32(gf);
    check_gf_read(run.rep, gf);
    if (q < 0 || q > pointer_pos) {
        fatal(run.rep, msg::post_pointer, static_cast<long>(q), static_cast<long>(pointer_pos));
    }
    seek_gf(gf, q);
    int32_t opcode = read_u8(gf);
    check_gf_read(run.rep, gf);
    if (opcode != gf_op::post) fatal(run.rep, msg::not_post, static_cast<long>(q));
}

void read_postamble(run_state& run) {
    gf_reader& gf = run.gf;
    report& rep = run.rep;
    font_params& font = run.font;

    run.postamble_pos = gf.gf_pos - 1;
    say(rep, msg::postamble_at, static_cast<long>(run.postamble_pos));
    read_s32(gf);  // pointer to the last character's boc
    font.design_size = read_s32(gf);
    font.check_sum = read_s32(gf);
    say(rep, msg::design_size, static_cast<long>(font.design_size));
    // 20 fraction bits shown through the 16.16 printer.
    print_fixed(rep, font.design_size / 16);
    say_text(rep, msg::fixed_ends);
    say(rep, msg::check_sum, static_cast<long>(font.check_sum));

    font.hppp = read_s32(gf);
    font.vppp = read_s32(gf);
    say(rep, msg::hppp, static_cast<long>(font.hppp));
    print_fixed(rep, font.hppp);
    say_text(rep, msg::fixed_ends);
    say(rep, msg::vppp, static_cast<long>(font.vppp));
    print_fixed(rep, font.vppp);
    say_text(rep, msg::fixed_ends);
    font.mag = mag_from_hppp(font.hppp);
    say(rep, msg::mag, static_cast<long>(font.mag));

    glyph_state& g = run.glyph;
    g.min_m = read_s32(gf);
    g.max_m = read_s32(gf);
    g.min_n = read_s32(gf);
    g.max_n = read_s32(gf);
    say(rep, msg::m_range, static_cast<long>(g.min_m), static_cast<long>(g.max_m));
    say(rep, msg::n_range, static_cast<long>(g.min_n), static_cast<long>(g.max_n));

    int opcode;
    for (;;) {
        opcode = read_u8(gf);
        if (opcode == gf_op::char_loc || opcode == gf_op::char_loc0) {
            int32_t code = read_first_param(gf, opcode);
            if (code > max_char_code) fatal_text(rep, msg::char_too_large);
            if (opcode == gf_op::char_loc0) {
                read_u8(gf);  // escapement in whole pixels
            } else {
                read_s32(gf);  // escapements, 16.16 pixels
                read_s32(gf);
            }
            run.char_table[static_cast<std::size_t>(code)].tfm_width = read_s32(gf);
            read_s32(gf);  // pointer to the character's boc
        } else if (opcode != gf_op::no_op) {
            break;
        }
    }
    check_gf_read(rep, gf);
    if (opcode != gf_op::post_post) gf_warning(rep, msg::should_be_postpost);
    int32_t q = read_s32(gf);
    int32_t id = read_u8(gf);
    check_gf_read(rep, gf);
    if (q != run.postamble_pos) {
        gf_warning(rep, msg::postamble_pointer, static_cast<long>(run.postamble_pos), static_cast<long>(q));
    }
    if (id != gf_id_byte) gf_warning(rep, msg::trailing_id, static_cast<unsigned>(gf_id_byte));

    // The signature runs to the end of the file.  The end is known as soon
    // as the last byte has been read, so the last byte itself is never
    // judged: a file ending in another byte passes as long as the 223s
    // before it do.
    int64_t start = gf.gf_pos;
    while (!fw_eof(gf.gf_file)) {
        if (read_u8(gf) != gf_signature_byte) break;
    }
    check_gf_read(rep, gf);
    if (!fw_eof(gf.gf_file)) fatal(rep, msg::signature_byte, static_cast<long>(gf.gf_pos - 1));
    if (gf.gf_pos < start + 4) gf_warning(rep, msg::few_signature_bytes);
}

void print_fixed(report& out, int32_t s) {
    int64_t magnitude = s;
    if (magnitude < 0) {
        say_char(out, '-');
        magnitude = -magnitude;
    }
    say_number(out, magnitude / 65536);
    int64_t t = 10 * (magnitude % 65536) + 5;
    if (t == 5) return;
    say_char(out, '.');
    int64_t delta = 10;
    do {
        if (delta > 65536) t = t + 32768 - delta / 2;  // round the fifth digit
        say_char(out, static_cast<char>('0' + t / 65536));
        t = 10 * (t % 65536);
        delta *= 10;
    } while (t > delta);
}

int32_t round_nearest(double x) {
    // Each sum is a double before it is rounded, whatever the compiler keeps
    // in its registers.
    double r = x < 0.0 ? std::ceil(static_cast<double>(x - 0.5)) : std::floor(static_cast<double>(x + 0.5));
    return static_cast<int32_t>(r);
}

// The magnification is defined by the arithmetic that x86-64 carries out
// in hardware: hppp divided by 181364.32821364328 (the nearest double to
// 65536 x 200 / 72.27, bits 410623A2A02E7980) with a 64-bit significand,
// times 1000 with a 64-bit significand, reduced to a double, then
// round_nearest.  A long double has that significand on x86-64 only; where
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

// round_nearest of a positive double x: floor of x + 0.5, the sum itself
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
