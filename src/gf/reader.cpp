#include "gf/reader.h"

#include <algorithm>
#include <cstring>

#include "support/messages.h"
#include "support/report.h"

int32_t read_stated_param(gf_reader& g, int opcode) {
    switch (gf_param_bytes[static_cast<std::size_t>(opcode)]) {
        case 1:
            return read_u8(g);
        case 2:
            return read_u16(g);
        case 3:
            return read_u24(g);
        case 4:
            return read_s32(g);
        default:  // boc, boc1, eoc, skip0, no_op, pre, post, post_post, 250..255
            return 0;
    }
}

namespace {

// Whether any of the n bytes at p lies outside the printable 32..126.  No
// early exit: the caller consumes every byte anyway, and a special's string
// is seldom outside.
bool any_outside(const unsigned char* p, std::size_t n) {
    unsigned char seen = 0;
    for (std::size_t i = 0; i < n; ++i) seen |= static_cast<unsigned char>(p[i] - 32) > 126 - 32;
    return seen != 0;
}

}  // namespace

bool skip_string(gf_reader& g, int64_t length) {
    bool outside = false;
    while (length > 0) {
        fw_bytes held = gf_held(g);
        // The bytes missing at the end of the file read as 0, so they are
        // outside; after a read error nothing is told, and the end test of
        // the command loop that follows reports the error.
        if (held.size == 0) return !fw_open_or_read_failed(g.gf_file);
        std::size_t n = held.size < static_cast<uint64_t>(length) ? held.size : static_cast<std::size_t>(length);
        outside = any_outside(held.data, n) || outside;
        gf_take(g, n);
        length -= static_cast<int64_t>(n);
    }
    return outside;
}

bool read_command_slowly(gf_reader& g, gf_command& c) {
    c.opcode = read_u8(g);
    c.param = read_first_param(g, c.opcode);
    return !fw_eof(g.gf_file);
}

namespace {

// Of the specials, xxx1..xxx4 have a string after their first parameter,
// of the length it gives (nothing when it is negative); yyy and no_op have
// none.
bool has_string(int opcode) { return opcode <= gf_op::xxx4; }
int64_t string_length(int opcode, int32_t param) { return has_string(opcode) && param > 0 ? param : 0; }

}  // namespace

bool pass_specials(gf_reader& g, report& rep) {
    for (;;) {
        // From the held bytes, each special whose string is held whole with
        // a byte after it (so that the file does not end with it), taken
        // together.
        fw_bytes held = gf_held(g);
        const unsigned char* at = held.data;
        const unsigned char* end = held.data + held.size;
        bool outside = false;
        while (end - at > static_cast<std::ptrdiff_t>(longest_command) && is_special(*at)) {
            int op = *at;
            const unsigned char* string = at + 1 + gf_param_bytes[static_cast<std::size_t>(op)];
            if (!has_string(op)) {
                at = string;
                continue;
            }
            int64_t length = string_length(op, first_param_at(op, at + 1));
            if (end - string <= length) break;
            if (any_outside(string, static_cast<std::size_t>(length))) {
                rep.cmd_pos = g.gf_pos + (at - held.data);
                outside = true;
            }
            at = string + length;
            if (outside) break;
        }
        if (at != held.data) gf_take(g, static_cast<std::size_t>(at - held.data));
        if (outside) {
            gf_warning(rep, msg::non_ascii_xxx);
            continue;
        }
        // The last bytes of the file, a string not held whole, or input not
        // read in blocks: one special through the byte readers.
        if (fw_eof(g.gf_file) || !is_special(g.gf_file.window[0])) return true;
        gf_command c;
        if (!read_command(g, rep, c)) return false;
        if (skip_string(g, string_length(c.opcode, c.param))) gf_warning(rep, msg::non_ascii_xxx);
    }
}

int64_t last_byte_not(gf_reader& g, int64_t from, int fill) {
    if (from < 0 || from >= fw_size(g.gf_file)) return from;
    unsigned char block[4096];
    for (int64_t end = from + 1; end > 1;) {
        int64_t start = std::max<int64_t>(1, end - static_cast<int64_t>(sizeof block));
        auto length = static_cast<std::size_t>(end - start);
        if (fw_read_bytes(g.gf_file, start, block, length) != length) return end - 1;
        for (std::size_t i = length; i-- > 0;) {
            if (block[i] != fill) return start + static_cast<int64_t>(i);
        }
        end = start;
    }
    return 0;
}

int64_t gf_size(gf_reader& g) { return fw_size(g.gf_file); }

void seek_gf(gf_reader& g, int64_t pos) {
    fw_seek(g.gf_file, pos);
    g.gf_pos = pos;
}

void rewind_gf(gf_reader& g) {
    fw_seek(g.gf_file, 0);
    g.gf_pos = 0;
}

void check_gf_read(const gf_reader& g, report& rep) {
    if (!fw_read_failed(g.gf_file)) return;
    hint(rep, g.gf_file.name.c_str(), "%s", std::strerror(g.gf_file.reason));
    fatal(rep, msg::cannot_read, g.gf_file.name.c_str());
}

void gf_ended_early(const gf_reader& g, report& rep) {
    check_gf_read(g, rep);
    fatal_text(rep, msg::premature_end);
}
