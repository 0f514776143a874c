#include "gf/postamble.h"

#include "gf/magnification.h"
#include "support/messages.h"

void locate_postamble(gf_reader& gf, report& rep) {
    // The last three bytes are signature bytes in any sound file and are not
    // looked at; the scan never reads byte 0, the pre command.
    int64_t id_pos = last_byte_not(gf, gf_size(gf) - 4, gf_signature_byte);
    check_gf_read(gf, rep);
    if (id_pos == 0) fatal_text(rep, msg::all_223s);
    seek_gf(gf, id_pos);
    int32_t b = read_u8(gf);
    check_gf_read(gf, rep);
    if (b != gf_id_byte) fatal(rep, msg::id_byte_is, static_cast<long>(b));

    int64_t pointer_pos = id_pos - 4;
    seek_gf(gf, pointer_pos);
    int32_t q = read_s32(gf);
    check_gf_read(gf, rep);
    if (q < 0 || q > pointer_pos) {
        fatal(rep, msg::post_pointer, static_cast<long>(q), static_cast<long>(pointer_pos));
    }
    seek_gf(gf, q);
    int32_t opcode = read_u8(gf);
    check_gf_read(gf, rep);
    if (opcode != gf_op::post) fatal(rep, msg::not_post, static_cast<long>(q));
}

postamble read_postamble(gf_reader& gf, report& rep, char_entries& chars) {
    postamble p;
    font_params& font = p.font;

    p.pos = gf.gf_pos - 1;
    say(rep, msg::postamble_at, static_cast<long>(p.pos));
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

    // The font's box, for the report only: each character has its own.
    int32_t min_m = read_s32(gf);
    int32_t max_m = read_s32(gf);
    int32_t min_n = read_s32(gf);
    int32_t max_n = read_s32(gf);
    say(rep, msg::m_range, static_cast<long>(min_m), static_cast<long>(max_m));
    say(rep, msg::n_range, static_cast<long>(min_n), static_cast<long>(max_n));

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
            chars[static_cast<std::size_t>(code)].tfm_width = read_s32(gf);
            read_s32(gf);  // pointer to the character's boc
        } else if (opcode != gf_op::no_op) {
            break;
        }
    }
    check_gf_read(gf, rep);
    if (opcode != gf_op::post_post) gf_warning(rep, msg::should_be_postpost);
    int32_t q = read_s32(gf);
    int32_t id = read_u8(gf);
    check_gf_read(gf, rep);
    if (q != p.pos) {
        gf_warning(rep, msg::postamble_pointer, static_cast<long>(p.pos), static_cast<long>(q));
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
    check_gf_read(gf, rep);
    if (!fw_eof(gf.gf_file)) fatal(rep, msg::signature_byte, static_cast<long>(gf.gf_pos - 1));
    if (gf.gf_pos < start + 4) gf_warning(rep, msg::few_signature_bytes);
    return p;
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
