// How the font files that must never be written over begin: a GF or PK file
// starts with its preamble, the command pre (247) and the format's
// identification byte, 131 for GF and 89 for PK.
#pragma once

#include <cstddef>

inline constexpr unsigned char font_pre = 247;
inline constexpr unsigned char gf_identification = 131;
inline constexpr unsigned char pk_identification = 89;

// True when the `size` bytes at `head`, the first of a file, begin a GF file.
inline bool begins_as_gf(const unsigned char* head, std::size_t size) {
    return size >= 2 && head[0] == font_pre && head[1] == gf_identification;
}

// True when they begin a PK file.
inline bool begins_as_pk(const unsigned char* head, std::size_t size) {
    return size >= 2 && head[0] == font_pre && head[1] == pk_identification;
}
