// End to end: pxlshow run on PXL files that the converter made from the real
// METAFONT fonts in tests/fonts, its output compared with the converted file
// and with gftype's listing of the GF font it came from.
//
// For every font that has a gftype listing beside it (those the converter
// takes whole):
//   - the plain listing must be exit 0 and silent on standard error, and its
//     trailer and every directory line must say what the file's bytes say,
//     decoded here directly; the check sum, design size, character set and
//     TFM widths must also be gftype's;
//   - every character drawn by --glyphs must have exactly the black pixels
//     of gftype's account of the GF commands, placed by its reference
//     pixel: the pixel marked '+' or '@' is the one whose lower left corner
//     is METAFONT's origin, pixel (0, 0).
// The converter is run the way a user runs it, in a directory of its own
// with short relative names.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pxl/layout.h"

#if !defined(QUILLMARK_EXE) || !defined(PXLSHOW_EXE) || !defined(FONTS_DIR)
#error "QUILLMARK_EXE, PXLSHOW_EXE and FONTS_DIR must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using pixel_set = std::set<std::pair<int, int>>;  // (m, n) of the black pixels

std::string slurp(const fs::path& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What gftype's listing says about a font.
//
// The pixels are rebuilt from the listed commands, not taken from gftype's
// pictures: each picture is drawn on what the character before it left, so
// a small character listed after a larger one shows stray pixels.  In the
// commands, a number in parentheses is a run of white pixels and a bare
// number a run of black ones; "(initially n=N)" starts the top row at the
// left column min_m, "newrow K (n=N)" starts row N at column min_m+K, and
// "skipK D (n=N)" starts row N at min_m.
struct gftype_font {
    long design_size = 0, check_sum = 0;
    std::map<int, long> tfm_width;   // from the character locators
    std::map<int, pixel_set> black;  // every character's pixels
    std::vector<std::string> unread; // command lines this reader doesn't know
};

// Paints the runs after "paint " in `line`, from column `m` of row `n`.
void paint_runs(const std::string& line, int m, int n, pixel_set& black) {
    const size_t at = line.find(" paint ");
    if (at == std::string::npos) return;
    const char* p = line.c_str() + at + 7;
    while (*p != '\0') {
        char* end;
        if (*p == '(') {
            m += static_cast<int>(std::strtol(p + 1, &end, 10));
            p = end + (*end == ')' ? 1 : 0);
        } else {
            const long run = std::strtol(p, &end, 10);
            if (end == p) break;
            for (long k = 0; k < run; ++k) black.insert({m++, n});
            p = end;
        }
    }
}

gftype_font read_gftype(const fs::path& path) {
    gftype_font g;
    int code = -1, min_m = 0;
    for (const std::string& l : lines_of(slurp(path))) {
        const char* s = l.c_str();
        int c, a, b, k, n;
        long v, w;
        char first;
        if (std::sscanf(s, "%*d: beginning of char %d: %d<=m<=%d", &c, &a, &b) == 3) {
            code = c;
            min_m = a;
            g.black[code];
        } else if (std::sscanf(s, "(initially n=%d) paint", &n) == 1) {
            paint_runs(l, min_m, n, g.black[code]);
        } else if (std::sscanf(s, "%*d: newrow %d (n=%d) paint", &k, &n) == 2) {
            paint_runs(l, min_m + k, n, g.black[code]);
        } else if (std::sscanf(s, "%*d: skip%d %*d (n=%d) paint", &k, &n) == 2) {
            paint_runs(l, min_m, n, g.black[code]);
        } else if (std::sscanf(s, "Character %d: dx %*d (%*[^)]), width %ld", &c, &w) == 2) {
            g.tfm_width[c] = w;
        } else if (std::sscanf(s, "design size = %ld", &v) == 1) {
            g.design_size = v;
        } else if (std::sscanf(s, "check sum = %ld", &v) == 1) {
            g.check_sum = v;
        } else if (std::sscanf(s, "%d: %c", &a, &first) == 2 &&
                   l.find(": eoc") == std::string::npos) {
            g.unread.push_back(l);
        }
    }
    return g;
}

// The converted file, decoded here straight from its bytes.
struct entry {
    unsigned width = 0, height = 0;
    int x_offset = 0, y_offset = 0;
    unsigned long raster_ptr = 0;
    long tfm_width = 0;
    bool operator==(const entry&) const = default;
};

struct pxl_bytes {
    std::string bytes;
    uint32_t word(size_t w) const {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[4 * w + i]);
        return v;
    }
    size_t words() const { return bytes.size() / 4; }
    long trailer(int k) const {
        return static_cast<int32_t>(word(words() - pxl::trailer_words + static_cast<size_t>(k)));
    }
    std::map<int, entry> entries() const {
        std::map<int, entry> out;
        const size_t dir = static_cast<size_t>(trailer(pxl::trailer_dir_ptr));
        for (int code = 0; code < pxl::dir_entries; ++code) {
            const size_t w = dir + static_cast<size_t>(code) * 4;
            entry e;
            e.width = word(w) >> 16;
            e.height = word(w) & 0xffff;
            e.x_offset = static_cast<int16_t>(word(w + 1) >> 16);
            e.y_offset = static_cast<int16_t>(word(w + 1) & 0xffff);
            e.raster_ptr = word(w + 2);
            e.tfm_width = static_cast<int32_t>(word(w + 3));
            if (e.raster_ptr != 0) out[code] = e;
        }
        return out;
    }
};

