// The PXL file format, as one description shared by the writer and by any
// reader of the files it writes.
//
// A PXL file is a sequence of 32-bit big-endian words; word address w is
// byte offset 4w.  Signed numbers are two's complement.
//
//   word 0                 the identification word, 1001
//   words 1 .. dir_ptr-1   the characters' rasters, in the order the GF file
//                          gave the characters
//   words dir_ptr ..       the directory: 128 entries of 16 bytes, for the
//                          character codes 0 .. 127 in order
//   words dir_ptr+512 ..   the trailer: check sum, magnification, design size
//                          (20 fraction bits), dir_ptr, and 1001 again
//
// so a file is 4 x (dir_ptr + 517) bytes long and ends with dir_ptr and 1001.
//
// A directory entry:
//   bytes 0-1   pixel width of the raster
//   bytes 2-3   pixel height (rows)
//   bytes 4-5   x offset, signed: columns from the raster's left column to
//               the reference point
//   bytes 6-7   y offset, signed: rows from the top row down to the
//               reference point
//   bytes 8-11  raster pointer: word address of the top row; 0 when the font
//               has no such character
//   bytes 12-15 TFM width, signed, 20 fraction bits of the design size
//
// A raster is `height` rows, top row first, each of ceil(width / 32) words:
// one bit a pixel, the leftmost in the most significant bit, 1 for black, and
// 0 in the bits right of the last pixel.
#pragma once

#include <cstdint>

namespace pxl {

inline constexpr int32_t id = 1001;
inline constexpr int dir_entries = 128;
inline constexpr int dir_entry_bytes = 16;
inline constexpr int dir_words = dir_entries * dir_entry_bytes / 4;  // 512
inline constexpr int trailer_words = 5;

// Byte offsets within a directory entry.
inline constexpr int entry_width = 0;
inline constexpr int entry_height = 2;
inline constexpr int entry_x_offset = 4;
inline constexpr int entry_y_offset = 6;
inline constexpr int entry_raster_ptr = 8;
inline constexpr int entry_tfm_width = 12;

// Word offsets within the trailer.
inline constexpr int trailer_check_sum = 0;
inline constexpr int trailer_mag = 1;
inline constexpr int trailer_design_size = 2;
inline constexpr int trailer_dir_ptr = 3;
inline constexpr int trailer_id = 4;

// The length in bytes of a file whose directory starts at word dir_ptr.
constexpr int64_t file_bytes(int64_t dir_ptr) { return 4 * (dir_ptr + dir_words + trailer_words); }

// The words in one row of a raster `width` pixels wide.
constexpr int64_t row_words(int64_t width) { return (width + 31) / 32; }

}  // namespace pxl
