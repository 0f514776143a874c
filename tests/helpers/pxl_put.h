// Writing single bytes and half words to a PXL file from a test: the
// converter writes a character's raster, and the directory with the
// trailer, as one block each (put_pxl_bytes).
#pragma once

#include <cstdint>

#include "pxl/writer.h"

inline void put_pxl_byte(pxl_writer& w, int b) {
    auto byte = static_cast<unsigned char>(b);
    put_pxl_bytes(w, &byte, 1);
}

inline void put_pxl_half(pxl_writer& w, int64_t v) {
    unsigned char bytes[2];
    store_half(bytes, v);
    put_pxl_bytes(w, bytes, 2);
}