// pxlshow's listing, read back.
struct listing {
    long long file_bytes = -1;
    long dir_ptr = -1, check_sum = 0, mag = 0, design_size = 0;
    double design_pt = 0;
    std::map<int, entry> chars;
    std::map<int, std::pair<double, double>> tfm_fraction_and_pt;
};

listing read_listing(const std::string& text) {
    // sscanf stores what it matched before a mismatch, so every line is
    // read into scratch values that are kept only when the whole line fits.
    listing l;
    for (const std::string& line : lines_of(text)) {
        const char* s = line.c_str();
        long long bytes;
        long a;
        double pt;
        int code;
        entry e;
        double fraction;
        if (std::sscanf(s, "%*s %lld bytes, directory at word %ld", &bytes, &a) == 2) {
            l.file_bytes = bytes;
            l.dir_ptr = a;
        } else if (std::sscanf(s, "check sum %ld", &a) == 1) {
            l.check_sum = a;
        } else if (std::sscanf(s, "magnification %ld", &a) == 1) {
            l.mag = a;
        } else if (std::sscanf(s, "design size %ld (%lf pt)", &a, &pt) == 2) {
            l.design_size = a;
            l.design_pt = pt;
        } else if (std::sscanf(s, "%d %u %u %d %d %lu %ld (%lf, %lf pt)", &code, &e.width, &e.height,
                               &e.x_offset, &e.y_offset, &e.raster_ptr, &e.tfm_width, &fraction,
                               &pt) == 9) {
            l.chars[code] = e;
            l.tfm_fraction_and_pt[code] = {fraction, pt};
        }
    }
    return l;
}

// pxlshow --glyphs, read back into METAFONT's coordinates by the marks: the
// '>' row and the '^' column meet at the reference pixel (0, 0).
struct drawn_glyph {
    pixel_set black;
    bool marked = false;
    char reference = 0;  // '+' or '@'
};

std::map<int, drawn_glyph> read_glyphs(const std::string& text) {
    std::map<int, drawn_glyph> out;
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        int code;
        if (std::sscanf(lines[i].c_str(), "character %d", &code) != 1) continue;
        std::vector<std::string> rows;
        int ref_row = -1, ref_col = -1;
        for (++i; i < lines.size() && !lines[i].empty(); ++i) {
            const std::string& l = lines[i];
            if (l[0] == '(') continue;  // a note about the reference pixel
            const size_t caret = l.find('^');
            if (caret != std::string::npos) {
                ref_col = static_cast<int>(caret) - 2;
                continue;
            }
            if (l[0] == '>') ref_row = static_cast<int>(rows.size());
            rows.push_back(l.substr(2));
        }
        drawn_glyph& g = out[code];
        g.marked = ref_row >= 0 && ref_col >= 0;
        if (!g.marked) continue;
        g.reference = rows[static_cast<size_t>(ref_row)][static_cast<size_t>(ref_col)];
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                if (rows[r][c] == '#' || rows[r][c] == '@')
                    g.black.insert({static_cast<int>(c) - ref_col, ref_row - static_cast<int>(r)});
    }
    return out;
}

