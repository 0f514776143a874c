/*
 * Turns the bytes of a DVI file into its unit, its magnification and a list of fonts, or into one
 * fault with a sentence on what was wrong. The reader checks the preamble, then strips the closing
 * 223s to choose a route: with them it goes through post_post to the definitions after post,
 * without them it steps through the pages command by command. Both routes pass definitions to the
 * same method, which moves the offset on and gathers fonts in the shared result. A file on disk
 * has to be loaded into memory first, as a separate step.
 */
#include "pxlfonts/dvi_fonts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "support/file_window.h"
#include "support/font_signature.h"

namespace pxlfonts {
namespace {

namespace op {
// Families are named by their first opcode and their members follow in order, so set2 to set4 are
// 129 to 131 and a parameter count comes from a subtraction.
constexpr unsigned set1 = 128, set_rule = 132, put1 = 133, put_rule = 137, nop = 138, bop = 139, eop = 140;
constexpr unsigned push = 141, pop = 142, right1 = 143, w0 = 147, x0 = 152, down1 = 157, y0 = 161, z0 = 166;
constexpr unsigned fnt_num_0 = 171, fnt1 = 235, xxx1 = 239, fnt_def1 = 243, fnt_def4 = 246;
constexpr unsigned pre = font_pre, post = 248, post_post = 249;
}  // namespace op

constexpr unsigned trailer_byte = 223;
// The opcode is counted in these sizes: the preamble is 1 + 1 + 4 + 4 + 4 + 1 = 15 bytes before
// its comment, post is 1 + 6 * 4 + 2 * 2 = 29, and bop is 1 + 10 * 4 + 4 = 45.
constexpr std::size_t preamble_fixed = 15;  // pre i num den mag k
constexpr std::size_t post_bytes = 29;      // post p num den mag l u s t
constexpr std::size_t bop_bytes = 45;       // bop c0..c9 p

// An unsigned big-endian value of 1 to 4 bytes.
uint32_t unsigned_at(const unsigned char* p, std::size_t k) {
    // The bytes 01 2C give 1 << 8 | 44 = 300. With k above 4 the leading bytes would be shifted
    // out of the 32 bits.
    uint32_t v = 0;
    for (std::size_t i = 0; i < k; ++i) v = v << 8 | p[i];
    return v;
}

// The format must take its numbers as %lu; one that uses only the first leaves b unread. A message
// longer than 159 characters is cut, not written past the line.
std::string text(const char* format, unsigned long a, unsigned long b = 0) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// The bytes after an opcode of a page, or -1 for an opcode that no page
// holds.  xxx's length is read separately: its own k bytes are counted here.
int parameter_bytes(unsigned c) {
    if (c < op::set1) return 0;
    if (c < op::set_rule) return static_cast<int>(c - op::set1 + 1);
    if (c == op::set_rule || c == op::put_rule) return 8;
    // set_rule has already returned, so what is left below put_rule is put1 to put4: 133 gives 1
    // and 136 gives 4.
    if (c < op::put_rule) return static_cast<int>(c - op::put1 + 1);
    if (c == op::nop || c == op::push || c == op::pop) return 0;
    // right1 and down1 begin their families with one byte, hence the + 1. The w, x, y and z
    // families begin with a bare opcode, so 147 gives 0 and 148 gives 1.
    if (c >= op::right1 && c < op::w0) return static_cast<int>(c - op::right1 + 1);
    // w0 w1..4, x0 x1..4, down1..4, y0 y1..4, z0 z1..4
    if (c >= op::w0 && c < op::x0) return static_cast<int>(c - op::w0);
    if (c >= op::x0 && c < op::down1) return static_cast<int>(c - op::x0);
    if (c >= op::down1 && c < op::y0) return static_cast<int>(c - op::down1 + 1);
    if (c >= op::y0 && c < op::z0) return static_cast<int>(c - op::y0);
    if (c >= op::z0 && c < op::fnt_num_0) return static_cast<int>(c - op::z0);
    if (c >= op::fnt_num_0 && c < op::fnt1) return 0;
    if (c >= op::fnt1 && c < op::xxx1) return static_cast<int>(c - op::fnt1 + 1);
    if (c >= op::xxx1 && c < op::fnt_def1) return static_cast<int>(c - op::xxx1 + 1);
    // bop, eop, the font definitions and the opcodes above them end here. pages() handles eop and
    // the definitions before it asks, so inside a page the others are refused.
    return -1;
}

// Holds no copy of the bytes and writes through a reference, so both the bytes and the dvi_file
// must outlive it. Positions are offsets into b.
struct reader {
    const unsigned char* b;
    std::size_t n;
    dvi_file& file;

