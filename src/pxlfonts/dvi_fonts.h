// The fonts a DVI file uses, read from its bytes: the preamble, and every
// font definition of the postamble, or of the pages when there is no
// postamble.
//
// A DVI file is
//   pre i[1] num[4] den[4] mag[4] k[1] x[k]             i is 2
//   the pages: bop c0[4] ... c9[4] p[4], commands, eop   (any number)
//   post p[4] num[4] den[4] mag[4] l[4] u[4] s[2] t[2]
//   the font definitions again, with nop between them
//   post_post q[4] i[1] 223 223 223 223 ...               at least four 223s
// where q points back to post.  A font definition is
//   fnt_def1..4 k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l]
// with the font's number k, its check sum c, its scaled size s and its
// design size d (both in DVI units), and its name n: a bytes of area (a
// directory), then l bytes of name.  TeX defines each font once in the
// pages, before its first use, and once more in the postamble, where a
// driver reads them all before the first page.
//
// The postamble is found from the end: back over the 223s to the
// identification byte, then through q to post.  A file whose end holds no
// 223s has no postamble; when its pages are whole (it ends after an eop),
// the definitions in its pages stand for it.  A file that ends anywhere else
// is cut short.  A font number defined twice must be defined the same way.
//
// Reading only looks at bytes in memory: load_dvi_file reads the file
// through support/file_window first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pxlfonts {

struct dvi_font {
    uint32_t number = 0;
    uint32_t check_sum = 0;
    int32_t scaled = 0;  // DVI units, positive
    int32_t design = 0;  // DVI units, positive
    std::string area;
    std::string name;
    bool operator==(const dvi_font&) const = default;
};

// What is wrong with a file that is refused.
enum class dvi_fault {
    none,
    not_dvi,           // another kind of file: no preamble, another identification byte
    cut_short,         // it ends in the middle of something
    broken_postamble,  // the bytes that lead to the postamble, or the postamble itself, are unsound
    broken,            // elsewhere a value or a command that no DVI file holds
};

struct dvi_file {
    dvi_fault fault = dvi_fault::none;
    std::string problem;  // what is wrong, when refused: "ends in its preamble"
    uint32_t num = 0, den = 0, mag = 0;
    bool from_pages = false;      // no postamble: the pages' definitions
    std::vector<dvi_font> fonts;  // each number once, in the order defined
};

// Reads the fonts of the DVI file held in the n bytes at `bytes`.
dvi_file read_dvi_fonts(const unsigned char* bytes, std::size_t n);

// Reads the whole file `path` into `bytes`.  False, with the reason in
// `error`, when it cannot be opened or read.
bool load_dvi_file(const char* path, std::vector<unsigned char>& bytes, std::string& error);

// The words a refusal begins with: "not a DVI file", "cut short", ...
const char* fault_text(dvi_fault f);

}  // namespace pxlfonts
