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

#include <array>
#include <cstddef>
#include <cstdint>

#include "font/glyph.h"
#include "support/file_window.h"
#include "support/report.h"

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

// The fast-read interface, for loops that take many bytes at once.
// gf_held: the bytes from gf_pos on that the reader holds in memory, the
// window's byte first; empty at the end of the file.  gf_take: consumes the
// first n of them (1 <= n <= gf_held().size), as n calls of read_u8 would.
inline fw_bytes gf_held(const gf_reader& g) { return fw_held(g.gf_file); }
inline void gf_take(gf_reader& g, std::size_t n) {
    fw_take(g.gf_file, n);
    g.gf_pos += static_cast<int64_t>(n);
}

// The big-endian unsigned value of the `width` bytes at p.
inline uint32_t big_endian_at(const unsigned char* p, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// Takes the window byte and reads ahead, with no test for the end.
inline uint32_t take_byte(gf_reader& g) {
    uint32_t b = g.gf_file.window[0];
    fw_get(g.gf_file);
    return b;
}

// The wider readers: from the held bytes when they hold the whole value,
// else a byte at a time, which repeats the window's last byte past the end.
inline uint32_t read_wide(gf_reader& g, int width) {
    fw_bytes held = gf_held(g);
    uint32_t v;
    if (held.size >= static_cast<std::size_t>(width)) {
        v = big_endian_at(held.data, width);
        fw_take(g.gf_file, static_cast<std::size_t>(width));
    } else {
        v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | take_byte(g);
    }
    g.gf_pos += width;
    return v;
}

inline int32_t read_u16(gf_reader& g) { return static_cast<int32_t>(read_wide(g, 2)); }
inline int32_t read_u24(gf_reader& g) { return static_cast<int32_t>(read_wide(g, 3)); }
// Two's complement, as C++20 defines the conversion.
inline int32_t read_s32(gf_reader& g) { return static_cast<int32_t>(read_wide(g, 4)); }

// The number of bytes of each opcode's first parameter that follow the
// opcode (0 to 4), and that parameter decoded from them: what
// read_first_param reads and returns, for bytes already in memory.
inline constexpr std::array<uint8_t, 256> gf_param_bytes = [] {
    using namespace gf_op;
    std::array<uint8_t, 256> widths{};
    for (int op : {paint1, skip1, xxx1, char_loc, char_loc0}) widths[op] = 1;
    for (int op : {paint2, skip2, xxx2}) widths[op] = 2;
    for (int op : {paint3, skip3, xxx3}) widths[op] = 3;
    for (int op : {xxx4, yyy}) widths[op] = 4;
    return widths;
}();

// The longest command taken from the held bytes with its first parameter:
// an opcode and 4 parameter bytes.  A command of more than one byte is
// taken while more than that is held from its opcode on, so that the file
// does not end with it; the file window holds that many wherever the file
// goes on.
inline constexpr std::size_t longest_command = 5;
static_assert(fw_least_held > longest_command);

// The parameter that paint_0..paint_63 and new_row_0..new_row_164 carry in
// the opcode itself, or -1 for an opcode whose parameter follows it.
inline int32_t implied_param(int opcode) {
    if (opcode < gf_op::paint1) return opcode;
    if (opcode >= gf_op::new_row_0 && opcode <= gf_op::new_row_164) return opcode - gf_op::new_row_0;
    return -1;
}

inline int32_t first_param_at(int opcode, const unsigned char* after) {
    if (int32_t implied = implied_param(opcode); implied >= 0) return implied;
    // Two's complement for xxx4 and yyy, as C++20 defines the conversion.
    return static_cast<int32_t>(big_endian_at(after, gf_param_bytes[static_cast<std::size_t>(opcode)]));
}

// The first parameter of a command whose opcode does not imply it: read from
// the bytes after the opcode, or 0.
int32_t read_stated_param(gf_reader& g, int opcode);

// The first parameter of a command, implied by the opcode itself or read
// from the bytes after it.
inline int32_t read_first_param(gf_reader& g, int opcode) {
    if (int32_t implied = implied_param(opcode); implied >= 0) return implied;
    return read_stated_param(g, opcode);
}

// The parameters of a boc held in memory at p, decoded into the glyph's
// code and box as the readers below would read them.
inline void boc_at(const unsigned char* p, glyph& box) {
    // Two's complement, as C++20 defines the conversion.
    box.char_code = static_cast<int32_t>(big_endian_at(p + 2, 2));
    box.min_m = static_cast<int32_t>(big_endian_at(p + 8, 4));
    box.max_m = static_cast<int32_t>(big_endian_at(p + 12, 4));
    box.min_n = static_cast<int32_t>(big_endian_at(p + 16, 4));
    box.max_n = static_cast<int32_t>(big_endian_at(p + 20, 4));
}

// Reads the parameters of boc or boc1 (`opcode`, already read) into the
// glyph's code and box: boc c[4] p[4] min_m[4] max_m[4] min_n[4] max_n[4],
// or boc1 c del_m max_m del_n max_n with unsigned bytes.  Of boc's code
// only the low half is kept; p, the pointer to the previous character of
// the code, is passed.
inline void read_boc(gf_reader& g, int opcode, glyph& box) {
    // A held boc is decoded where it lies, with one take.
    if (fw_bytes held = gf_held(g); opcode == gf_op::boc && held.size >= 24) {
        boc_at(held.data, box);
        gf_take(g, 24);
    } else if (opcode == gf_op::boc1) {
        box.char_code = read_u8(g);
        int32_t del_m = read_u8(g);
        box.max_m = read_u8(g);
        box.min_m = box.max_m - del_m;
        int32_t del_n = read_u8(g);
        box.max_n = read_u8(g);
        box.min_n = box.max_n - del_n;
    } else {
        read_u16(g);
        box.char_code = read_u16(g);
        read_s32(g);
        box.min_m = read_s32(g);
        box.max_m = read_s32(g);
        box.min_n = read_s32(g);
        box.max_n = read_s32(g);
    }
}

// A boc or boc1 held whole with a byte after it, the command before nearly
// every character: read as read_command and read_boc would read it
// (rep.cmd_pos its position), in one take, and true.  False, with nothing
// read, for anything else.
inline bool take_held_boc(gf_reader& g, report& rep, glyph& box) {
    fw_bytes held = gf_held(g);
    const unsigned char* p = held.data;
    if (p[0] == gf_op::boc1 && held.size > 6) {
        box.char_code = p[1];
        box.max_m = p[3];
        box.min_m = p[3] - p[2];
        box.max_n = p[5];
        box.min_n = p[5] - p[4];
    } else if (p[0] == gf_op::boc && held.size > 25) {
        boc_at(p + 1, box);
    } else {
        return false;
    }
    rep.cmd_pos = g.gf_pos;
    gf_take(g, p[0] == gf_op::boc1 ? 6 : 25);
    return true;
}

// A command's opcode and its first parameter.
struct gf_command {
    int opcode;
    int32_t param;
};

// Reads the next command's opcode and first parameter, and sets rep.cmd_pos
// to its position.  False when the file ends with them (or a read error
// ended it): a command whose opcode or first parameter takes the file's
// last byte is not to be carried out, and the caller reports the end
// (gf_ended_early).  Takes the bytes from those held when the command and
// a byte after it are held, else through read_u8 and read_first_param
// (read_command_slowly).  Inline, where the large files ran quicker in
// turns (bench/README.md).
bool read_command_slowly(gf_reader& g, gf_command& c);
inline bool read_command(gf_reader& g, report& rep, gf_command& c) {
    rep.cmd_pos = g.gf_pos;
    // Empty at the end of the file, when its one byte is an opcode of no
    // command, whose width is 0.
    fw_bytes held = gf_held(g);
    int op = held.data[0];
    std::size_t width = gf_param_bytes[static_cast<std::size_t>(op)];
    if (held.size <= 1 + width) return read_command_slowly(g, c);
    c = {op, first_param_at(op, held.data + 1)};
    gf_take(g, 1 + width);
    return true;
}

// Reads the `length` bytes of a special's string (nothing for a length of 0
// or less) and tells whether any of them lies outside the printable 32..126.
// Bytes missing at the end of the file read as 0, so they count as outside;
// once the file has ended the rest are not read one by one.  After a read
// error it tells nothing: the command loop's end test that follows reports
// the error.
bool skip_string(gf_reader& g, int64_t length);

// Whether a command changes nothing wherever it stands: xxx1..xxx4 (a
// special: a string of `param` bytes follows its first parameter), yyy and
// no_op.
inline bool is_special(int opcode) { return opcode >= gf_op::xxx1 && opcode <= gf_op::no_op; }

// Passes every special, yyy and no_op from the reader's position on, up to
// the first other command, which it leaves unread.  Each one's opcode and
// first parameter are tested for the end of the file as read_command tests
// them; a special's string is read after that without a test, and draws the
// warning "non-ASCII character in xxx command!" once when any of its bytes
// lies outside 32..126 (missing bytes read as 0).  False when the file ended
// with an opcode or first parameter: rep.cmd_pos is then that command's
// position, for the caller's gf_ended_early.
bool pass_specials(gf_reader& g, report& rep);

// pass_specials, for the place where a special is seldom next (before each
// character): nothing to do when the next byte held is no special.
inline bool pass_any_specials(gf_reader& g, report& rep) {
    fw_bytes held = gf_held(g);
    if (held.size > 0 && !is_special(held.data[0])) return true;
    return pass_specials(g, rep);
}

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
void check_gf_read(const gf_reader& g, report& rep);

// Ends the run when a command was cut short: " Cannot read input file
// NAME!" after a read error, else the file ended prematurely.
[[noreturn]] void gf_ended_early(const gf_reader& g, report& rep);
