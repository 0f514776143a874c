/*
 * Byte strings are built here with gf_builder, paired with the outcome the converter must give for
 * them, and collected in one vector. A typical case takes its preamble from start(), adds
 * characters with small_char() or raw commands, and closes with finish(); cases that damage the
 * ending write post and what follows by hand. The outcome is wrapped by completes(), fails() or
 * either(), and with() adds the glyphs to compare. The group functions share nothing but the
 * vector they append to, so their order fixes only the order of the cases.
 */
#include "cases.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "gf_builder.h"

namespace {

using ending = gf_case::ending;

// These are 64-bit so that pointers, box limits and file positions can be compared and added to
// without narrowing; s32_min + 1, for one, is computed in int64_t.
constexpr int64_t s32_min = std::numeric_limits<int32_t>::min();
constexpr int64_t s32_max = std::numeric_limits<int32_t>::max();

// Opcodes written raw, where the builder has no command for them.
constexpr int op_paint3 = 66, op_boc = 67, op_boc1 = 68, op_eoc = 69, op_skip1 = 71, op_skip3 = 73;
constexpr int op_xxx3 = 241, op_xxx4 = 242, op_no_op = 244, op_char_loc = 245, op_char_loc0 = 246;
constexpr int op_pre = 247, op_post = 248, op_post_post = 249;

// With the default comment the preamble takes 12 bytes: opcode, identification byte, length 9 and
// the nine letters. The first character thus begins at byte 12.
gf_builder start(const std::string& comment = "malformed") {
    gf_builder g;
    g.pre(comment);
    return g;
}

// post with the builder's parameters and no locators, post_post pointing
// back to post, the identification byte and four 223s.
std::vector<uint8_t> finish(gf_builder g) {
    // g.post() is evaluated before the argument g.post_pos is read, an order C++17 guarantees for
    // such a chain. The builder is taken by value, so a caller that passes its g by name keeps it
    // without the postamble.
    g.post().post_post(g.post_pos).ending();
    return std::move(g.bytes);
}

// A small sound character: three rows inside columns 0..3, and what it
// must become.
gf_builder& small_char(gf_builder& g, int code) { return g.glyph(code, 0, 2, {"#..#", ".##.", "####"}); }
// The leftmost pixel is the top bit of a word: #..# is 1001, so 0x9 in the highest four bits, then
// 0110 gives 0x6 and 1111 gives 0xf. The y_offset 2 is the number of the top row.
const expected_glyph small_65{65, 4, 3, 0, 2, {0x90000000, 0x60000000, 0xf0000000}};

// This goes around the result of completes(), because glyphs are compared only when a run
// completes.
gf_case with(gf_case c, std::vector<expected_glyph> glyphs) {
    c.glyphs = std::move(glyphs);
    return c;
}

// Sets the fields by name, so the wrappers below differ only in the ending, the count and whether
// the message is a pattern.
gf_case make(std::string name, std::vector<uint8_t> bytes, ending expect, std::string message, int times, bool regex) {
    gf_case c;
    c.name = std::move(name);
    c.bytes = std::move(bytes);
    c.expect = expect;
    c.message = std::move(message);
    c.times = times;
    c.regex = regex;
    return c;
}
// The message is a warning or summary text that must occur exactly `times` times. Zero turns the
// case round: the text must be absent. With the message left empty only the general rules apply.
gf_case completes(std::string name, std::vector<uint8_t> bytes, std::string message = "", int times = 1) {
    return make(std::move(name), std::move(bytes), ending::completes, std::move(message), times, false);
}
// With regex set the message is read as a pattern, for the cases where a number in the fatal text
// is not fixed by the bytes of the file.
gf_case fails(std::string name, std::vector<uint8_t> bytes, std::string message, bool regex = false) {
    return make(std::move(name), std::move(bytes), ending::fails, std::move(message), 1, regex);
}
gf_case either(std::string name, std::vector<uint8_t> bytes) {
    return make(std::move(name), std::move(bytes), ending::either, "", 1, false);
}

// The position is that of the last byte read when the converter stops, which for a command with
// parameters lies past its opcode.
std::string not_boc(int64_t pos, int opcode) {
    return " Bad GF file: byte " + std::to_string(pos) + " is not boc (" + std::to_string(opcode) + ")!";
}
std::string not_post(int64_t pos) { return " Bad GF file: byte " + std::to_string(pos) + " is not post!"; }
// q is the value of the pointer, `at` the position of the first of its four bytes; `at` can be
// negative when the file is too short to hold it.
std::string post_pointer(int64_t q, int64_t at) {
    return " Bad GF file: post pointer " + std::to_string(q) + " at byte " + std::to_string(at) + "!";
}

// These strings and small_65 are built during dynamic initialization, so hand_made_cases() must
// not be called from the initializer of a static object in another source file.
const std::string premature_end = " Bad GF file: the file ended prematurely!";
const std::string char_ended = " Bad GF file: char ended unexpectedly!";
const std::string too_large = " Character number too large";
// Unlike the fatal texts above, this is a warning: the conversion goes on, so the text belongs
// with completes(), with a count of 0 where a run just fits.
const std::string too_far_right = "character extends too far to the right for me";
// Read from the wrong place, a postamble runs out of 223s before the file
// ends.
const std::string signature_fatal = " Bad GF file: signature in byte [0-9]+ should be 223!";

void end_of_file_cases(std::vector<gf_case>& cs) {
    cs.push_back(fails("empty_file", {}, " Bad GF file: ID byte is 0!"));
    cs.push_back(fails("three_bytes", {247, 131, 223}, " Bad GF file: ID byte is 0!"));
    cs.push_back(fails("four_223s", std::vector<uint8_t>(4, 223), " Bad GF file: all 223s!"));
    cs.push_back(fails("only_223s", std::vector<uint8_t>(1000, 223), " Bad GF file: all 223s!"));
    // The backward scan visits every byte: a megabyte of it must stay cheap.
    cs.push_back(fails("only_223s_one_megabyte", std::vector<uint8_t>(1 << 20, 223), " Bad GF file: all 223s!"));
    {
        // Byte 0 is 247, yet the expected message is the same as for nothing but 223s: the opcode
        // at the very start must not be taken for an identification byte.
        std::vector<uint8_t> b(200, 223);
        b[0] = op_pre;
        cs.push_back(fails("pre_then_only_223s", b, " Bad GF file: all 223s!"));
    }
    {
        gf_builder g = start();
        small_char(g, 65);
        g.post().post_post(g.post_pos).ending(4, 130);
        cs.push_back(fails("identification_byte_130_at_end", g.bytes, " Bad GF file: ID byte is 130!"));
    }
    {
        gf_builder g = start();
        small_char(g, 65);
        // After the 0 come two more 223s, so it is the third byte from the end and stands at
        // size() - 3, the position named in the message.
        g.post().post_post(g.post_pos).u8(131).u8(223).u8(223).u8(0).u8(223).u8(223);
        cs.push_back(fails("signature_byte_0_among_223s", g.bytes,
                           " Bad GF file: signature in byte " + std::to_string(g.size() - 3) + " should be 223!"));
    }
    {
        gf_builder g = start();
        small_char(g, 65);
        g.post().post_post(g.post_pos).ending(3);
        cs.push_back(completes("three_signature_bytes", g.bytes, "0: ! not enough signature bytes at end of file"));
    }
    {
        gf_builder g = start();
        small_char(g, 65);
        g.post().post_post(g.post_pos).ending(4).u8(0);
        // Neither scan looks at the last byte: it passes as a signature byte.
        cs.push_back(either("last_byte_not_223", g.bytes));
    }
    {
        // The identification byte so close to the start that the pointer
        // before it would begin before byte 0, or right on byte 0.
        cs.push_back(fails("identification_byte_at_1", {247, 131, 223, 223, 223, 223},
                           " Bad GF file: post pointer -?[0-9]+ at byte -3!", true));
        // The pointer's four bytes end just before the identification byte, so they begin at 3 - 4
        // = -1, and at 1 - 4 = -3 in the case above. Part of the value would come from before the
        // file, hence the pattern that leaves it open.
        cs.push_back(fails("identification_byte_at_3", {247, 0, 0, 131, 223, 223, 223, 223},
                           " Bad GF file: post pointer -?[0-9]+ at byte -1!", true));
        // The pointer is bytes 0 to 3, F7 00 00 00 in hexadecimal. As a signed 32-bit number that
        // is -9 x 2^24 = -150994944, out of range because it is negative.
        cs.push_back(
            fails("identification_byte_at_4", {247, 0, 0, 0, 131, 223, 223, 223, 223}, post_pointer(-150994944, 0)));
        // The pointer is now bytes 1 to 4, all 0. It is in range, but byte 0 holds pre (247), not
        // post.
        cs.push_back(fails("pointer_to_pre_at_0", {247, 0, 0, 0, 0, 131, 223, 223, 223, 223}, not_post(0)));
    }
    {
        // A megabyte of 223s behind a sound font: found at the end of a
        // long backward scan, and passed as signature bytes.
        gf_builder g = start();
        small_char(g, 65);
        g.post().post_post(g.post_pos).ending(1 << 20);
        cs.push_back(
            with(completes("one_megabyte_of_signature_bytes", g.bytes, "Font had 1 character altogether"), {small_65}));
    }
}

void post_pointer_cases(std::vector<gf_case>& cs) {
    // post_post is written by hand so that `at` can be taken between the opcode and its pointer. A
    // value from 0 to `at` itself passes the range check and fails on the byte it leads to;
    // anything below or above fails as a pointer.
    auto add_absolute = [&](const std::string& name, int64_t q) {
        gf_builder g = start();
        small_char(g, 65);
        g.post();
        g.u8(op_post_post);
        int64_t at = g.size();
        g.s32(q).ending();
        cs.push_back(fails(name, g.bytes, q < 0 || q > at ? post_pointer(q, at) : not_post(q)));
    };
    add_absolute("post_pointer_minus_1", -1);
    add_absolute("post_pointer_int_min", s32_min);
    add_absolute("post_pointer_int_max", s32_max);
    add_absolute("post_pointer_to_pre", 0);
    // The comment "malformed" fills bytes 3 to 11, so byte 5 is its third letter.
    add_absolute("post_pointer_to_comment", 5);
    {
        // Aimed at the pointer itself, one byte past it, and at the
        // identification byte behind it.
        for (int64_t offset : {0, 1, 4}) {
            gf_builder g = start();
            small_char(g, 65);
            g.post();
            g.u8(op_post_post);
            int64_t at = g.size();
            // The pointer fills bytes at to at + 3, which puts the identification byte at at + 4.
            // Offset 0 is the last value in range and leads to the pointer's own high byte, a 0 in
            // so short a file; offset 1 is the first value out of range.
            g.s32(at + offset).ending();
            std::string name = offset == 0   ? "post_pointer_at_itself"
                               : offset == 1 ? "post_pointer_one_past_itself"
                                             : "post_pointer_to_identification_byte";
            cs.push_back(fails(name, g.bytes, offset == 0 ? not_post(at) : post_pointer(at + offset, at)));
        }
    }
    {
        // At a boc, at an eoc, at post_post.
        gf_builder g = start();
        int64_t boc_pos = g.size();
        small_char(g, 65);
        // A character ends with its eoc, so the last byte written so far is that opcode.
        int64_t eoc_pos = g.size() - 1;
        g.post();
        int64_t post_post_pos = g.size();
        g.u8(op_post_post);
        // The three cases share these bytes up to and including post_post and differ only in the
        // pointer appended to a copy.
        std::vector<uint8_t> head = g.bytes;
        for (auto [name, q] : {std::pair<std::string, int64_t>{"post_pointer_to_boc", boc_pos},
                               {"post_pointer_to_eoc", eoc_pos},
                               {"post_pointer_to_post_post", post_post_pos}}) {
            gf_builder h;
            h.bytes = head;
            h.s32(q).ending();
            cs.push_back(fails(name, h.bytes, not_post(q)));
        }
    }
    {
        // At a byte 248 that is not a post command: inside the comment, and
        // as a paint1 length inside a character.  What follows it is read
        // as a postamble of nonsense, with warnings, until the signature.
        gf_builder g;
        // Opcode, identification byte and length take bytes 0 to 2, so a and b are bytes 3 and 4
        // and the 248 is byte 5, the pointer written below. The zeros are added by count, since a
        // literal would end at the first of them; forty cover the 36 bytes of parameters that
        // follow a post.
        g.pre(std::string("ab\xF8") + std::string(40, '\0'));
        small_char(g, 65);
        g.post().post_post(5).ending();
        cs.push_back(fails("post_pointer_to_248_in_comment", g.bytes, signature_fatal, true));

        gf_builder h = start();
        h.boc(66, 0, 10, 0, 3).paint(0);
        // The next byte written is the paint1 opcode (64), so its length byte, the 248 aimed at,
        // comes one later.
        int64_t param = h.size() + 1;
        h.u8(64).u8(248);
        // To the character these are idle commands; to a postamble read from the 248 they are its
        // parameters, 36 bytes of the forty.
        for (int i = 0; i < 40; ++i) h.no_op();
        h.eoc();
        h.post().post_post(param).ending();
        cs.push_back(fails("post_pointer_to_248_paint1_length", h.bytes, signature_fatal, true));
    }
    {
        // The pointer after post_post that read_postamble meets differs from
        // the one the backward scan took, because of a stray byte.
        gf_builder g = start();
        small_char(g, 65);
        // The true pointer still stands right before the identification byte, so the backward scan
        // finds post. Read forwards, everything is one byte late: the pointer's last byte is taken
        // for the identification byte and 131 for the first signature byte, which is the fatal
        // error.
        g.post().u8(op_post_post).u8(0).s32(g.post_pos).ending();
        cs.push_back(fails("stray_byte_after_post_post", g.bytes, signature_fatal, true));
    }
    {
        // A post at byte 0: the postamble reads, the preamble does not.
        gf_builder g;
        g.post().post_post(0).ending();
        cs.push_back(fails("post_at_byte_0", g.bytes, " Bad GF file: First byte isn't start of preamble!!"));
    }
    {
        // post followed at once by post_post: the parameters are read from
        // the bytes of the ending.
        gf_builder g = start();
        small_char(g, 65);
        int64_t post_pos = g.size();
        // The raw opcode is used because g.post() would write the parameters too. Only ten bytes
        // follow it (post_post, pointer, identification byte, four 223s) where 36 bytes of
        // parameters are due, so reading runs past the end.
        g.u8(op_post).post_post(post_pos).ending();
        cs.push_back(completes("postamble_without_parameters", g.bytes, "not enough signature bytes at end of file"));
    }
    {
        gf_builder g = start();
        small_char(g, 65);
        g.post().char_loc(128, 1 << 20).post_post(g.post_pos).ending();
        cs.push_back(fails("char_loc_code_128", g.bytes, too_large));
        gf_builder h = start();
        small_char(h, 65);
        // The no_op makes sure that the search for locators passes over it and still reaches the
        // bad code behind it.
        h.post().no_op().char_loc0(255, 1 << 20).post_post(h.post_pos).ending();
        cs.push_back(fails("char_loc0_code_255", h.bytes, too_large));
    }
    {
        // The locators end with an undefined opcode instead of post_post;
        // the rest of the ending is read one byte later than written.
        gf_builder g = start();
        small_char(g, 65);
        // Five 223s instead of four: read one byte late, the first of them is taken for the
        // identification byte, and four are left as the signature. The only complaint expected is
        // thus the one about postpost.
        g.post().char_loc(65, 1 << 20).u8(250).s32(g.post_pos).ending(5);
        cs.push_back(completes("locators_end_without_post_post", g.bytes, "0: ! should be postpost!"));
    }
}

void preamble_cases(std::vector<gf_case>& cs) {
    {
        gf_builder g;
        // Opcode, 131 and a comment length of 0 have the shape of a sound preamble, and finish()
        // adds a sound postamble, so nothing but the first opcode is wrong.
        g.u8(op_post_post);
        g.bytes.push_back(131);
        g.u8(0);
        small_char(g, 65);
        cs.push_back(fails("first_byte_not_pre", finish(g), " Bad GF file: First byte isn't start of preamble!!"));
    }
    {
        gf_builder g;
        // Here a wrong identification byte is only a warning, while the same 130 at the end of the
        // file is fatal. The ending written by finish() is sound, so the preamble is reached.
        g.pre("id", 130);
        small_char(g, 65);
        cs.push_back(completes("identification_byte_130_in_preamble", finish(g),
                               "0: ! identification byte should be 131 not 130!"));
    }
    {
        std::string comment;
        // The bytes run from 255 down to 1, which is the longest comment a one-byte length allows,
        // with no zero byte in it.
        for (int b = 0; b < 255; ++b) comment += static_cast<char>(255 - b);
        gf_builder g = start(comment);
        cs.push_back(completes("binary_comment_of_255_bytes", finish(g), "Font had 0 characters altogether"));
    }
    cs.push_back(completes("no_characters", finish(start()), "Font had 0 characters altogether"));
}

void between_character_cases(std::vector<gf_case>& cs) {
    // Puts a command between two sound characters and expects the fatal error there.
    // last_byte_offset is the distance from the opcode to the last byte the converter has read
    // when it stops: 0 for eoc, 1 for paint1 with its length, 3 for paint3.
    auto stray = [&](const std::string& name, std::vector<int> command, int64_t last_byte_offset) {
        gf_builder g = start();
        small_char(g, 65);
        int64_t pos = g.size();
        for (int b : command) g.u8(b);
        small_char(g, 66);
        cs.push_back(fails(name, finish(g), not_boc(pos + last_byte_offset, command[0])));
    };
    stray("eoc_between_characters", {op_eoc}, 0);
    stray("paint_5_between_characters", {5}, 0);
    stray("paint1_between_characters", {64, 5}, 1);
    stray("paint3_between_characters", {op_paint3, 1, 2, 3}, 3);
    stray("skip1_between_characters", {op_skip1, 9}, 1);
    stray("new_row_164_between_characters", {238}, 0);
    // Only the code byte after the opcode counts as read, hence offset 1. For pre, below, the
    // offset is 0 although two bytes follow, so its parameters are not consumed.
    stray("char_loc_between_characters", {op_char_loc, 65}, 1);
    stray("char_loc0_between_characters", {op_char_loc0, 65}, 1);
    stray("pre_between_characters", {op_pre, 131, 0}, 0);
    stray("post_post_between_characters", {op_post_post}, 0);
    for (int op = 250; op <= 255; ++op) stray("undefined_" + std::to_string(op) + "_between_characters", {op}, 0);

    // The counterpart of stray(): these commands are legal here. Both characters must be counted,
    // which shows that the command took no byte of the second one.
    auto passes = [&](const std::string& name, const std::vector<int>& command) {
        gf_builder g = start();
        small_char(g, 65);
        for (int b : command) g.u8(b);
        small_char(g, 66);
        cs.push_back(completes(name, finish(g), "Font had 2 characters altogether"));
    };
    // Four bytes of 255 are the signed length -1. A negative length must skip nothing; taken as
    // unsigned it would swallow the rest of the file.
    passes("xxx4_length_minus_1_between_characters", {op_xxx4, 255, 255, 255, 255});
    passes("xxx4_length_int_min_between_characters", {op_xxx4, 128, 0, 0, 0});
    passes("yyy_between_characters", {243, 1, 2, 3, 4});
    passes("no_ops_between_characters", {op_no_op, op_no_op, op_no_op});
    {
        gf_builder g = start();
        // Bytes 1 and 127 are both unprintable, but the warning is expected once for the whole
        // special, not once for each byte.
        small_char(g, 65).xxx("a\x01\x7f");
        small_char(g, 66);
        cs.push_back(completes("binary_special_between_characters", finish(g), "non-ASCII character in xxx command!"));
    }
    {
        // Specials whose length runs past the end of the file: they swallow
        // the postamble, and the loop then meets the end.
        gf_builder g = start();
        small_char(g, 65).xxx4(s32_max);
        cs.push_back(fails("xxx4_length_int_max_between_characters", finish(g), premature_end));
        gf_builder h = start();
        small_char(h, 65).u8(op_xxx3).u24(0xffffff);
        cs.push_back(fails("xxx3_length_max_between_characters", finish(h), premature_end));
    }
}

void box_cases(std::vector<gf_case>& cs) {
    {
        // The whole raster as the box, with the four corner pixels black:
        // columns -50 and 249 (250 is never painted) of rows 148 and -70.
        gf_builder g = start();
        // Paint alternates white and black from the left edge: no white, black at -50, 298 white
        // over -49 to 248, black at 249.
        g.boc(1, -50, 250, -70, 148).paint(0).paint(1).paint(298).paint(1);
        // A skip moves one row more than its number, 148 - 218 = -70, and starts the row again in
        // white at the left edge, so the same four paints serve.
        g.skip(217).paint(0).paint(1).paint(298).paint(1).eoc();
        // A row of 300 pixels needs 10 words of 32. Pixel 299 is bit 11 from the top of the tenth
        // word, as 299 = 9 x 32 + 11, which gives 0x00100000.
        std::vector<uint32_t> words(219 * 10, 0);
        for (std::size_t row : {std::size_t{0}, std::size_t{218}}) {
            words[row * 10] = 0x80000000;      // column -50
            words[row * 10 + 9] = 0x00100000;  // column 249: pixel 299 of the row
        }
        cs.push_back(
            with(completes("box_at_every_limit", finish(g), too_far_right, 0), {{1, 300, 219, 50, 148, words}}));
    }
    {
        gf_builder g = start();
        // boc1 gives differences instead of minima: min_m is 250 - 255 = -5 and min_n is 148 - 218
        // = -70.
        g.boc1(2, 255, 250, 218, 148).paint(0).paint(5).eoc();
        cs.push_back(completes("boc1_largest_box", finish(g), too_far_right, 0));
    }
    auto past = [&](const std::string& name, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n,
                    const std::string& which) {
        gf_builder g = start();
        small_char(g, 65);
        g.boc(3, min_m, max_m, min_n, max_n).paint(0).paint(1).eoc();
        cs.push_back(fails(name, finish(g), " Pixels beyond " + which + " limit"));
    };
    past("min_m_one_past_left_limit", -51, 0, 0, 0, "left");
    past("max_m_one_past_right_limit", 0, 251, 0, 0, "right");
    past("min_n_one_past_bottom_limit", 0, 0, -71, 0, "bottom");
    past("max_n_one_past_top_limit", 0, 0, 0, 149, "top");
    past("min_m_int_min", s32_min, 0, 0, 0, "left");
    past("max_m_int_max", 0, s32_max, 0, 0, "right");
    past("min_n_int_min", 0, 0, s32_min, 0, "bottom");
    past("max_n_int_max", 0, 0, 0, s32_max, "top");
    // With several limits broken the message names the first one checked. These three cases fix
    // the order as left, right, bottom, top.
    past("every_limit_one_past", -51, 251, -71, 149, "left");
    past("right_bottom_and_top_past", 0, 251, -71, 149, "right");
    past("bottom_and_top_past", 0, 10, -71, 149, "bottom");
    // The minima come from subtraction: 200 - 251 = -51 is one column too far left, and 148 - 219
    // = -71 one row too low.
    auto past1 = [&](const std::string& name, int del_m, int max_m, int del_n, int max_n, const std::string& which) {
        gf_builder g = start();
        g.boc1(4, del_m, max_m, del_n, max_n).paint(0).paint(1).eoc();
        cs.push_back(fails(name, finish(g), " Pixels beyond " + which + " limit"));
    };
    past1("boc1_min_m_one_past_left_limit", 251, 200, 0, 0, "left");
    past1("boc1_max_m_255", 0, 255, 0, 0, "right");
    past1("boc1_min_n_one_past_bottom_limit", 0, 0, 219, 148, "bottom");
    past1("boc1_max_n_149", 0, 0, 0, 149, "top");
    past1("boc1_max_n_255_del_n_255", 0, 0, 255, 255, "top");

    // A maximum below its minimum breaks no limit, so the run must complete. Only small_65 is
    // compared; nothing is claimed about the raster of character 5 itself.
    auto odd_box = [&](const std::string& name, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n) {
        // Paint in the first row, skip far down, paint again, then a second
        // sound character that must not see any of it.
        gf_builder g = start();
        g.boc(5, min_m, max_m, min_n, max_n).paint(0).paint(7).skip(0).paint(2).paint(3);
        g.u8(op_skip3).u24(0xffffff).new_row(3).paint(4).eoc();
        small_char(g, 65);
        cs.push_back(with(completes(name, finish(g), "Font had 2 characters altogether"), {small_65}));
    };
    odd_box("max_m_below_min_m", 10, 0, 0, 5);
    odd_box("max_n_below_min_n", 0, 10, 10, 0);
    odd_box("max_n_int_min", 0, 10, 0, s32_min);
    odd_box("max_n_int_min_plus_1", 0, 10, 0, s32_min + 1);
    odd_box("max_m_int_min", 0, s32_min, 0, 5);
    odd_box("both_maxima_int_min", -50, s32_min, -70, s32_min);
    odd_box("first_row_below_raster", 0, 10, -70, -100);
    odd_box("max_n_just_below_min_n", 0, 10, 5, 4);
    odd_box("max_m_just_below_min_m", 5, 4, 0, 10);

    auto code = [&](const std::string& name, int64_t c, ending e, const std::string& message) {
        gf_builder g = start();
        g.boc(c, 0, 3, 0, 0).paint(0).paint(2).eoc();
        cs.push_back(e == ending::fails ? fails(name, finish(g), message) : completes(name, finish(g), message));
    };
    // The low 16 bits of the code account for all four outcomes: 128 stays 128 and -1 gives 65535,
    // both above 127, while s32_min gives 0 and 65601 gives 65.
    code("code_128", 128, ending::fails, too_large);
    code("code_minus_1", -1, ending::fails, too_large);
    code("code_int_min", s32_min, ending::completes, "[0]");
    code("code_65601_converts_as_65", 65601, ending::completes, "[65]");
    // Changes the case pushed by the line above, so nothing may be pushed in between.
    cs.back().glyphs = {{65, 2, 1, 0, 0, {0xc0000000}}};
    {
        gf_builder g = start();
        g.boc1(255, 0, 3, 0, 0).paint(1).eoc();
        cs.push_back(fails("boc1_code_255", finish(g), too_large));
    }
}

void painting_cases(std::vector<gf_case>& cs) {
    {
        gf_builder g = start();
        // For a character with no black pixel the expected x_offset is -(max_m + 1), here -251,
        // and the y_offset is max_n. The case huge_skip3 follows the same rule with -11 and 10.
        g.boc(10, 0, 250, 0, 0).paint(250).paint(1).eoc();
        // Column 250 is never painted: the character comes out white.
        cs.push_back(with(completes("run_into_column_250", finish(g), too_far_right), {{10, 0, 0, -251, 0, {}}}));
    }
    {
        gf_builder g = start();
        // The white run covers columns 0 to 248 and the black pixel falls in 249, the last column
        // that is painted, so no warning may appear. Blank columns are trimmed, and x_offset is
        // minus the first black column.
        g.boc(11, 0, 249, 0, 0).paint(249).paint(1).eoc();
        cs.push_back(with(completes("run_ending_in_column_249", finish(g), too_far_right, 0),
                          {{11, 1, 1, -249, 0, {0x80000000}}}));
    }
    {
        // A hundred thousand refused runs of 16,777,215 pixels: one warning,
        // and m far beyond any 32-bit range.
        gf_builder g = start();
        g.boc(12, 0, 10, 0, 1).paint(5);
        for (int i = 0; i < 100000; ++i) g.u8(op_paint3).u24(0xffffff);
        // new_row goes back to the left edge and starts in black, so the three pixels land in
        // columns 0 to 2 of row 0. Row 1 stayed blank and is trimmed, hence y_offset 0.
        g.new_row(0).paint(3).eoc();
        cs.push_back(with(completes("hundred_thousand_refused_runs", finish(g), too_far_right),
                          {{12, 3, 1, 0, 0, {0xe0000000}}}));
    }
    {
        gf_builder g = start();
        // new_row(164) starts row 2 at column 100 + 164 = 264, beyond the raster. Its black run is
        // dropped without the warning, and the row stays as a zero word between two painted ones.
        g.boc(13, 100, 250, 0, 3).paint(0).paint(3).new_row(164).paint(2).paint(2).new_row(0).paint(1).eoc();
        cs.push_back(with(completes("new_row_164_past_the_edge", finish(g), too_far_right, 0),
                          {{13, 3, 3, -100, 3, {0xe0000000, 0, 0x80000000}}}));
    }
    {
        gf_builder g = start();
        // The skip comes before any paint and leads far below the box, so the black run is dropped
        // and the character is empty.
        g.boc(14, 0, 10, 0, 10).u8(op_skip3).u24(0xffffff).paint(0).paint(5).eoc();
        small_char(g, 65);
        cs.push_back(with(completes("huge_skip3", finish(g), "Font had 2 characters altogether"),
                          {{14, 0, 0, -11, 10, {}}, small_65}));
    }
    {
        // Ten thousand of the largest skips: n goes below -1.6e11.
        gf_builder g = start();
        g.boc(15, 0, 10, 0, 10).paint(0).paint(1);
        for (int i = 0; i < 10000; ++i) g.u8(op_skip3).u24(0xffffff);
        g.new_row(2).paint(3).eoc();
        cs.push_back(with(completes("ten_thousand_huge_skip3s", finish(g), "Font had 1 character altogether"),
                          {{15, 1, 1, 0, 10, {0x80000000}}}));
    }
    for (int op : {op_char_loc, op_char_loc0, 250, 251, 252, 253, 254, 255}) {
        gf_builder g = start();
        g.boc(16, 0, 10, 0, 2).paint(0).paint(2).u8(op);
        // Left out, the next byte would be read as the code. The 7 is itself a paint opcode, so if
        // it were not consumed it would flip the colour and turn the paint(3) below black.
        if (op == op_char_loc || op == op_char_loc0) g.u8(7);  // its code byte goes with it
        g.paint(3).eoc();
        cs.push_back(with(completes("undefined_" + std::to_string(op) + "_inside_character", finish(g),
                                    "undefined command " + std::to_string(op) + "!"),
                          {{16, 2, 1, 0, 2, {0xc0000000}}}));
    }
    // The opcode goes in without its parameters, as the error is expected at the opcode itself.
    auto ender = [&](const std::string& name, int op) {
        gf_builder g = start();
        g.boc(17, 0, 10, 0, 2).paint(0).paint(2).u8(op).paint(1).eoc();
        cs.push_back(fails(name, finish(g), char_ended));
    };
    ender("boc_inside_character", op_boc);
    ender("boc1_inside_character", op_boc1);
    ender("pre_inside_character", op_pre);
    ender("post_inside_character", op_post);
    ender("post_post_inside_character", op_post_post);
    {
        // A character never ended: the postamble's post ends it.
        gf_builder g = start();
        g.boc(18, 0, 10, 0, 2).paint(0).paint(2);
        cs.push_back(fails("character_without_eoc", finish(g), char_ended));
    }
    {
        gf_builder g = start();
        // Neither special may take a byte or change the colour: paint(2) must still be black and
        // the last paint(1) white, which leaves two pixels.
        g.boc(19, 0, 10, 0, 2).paint(0).xxx4(-5).paint(2).u8(op_xxx4).s32(s32_min).paint(1).eoc();
        cs.push_back(with(completes("negative_xxx4_lengths_inside_character", finish(g), "non-ASCII", 0),
                          {{19, 2, 1, 0, 2, {0xc0000000}}}));
    }
    {
        gf_builder g = start();
        // The length 3 is given because the text holds a zero byte, where the string would
        // otherwise end.
        g.boc(20, 0, 10, 0, 2).paint(0).xxx(std::string("a\0b", 3)).paint(2).yyy(-1).no_op().eoc();
        cs.push_back(
            with(completes("binary_special_inside_character", finish(g), "non-ASCII character in xxx command!"),
                 {{20, 2, 1, 0, 2, {0xc0000000}}}));
    }
    {
        gf_builder g = start();
        g.boc(21, 0, 10, 0, 2).paint(0).paint(2).xxx4(s32_max);
        cs.push_back(fails("xxx4_length_int_max_inside_character", finish(g), premature_end));
    }
    {
        gf_builder g = start();
        small_char(g, 65);
        // Both characters have the same shape, so the case checks the warning and not which of the
        // two is kept.
        small_char(g, 65);
        cs.push_back(with(completes("duplicate_code", finish(g), "Duplicate glyph"), {small_65}));
    }
    {
        // Every pixel of the raster black but column 250, in 128 characters:
        // the largest rasters there are.
        gf_builder g = start();
        for (int c = 0; c < 128; ++c) {
            g.boc(c, -50, 250, -70, 148);
            for (int row = 0; row < 219; ++row) {
                if (row > 0) g.skip(0);
                g.paint(0).paint(300);
            }
            g.eoc();
        }
        std::vector<uint32_t> words;
        for (int row = 0; row < 219; ++row) {
            words.insert(words.end(), 9, 0xffffffff);
            words.push_back(0xfff00000);  // 300 = 9 x 32 + 12 pixels
        }
        // Of the 128 equal rasters only the first and the last code are compared word by word.
        cs.push_back(with(completes("128_characters_all_black", finish(g), "Font had 128 characters altogether"),
                          {{0, 300, 219, 50, 148, words}, {127, 300, 219, 50, 148, words}}));
    }
    {
        // Twenty thousand empty characters with the full box.
        gf_builder g = start();
        // Codes repeat after 128 characters, so the first 128 are new and the other 19872 each
        // give a warning.
        for (int i = 0; i < 20000; ++i) g.boc(i % 128, -50, 250, -70, 148).eoc();
        cs.push_back(completes("twenty_thousand_full_empty_boxes", finish(g), "Duplicate glyph", 20000 - 128));
    }
    {
        // A run painted below the box but inside the raster is kept out of
        // the character; the next character's box covers it.
        gf_builder g = start();
        // Row 6 - 21 = -15 lies below the box, which ends at row 5, but above the raster's lowest
        // row -70. The box of character 23 reaches down to -20, so a run left behind in row -15
        // would show there as extra height.
        g.boc(22, 0, 10, 5, 6).paint(0).paint(3).u8(op_skip1).u8(20).paint(0).paint(9).eoc();
        g.boc(23, 0, 10, -20, 6).paint(0).paint(1).eoc();
        cs.push_back(with(completes("paint_below_the_box", finish(g), "Font had 2 characters altogether"),
                          {{22, 3, 1, 0, 6, {0xe0000000}}, {23, 1, 1, 0, 6, {0x80000000}}}));
    }
}

}  // namespace

// Each call builds the whole table anew, with its entries of a megabyte and more, so a caller does
// better to keep the result than to call again.
std::vector<gf_case> hand_made_cases() {
    std::vector<gf_case> cs;
    end_of_file_cases(cs);
    post_pointer_cases(cs);
    preamble_cases(cs);
    between_character_cases(cs);
    box_cases(cs);
    painting_cases(cs);
    return cs;
}