    // Returns false so that a check can refuse and return in one statement. Fonts gathered before
    // the fault are dropped, while num, den and mag keep what was read.
    bool refuse(dvi_fault f, std::string problem) {
        file.fault = f;
        file.problem = std::move(problem);
        file.fonts.clear();
        return false;
    }

    // The definition at `p`, which must end by `end`; `p` moves past it.
    // `where` is the fault of a definition that does not fit, `unsound` the
    // fault of one whose values no DVI file holds.
    bool font_definition(std::size_t& p, std::size_t end, dvi_fault where, const char* cut, dvi_fault unsound) {
        // Callers have already checked that b[p] is fnt_def1 to fnt_def4, so k is 1 to 4.
        const std::size_t k = b[p] - op::fnt_def1 + 1;
        // After the opcode and the number come 4 + 4 + 4 + 1 + 1 = 14 bytes. They must fit before
        // a and l can be read, and only then can the second test cover the a + l bytes of text.
        if (end - p < 1 + k + 14) return refuse(where, cut);
        dvi_font f;
        f.number = unsigned_at(b + p + 1, k);
        const unsigned char* q = b + p + 1 + k;
        f.check_sum = unsigned_at(q, 4);
        // Read as unsigned, a negative size appears as 2^31 or more and fails the same upper
        // limit, so the values that pass fit int32_t unchanged.
        const uint32_t s = unsigned_at(q + 4, 4), d = unsigned_at(q + 8, 4);
        const std::size_t a = q[12], l = q[13];
        if (static_cast<std::size_t>(end - p) < 1 + k + 14 + a + l) return refuse(where, cut);
        // A size is positive and below 2^27 DVI units.
        if (s == 0 || s >= 1u << 27) return refuse(unsound, text("font %lu has a scaled size of %lu", f.number, s));
        if (d == 0 || d >= 1u << 27) return refuse(unsound, text("font %lu has a design size of %lu", f.number, d));
        f.scaled = static_cast<int32_t>(s);
        f.design = static_cast<int32_t>(d);
        f.area.assign(reinterpret_cast<const char*>(q + 14), a);
        f.name.assign(reinterpret_cast<const char*>(q + 14 + a), l);
        if (f.name.empty()) return refuse(unsound, text("font %lu has no name", f.number));
        // The offset moves before the search for a duplicate, because an identical repeat also
        // returns true and the calling loop would otherwise meet it forever. With fnt_def1, no
        // area and the name cmr10 the step is 1 + 1 + 14 + 0 + 5 = 21.
        p += 1 + k + 14 + a + l;
        for (const dvi_font& g : file.fonts) {
            if (g.number != f.number) continue;
            // Equality covers every field, so another check sum or area clashes as another size
            // does. An identical repeat adds nothing, and the first entry keeps its place.
            if (g == f) return true;
            return refuse(unsound, text("font %lu is defined twice, differently", f.number));
        }
        file.fonts.push_back(std::move(f));
        return true;
    }

