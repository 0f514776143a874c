// The GF byte reader: big-endian integers of 1 to 4 bytes, the first
// parameter of every GF opcode, and positioning.
//
// The reader owns the GF file's window and gf_pos, the count of bytes
// consumed, which is the position of the next byte.  While the file is not at
// its end the window holds the byte at gf_pos.
//
// Only read_u8 tests the end of the file (it then yields 0 and consumes
// nothing); a read error ends the file for it too, and wherever the end
// is acted upon, check_gf_read first tells a fault of the disk from one of
// the font.  The wider readers take the window byte once per byte of their
// width; past the end the window keeps its last byte, so every missing byte
// reads as that byte again, and gf_pos still advances by the full width.
#pragma once

#include <cstdint>

#include "support/file_window.h"
#include "support/messages.h"

// GF opcodes.  A GF file is a preamble (pre, identification byte 131, a
// comment), the characters (each from boc or boc1 to eoc, painted by the
// commands between), and a postamble (post, the font's parameters, char_loc
// or char_loc0 locators, post_post, a pointer back to post, the
// identification byte and at least four bytes 223).
namespace gf_op {
inline constexpr int paint_0 = 0;  // paint_0 .. paint_63: run length in the opcode
inline constexpr int paint1 = 64;
inline constexpr int paint2 = 65;
inline constexpr int paint3 = 66;
inline constexpr int boc = 67;
inline constexpr int boc1 = 68;
inline constexpr int eoc = 69;
inline constexpr int skip0 = 70;
inline constexpr int skip1 = 71;
inline constexpr int skip2 = 72;
inline constexpr int skip3 = 73;
inline constexpr int new_row_0 = 74;  // new_row_0 .. new_row_164
inline constexpr int new_row_164 = 238;
inline constexpr int xxx1 = 239;
inline constexpr int xxx2 = 240;
inline constexpr int xxx3 = 241;
inline constexpr int xxx4 = 242;
inline constexpr int yyy = 243;
inline constexpr int no_op = 244;
inline constexpr int char_loc = 245;
inline constexpr int char_loc0 = 246;
inline constexpr int pre = 247;
inline constexpr int post = 248;
inline constexpr int post_post = 249;
// 250 .. 255 are undefined.
}  // namespace gf_op

inline constexpr int gf_id_byte = 131;
inline constexpr int gf_signature_byte = 223;

struct gf_reader {
    file_window gf_file;
    int64_t gf_pos = 0;
};

inline int32_t read_u8(gf_reader& g) {
    if (fw_eof(g.gf_file)) return 0;
    int32_t b = g.gf_file.window[0];
    fw_get(g.gf_file);
    ++g.gf_pos;
    return b;
}

// Takes the window byte and reads ahead, with no test for the end.
inline uint32_t take_byte(gf_reader& g) {
    uint32_t b = g.gf_file.window[0];
    fw_get(g.gf_file);
    return b;
}

inline int32_t read_u16(gf_reader& g) {
    uint32_t v = take_byte(g) << 8;
    v |= take_byte(g);
    g.gf_pos += 2;
    return static_cast<int32_t>(v);
}

inline int32_t read_u24(gf_reader& g) {
    uint32_t v = take_byte(g) << 16;
    v |= take_byte(g) << 8;
    v |= take_byte(g);
    g.gf_pos += 3;
    return static_cast<int32_t>(v);
}

inline int32_t read_s32(gf_reader& g) {
    uint32_t v = take_byte(g) << 24;
    v |= take_byte(g) << 16;
    v |= take_byte(g) << 8;
    v |= take_byte(g);
    g.gf_pos += 4;
    return static_cast<int32_t>(v);  // two's complement, as C++20 defines it
}

// The first parameter of a command whose opcode does not imply it: read from
// the bytes after the opcode, or 0.
int32_t read_stated_param(gf_reader& g, int opcode);

// The first parameter of a command, implied by the opcode itself or read
// from the bytes after it.
inline int32_t read_first_param(gf_reader& g, int opcode) {
    if (opcode < gf_op::paint1) return opcode;  // paint_0 .. paint_63
    if (opcode >= gf_op::new_row_0 && opcode <= gf_op::new_row_164) return opcode - gf_op::new_row_0;
    return read_stated_param(g, opcode);
}

// Reads the `length` bytes of a special's string (nothing for a length of 0
// or less) and tells whether any of them lies outside the printable 32..126.
// Bytes missing at the end of the file read as 0, so they count as outside;
// once the file has ended the rest are not read one by one.  After a read
// error it tells nothing: the command loop's end test that follows reports
// the error.
bool skip_string(gf_reader& g, int64_t length);

// The highest position from `from` down to 1 whose byte is not `fill`, or
// 0 when all of them are (or `from` is 0); a position outside the file holds
// no byte and so counts as not `fill`.  Reads the file backwards a block at a time, so a long
// run of fill bytes costs what reading it forwards would.  Leaves the reader
// in need of a seek.
int64_t last_byte_not(gf_reader& g, int64_t from, int fill);

int64_t gf_size(gf_reader& g);
void seek_gf(gf_reader& g, int64_t pos);

// Back to byte 0 of the file that is open: the name is not opened again, so
// both passes read one file even if another one takes its name meanwhile.
void rewind_gf(gf_reader& g);

// Ends the run with " Cannot read input file NAME!" when the stream has
// met a read error.
void check_gf_read(report& rep, const gf_reader& g);