struct scratch_dir {
    fs::path path;
    scratch_dir() {
        char name[] = "/tmp/pxsXXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~scratch_dir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> listed_fonts() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(FONTS_DIR, ec))
        if (f.path().extension() == ".gftype") names.push_back(f.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConvertedFont : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvertedFont, PxlshowAgreesWithTheFileAndWithGftype) {
    const fs::path gf = fs::path(FONTS_DIR) / GetParam();
    const gftype_font expected = read_gftype(fs::path(FONTS_DIR) / (GetParam() + ".gftype"));
    ASSERT_FALSE(expected.tfm_width.empty()) << "no character locators in the listing";

    scratch_dir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::copy_file(gf, dir.path / "in.gf");
    const std::string cd = "cd '" + dir.path.string() + "' && ";
    ASSERT_EQ(shell(cd + "'" QUILLMARK_EXE "' in.gf out.pxl >convert.log 2>&1"), 0)
        << slurp(dir.path / "convert.log");
    ASSERT_EQ(shell(cd + "'" PXLSHOW_EXE "' out.pxl >list.txt 2>list.err"), 0)
        << slurp(dir.path / "list.err");
    EXPECT_EQ(slurp(dir.path / "list.err"), "");

    pxl_bytes file{slurp(dir.path / "out.pxl")};
    ASSERT_GE(file.words(), size_t{518});
    const listing l = read_listing(slurp(dir.path / "list.txt"));

    EXPECT_EQ(l.file_bytes, static_cast<long long>(file.bytes.size()));
    EXPECT_EQ(l.dir_ptr, file.trailer(pxl::trailer_dir_ptr));
    EXPECT_EQ(l.check_sum, file.trailer(pxl::trailer_check_sum));
    EXPECT_EQ(l.mag, file.trailer(pxl::trailer_mag));
    EXPECT_EQ(l.design_size, file.trailer(pxl::trailer_design_size));
    EXPECT_EQ(l.check_sum, expected.check_sum);
    EXPECT_EQ(l.design_size, expected.design_size);
    EXPECT_NEAR(l.design_pt, l.design_size / 1048576.0, 0.5e-5);

    const std::map<int, entry> entries = file.entries();
    EXPECT_EQ(l.chars, entries);
    std::set<int> listed, located;
    for (const auto& [code, e] : l.chars) listed.insert(code);
    for (const auto& [code, w] : expected.tfm_width) located.insert(code);
    EXPECT_EQ(listed, located);
    for (const auto& [code, e] : l.chars) {
        if (expected.tfm_width.count(code) == 0) continue;
        EXPECT_EQ(e.tfm_width, expected.tfm_width.at(code)) << "character " << code;
        const auto [fraction, pt] = l.tfm_fraction_and_pt.at(code);
        EXPECT_NEAR(fraction, e.tfm_width / 1048576.0, 0.5e-5) << "character " << code;
        EXPECT_NEAR(pt, fraction * l.design_pt, 1e-4) << "character " << code;
    }

    ASSERT_TRUE(expected.unread.empty()) << "a command this test cannot read: " << expected.unread[0];
    ASSERT_EQ(shell(cd + "'" PXLSHOW_EXE "' --glyphs out.pxl >glyphs.txt 2>glyphs.err"), 0)
        << slurp(dir.path / "glyphs.err");
    const std::map<int, drawn_glyph> drawn = read_glyphs(slurp(dir.path / "glyphs.txt"));
    EXPECT_EQ(drawn.size(), expected.black.size());
    for (const auto& [code, pixels] : expected.black) {
        SCOPED_TRACE("character " + std::to_string(code));
        ASSERT_EQ(drawn.count(code), 1u);
        const drawn_glyph& g = drawn.at(code);
        ASSERT_TRUE(g.marked);
        EXPECT_EQ(g.reference, pixels.count({0, 0}) ? '@' : '+');
        EXPECT_EQ(g.black, pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ConvertedFont, ::testing::ValuesIn(listed_fonts()),
                         [](const auto& test) {
                             std::string name = test.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConvertedFont);

}  // namespace