    // On success `end` is the offset just past the comment, where the pages start.
    bool preamble(std::size_t& end) {
        if (n == 0) return refuse(dvi_fault::cut_short, "it is empty");
        // The kind of file is judged before its length, so a few bytes of text are not_dvi and not
        // cut_short.
        if (b[0] != op::pre) return refuse(dvi_fault::not_dvi, "it does not begin with a DVI preamble");
        if (n < 2) return refuse(dvi_fault::cut_short, "it ends in its preamble");
        if (b[1] != dvi_identification) {
            return refuse(dvi_fault::not_dvi,
                          text("its identification byte is %lu, not %lu", b[1], dvi_identification));
        }
        // b[14] is the length of the comment. The first half of the test keeps it from being read
        // in a file that ends before it.
        if (n < preamble_fixed || n < preamble_fixed + b[14]) {
            return refuse(dvi_fault::cut_short, "it ends in its preamble");
        }
        file.num = unsigned_at(b + 2, 4);
        file.den = unsigned_at(b + 6, 4);
        file.mag = unsigned_at(b + 10, 4);
        if (file.num == 0 || file.den == 0) return refuse(dvi_fault::broken, "its unit of length is 0");
        if (file.mag == 0 || file.mag > 1u << 31) {
            return refuse(dvi_fault::broken, text("its magnification is %lu", file.mag));
        }
        end = preamble_fixed + b[14];
        return true;
    }

    // The postamble through the post_post at `pp`.
    bool postamble(std::size_t start, std::size_t pp) {
        const uint32_t q = unsigned_at(b + pp + 1, 4);
        // The order counts: pp - q is taken only when q is known not to exceed pp, as it would
        // otherwise wrap to a huge value. b[q] is read last, once q is within the file.
        if (q < start || q > pp || pp - q < post_bytes || b[q] != op::post) {
            return refuse(dvi_fault::broken_postamble, text("its post_post points to byte %lu, not to post", q));
        }
        // The numbers inside post are stepped over without being compared with the preamble's. No
        // definition may pass pp, so the loop ends exactly there.
        for (std::size_t p = q + post_bytes; p < pp;) {
            const unsigned c = b[p];
            if (c == op::nop) {
                ++p;
            } else if (c >= op::fnt_def1 && c <= op::fnt_def4) {
                if (!font_definition(p, pp, dvi_fault::broken_postamble,
                                     "a font definition of its postamble runs "
                                     "into post_post",
                                     dvi_fault::broken_postamble)) {
                    return false;
                }
            } else {
                return refuse(dvi_fault::broken_postamble,
                              text("byte %lu of its postamble is %lu, not a font definition", p, c));
            }
        }
        return true;
    }

    // The pages from `p` to the end of the file, which has no postamble.
    bool pages(std::size_t p) {
        bool in_page = false;
        std::size_t count = 0;
        while (p < n) {
            const unsigned c = b[p];
            // A definition may stand inside a page or between pages, so it is taken before the two
            // cases part.
            if (c >= op::fnt_def1 && c <= op::fnt_def4) {
                if (!font_definition(p, n, dvi_fault::cut_short,
                                     in_page ? "it ends in a page" : "it ends in a font definition",
                                     dvi_fault::broken)) {
                    return false;
                }
                continue;
            }
            if (!in_page) {
                if (c == op::nop) {
                    ++p;
                } else if (c == op::bop) {
                    if (n - p < bop_bytes) return refuse(dvi_fault::cut_short, "it ends in a page");
                    p += bop_bytes;
                    in_page = true;
                } else if (c == op::post) {
                    // Only a file without closing 223s is read this way, so meeting post means
                    // that its end is lost, even after whole pages.
                    return refuse(dvi_fault::cut_short, "it ends in its postamble");
                } else {
                    return refuse(dvi_fault::broken, text("byte %lu is %lu, between pages", p, c));
                }
                continue;
            }
            if (c == op::eop) {
                ++p;
                in_page = false;
                ++count;
                continue;
            }
            const int k = parameter_bytes(c);
            if (k < 0) return refuse(dvi_fault::broken, text("byte %lu is %lu, which no page holds", p, c));
            // p is below n here, so n - p - 1 cannot wrap.
            if (n - p - 1 < static_cast<std::size_t>(k)) return refuse(dvi_fault::cut_short, "it ends in a page");
            std::size_t length = 1 + static_cast<std::size_t>(k);
            if (c >= op::xxx1 && c < op::fnt_def1) {
                // The k bytes give the length of a text that must be skipped too, or it would be
                // read as commands: xxx1 with a length of 5 takes 1 + 1 + 5 = 7 bytes.
                const uint32_t special = unsigned_at(b + p + 1, static_cast<std::size_t>(k));
                if (n - p - length < special) return refuse(dvi_fault::cut_short, "it ends in a page");
                length += special;
            }
            p += length;
        }
        if (in_page) return refuse(dvi_fault::cut_short, "it ends in a page");
        // Only an eop raises the count, so a preamble followed by nothing but definitions and nops
        // is refused as well.
        if (count == 0) return refuse(dvi_fault::cut_short, "it ends before its first page");
        file.from_pages = true;
        return true;
    }

