// How the files of fonts and documents begin, so that a file can be told
// for what it is from its first bytes.  The formats that METAFONT and TeX
// write (GF, PK, VF, DVI) start with a preamble: the command pre (247) and
// the format's identification byte, 131 for GF, 89 for PK, 202 for VF and 2
// for DVI.  A PXL file starts with its identification word, 1001.  A TFM
// file has no signature: it starts with twelve 16-bit lengths, the file's
// own in words first, and the others add up to it.
//
// The converter refuses to write its font over a GF file, and pxlshow its
// sheet over a GF, PK or PXL file; every kind is named to a user who gave
// one where a GF file was wanted.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr unsigned char font_pre = 247;
inline constexpr unsigned char gf_identification = 131;
inline constexpr unsigned char pk_identification = 89;
inline constexpr unsigned char vf_identification = 202;
inline constexpr unsigned char dvi_identification = 2;
inline constexpr uint32_t pxl_identification = 1001;

// True when the `size` bytes at `head`, the first of a file, begin a GF file.
inline bool begins_as_gf(const unsigned char* head, std::size_t size) {
    return size >= 2 && head[0] == font_pre && head[1] == gf_identification;
}

// True when they begin a PK file.
inline bool begins_as_pk(const unsigned char* head, std::size_t size) {
    return size >= 2 && head[0] == font_pre && head[1] == pk_identification;
}

// True when they begin a PXL file.
inline bool begins_as_pxl(const unsigned char* head, std::size_t size) {
    return size >= 4 &&
           (uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3]) == pxl_identification;
}

// True when they begin a TFM file of `file_size` bytes: its first 24 bytes
// are the lengths lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne and np, and
// lf = 6 + lh + (ec - bc + 1) + nw + ... + np is the file's size in words.
inline bool begins_as_tfm(const unsigned char* head, std::size_t size, int64_t file_size) {
    if (size < 24) return false;
    int64_t length[12];
    for (int i = 0; i < 12; ++i) length[i] = head[2 * i] << 8 | head[2 * i + 1];
    const int64_t lf = length[0], lh = length[1], bc = length[2], ec = length[3];
    if (4 * lf != file_size || lh < 2 || bc > ec + 1 || ec > 255) return false;
    int64_t sum = 6 + lh + (ec - bc + 1);
    for (int i = 4; i < 12; ++i) sum += length[i];
    return sum == lf;
}

// What a file is, told by its first bytes (`size` of them, as many as the
// file gives up to 24) and its length.
enum class file_kind : unsigned char { unknown, empty, gf, pk, pxl, tfm, vf, dvi };

// The format's name, as messages give it ("PK"); nullptr for a file of no
// known kind and for an empty one.
inline const char* kind_name(file_kind kind) {
    switch (kind) {
        case file_kind::gf:
            return "GF";
        case file_kind::pk:
            return "PK";
        case file_kind::pxl:
            return "PXL";
        case file_kind::tfm:
            return "TFM";
        case file_kind::vf:
            return "VF";
        case file_kind::dvi:
            return "DVI";
        case file_kind::unknown:
        case file_kind::empty:
            break;
    }
    return nullptr;
}

inline file_kind kind_of_file(const unsigned char* head, std::size_t size, int64_t file_size) {
    if (file_size == 0) return file_kind::empty;
    if (begins_as_gf(head, size)) return file_kind::gf;
    if (begins_as_pk(head, size)) return file_kind::pk;
    if (size >= 2 && head[0] == font_pre && head[1] == vf_identification) return file_kind::vf;
    if (size >= 2 && head[0] == font_pre && head[1] == dvi_identification) return file_kind::dvi;
    if (begins_as_pxl(head, size)) return file_kind::pxl;
    if (begins_as_tfm(head, size, file_size)) return file_kind::tfm;
    return file_kind::unknown;
}
