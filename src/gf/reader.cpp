#include "gf/reader.h"

#include <algorithm>

int32_t read_stated_param(gf_reader& g, int opcode) {
    using namespace gf_op;
    switch (opcode) {
        case paint1:
        case skip1:
        case xxx1:
        case char_loc:
        case char_loc0:
            return read_u8(g);
        case paint2:
        case skip2:
        case xxx2:
            return read_u16(g);
        case paint3:
        case skip3:
        case xxx3:
            return read_u24(g);
        case xxx4:
        case yyy:
            return read_s32(g);
        default:  // boc, boc1, eoc, skip0, no_op, pre, post, post_post, 250..255
            return 0;
    }
}

bool skip_string(gf_reader& g, int64_t length) {
    file_window& f = g.gf_file;
    if (length <= 0) return false;
    if (fw_eof(f)) return !fw_error(f);
    if (f.elem_size != 1 || f.text_mode) {
        bool outside = false;
        for (; length > 0; --length) {
            if (fw_eof(f)) return !fw_error(f);
            int32_t b = read_u8(g);
            if (b < 32 || b > 126) outside = true;
        }
        return outside;
    }
    // read_u8 over the string with the window and the position in locals: a
    // store through the window, a byte pointer, would make the compiler
    // reload everything after every byte.
    std::FILE* stream = f.stream;
    unsigned b = f.window[0];
    bool outside = false;
    int64_t pos = g.gf_pos;
    for (;;) {
        outside |= b - 32u > 126u - 32u;
        ++pos;
        --length;
        int c = getc_unlocked(stream);
        if (c == EOF) {
            // The window keeps the last byte read; the bytes still missing
            // read as 0.
            f.window[0] = static_cast<unsigned char>(b);
            g.gf_pos = pos;
            if (ferror_unlocked(stream)) return false;
            return outside || length > 0;
        }
        b = static_cast<unsigned>(c);
        if (length == 0) break;
    }
    f.window[0] = static_cast<unsigned char>(b);
    g.gf_pos = pos;
    return outside;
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

void check_gf_read(report& rep, const gf_reader& g) {
    if (g.gf_file.stream && ferror_unlocked(g.gf_file.stream)) fatal(rep, msg::cannot_read, g.gf_file.name);
}
