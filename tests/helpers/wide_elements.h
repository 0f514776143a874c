// Records of elements wider than one byte, and records written to, which
// only the tests make: the converter's file windows only read, single bytes.
// An element is read or written whole through the record's stream, one call
// for each, with the block reading of one-byte records left aside: a seek
// here positions the stream itself.
#pragma once

#include <cstdio>
#include <vector>

#include "support/file_window.h"

// Reads the next element into the window.  A short read at the end leaves
// the window as it was and ends the file.
inline void fw_get_wide(file_window& f) {
    std::vector<unsigned char> element(f.window.size());
    if (std::fread(element.data(), element.size(), 1, f.stream) == 1) {
        f.window.swap(element);
    } else {
        f.ended = true;
    }
}

// Positions the stream at element k and reads it into the window.
inline void fw_seek_wide(file_window& f, int64_t k) {
    std::fseek(f.stream, static_cast<long>(k * f.elem_size), SEEK_SET);
    f.ended = false;
    fw_get_wide(f);
}

// Creates or truncates the file of the record's name, exactly as named, for
// writing with fw_put.
inline void fw_rewrite(file_window& f) {
    fw_close(f);
    f.stream = std::fopen(f.name.c_str(), "wb");
}

// Writes the element held in the window.  A failure only sets the stream's
// error indicator.
inline void fw_put(file_window& f) { std::fwrite(f.window.data(), f.window.size(), 1, f.stream); }