    bool read() {
        std::size_t start = 0;
        if (!preamble(start)) return false;
        // e ends up just past the last byte that is not 223, and stops at the end of the preamble
        // at the latest.
        std::size_t e = n;
        while (e > start && b[e - 1] == trailer_byte) --e;
        if (e == n) return pages(start);
        // TeX ends the file with four to seven 223s: fewer is a file cut
        // within them.
        if (n - e < 4) return refuse(dvi_fault::cut_short, "it ends in its postamble");
        // post_post, the four bytes of q and the identification byte take 6 bytes, at e - 6, e - 5
        // to e - 2 and e - 1. The checks below index back from e and rely on this room.
        if (e - start < 6) {
            return refuse(dvi_fault::broken_postamble, "it has no room for post_post before its closing bytes");
        }
        if (b[e - 1] != dvi_identification) {
            return refuse(dvi_fault::broken_postamble,
                          text("the identification byte at its end is %lu, not %lu", b[e - 1], dvi_identification));
        }
        if (b[e - 6] != op::post_post) {
            return refuse(dvi_fault::broken_postamble, "it has no post_post before its closing identification byte");
        }
        return postamble(start, e - 6);
    }
};

}  // namespace

dvi_file read_dvi_fonts(const unsigned char* bytes, std::size_t n) {
    dvi_file file;
    // The returned bool can be dropped, since the fault in `file` tells the same.
    reader{bytes, n, file}.read();
    return file;
}

bool load_dvi_file(const char* path, std::vector<unsigned char>& bytes, std::string& error) {
    file_window f;
    fw_create(f, path);
    fw_reset(f);
    if (fw_open_or_read_failed(f)) {
        error = std::string("cannot be opened: ") + std::strerror(f.reason);
        return false;
    }
    const int64_t size = fw_size(f);
    bytes.resize(static_cast<std::size_t>(size));
    // A short count fails like a reported error, so success means that every byte arrived. `bytes`
    // has been resized by then, so its contents mean nothing after this failure.
    if (fw_read_bytes(f, 0, bytes.data(), bytes.size()) != bytes.size() || fw_read_failed(f)) {
        error = std::string("cannot be read: ") + std::strerror(f.reason);
        return false;
    }
    return true;
}

const char* fault_text(dvi_fault f) {
    // Without a default label, a compiler that checks switches over enums can point out a fault
    // that has no words yet.
    switch (f) {
        case dvi_fault::none:
            return "sound";
        case dvi_fault::not_dvi:
            return "not a DVI file";
        case dvi_fault::cut_short:
            return "cut short";
        case dvi_fault::broken_postamble:
            return "a broken postamble";
        case dvi_fault::broken:
            return "a broken DVI file";
    }
    return "";
}

}  // namespace pxlfonts
