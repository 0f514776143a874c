// End to end: the converter run on real fonts that METAFONT made
// (tests/fonts/make_fonts.sh), its PXL files compared with what an
// independent reading of each GF file says they must hold.
//
// The independent reading is gftype's listing of the font, committed beside
// it: with -mnemonics gftype lists every command of every character, so the
// pixels are rebuilt here from the listed paint, skip and new_row commands
// alone, and the postamble's numbers are taken from the listing too.  Nothing
// here reads the GF bytes, and no TeX installation is needed to run it.
//
// The fonts without a listing are the ones that break one of the raster's
// limits; for them the converter must stop at the right character with the
// right message and leave no PXL file.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "black_box.h"
#include "gftype_listing.h"
#include "pxl/layout.h"
#include "pxl_reader.h"
#include "read_file.h"
#include "run_program.h"
#include "temp_dir.h"

#ifndef QUILLMARK_EXE
#error "QUILLMARK_EXE must name the converter's executable"
#endif
#ifndef FONTS_DIR
#error "FONTS_DIR must name the folder of test fonts"
#endif
#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the folder of examples"
#endif

namespace fs = std::filesystem;

namespace {

// The converter's raster: every character's box must lie within these
// columns and rows.
constexpr int raster_min_m = -50;
constexpr int raster_max_m = 250;
constexpr int raster_min_n = -70;
constexpr int raster_max_n = 148;

// hppp, in pixels per point with 16 fraction bits, of a 200-dpi font, whose
// magnification a PXL file states as 1000: 200 / 72.27 * 65536.
constexpr double hppp_at_200_dpi = 181364.32821364328;

// ---------------------------------------------------------------------------
// The PXL file the listing calls for

// A glyph as rows of '#' (black) and '.' (white), top row first.
using glyph_rows = std::vector<std::string>;

struct expected_pxl {
    std::array<pxl_entry, pxl::dir_entries> dir{};
    std::map<int, glyph_rows> glyphs;  // the characters with black pixels
    std::map<int, int> file_order;     // code -> index in the GF file
    uint32_t check_sum = 0, mag = 0, design_size = 0, dir_ptr = 0;
    std::vector<uint8_t> bytes;
};

void put_word(std::vector<uint8_t>& b, uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(w >> shift));
}

uint32_t halves(int high, int low) {
    return (static_cast<uint32_t>(high) & 0xffffu) << 16 | (static_cast<uint32_t>(low) & 0xffffu);
}

expected_pxl expect_pxl(const font_listing& f) {
    expected_pxl e;
    for (const auto& [code, w] : f.tfm_widths) {
        if (code >= 0 && code < pxl::dir_entries) e.dir[static_cast<std::size_t>(code)].tfm_width = w;
    }
    put_word(e.bytes, static_cast<uint32_t>(pxl::id));
    for (std::size_t k = 0; k < f.chars.size(); ++k) {
        const listed_char& ch = f.chars[k];
        e.file_order[ch.code] = static_cast<int>(k);
        pxl_entry& d = e.dir[static_cast<std::size_t>(ch.code)];
        auto here = static_cast<int32_t>(e.bytes.size() / 4);
        if (ch.black.empty()) {
            d.width = d.height = 0;
            d.x_offset = -(ch.max_m + 1);
            d.y_offset = ch.max_n;
            d.raster_ptr = here;
            continue;
        }
        black_box b = narrow_to_black(ch.min_m, ch.max_m, ch.min_n, ch.max_n, [&](int64_t m, int64_t n) {
            return ch.black.count({static_cast<int>(m), static_cast<int>(n)}) != 0;
        });
        d.width = static_cast<int32_t>(b.max_m - b.min_m + 1);
        d.height = static_cast<int32_t>(b.max_n - b.min_n + 1);
        d.x_offset = static_cast<int32_t>(-b.min_m);
        d.y_offset = static_cast<int32_t>(b.max_n);
        d.raster_ptr = here;
        for (uint32_t word : raster_words(b.rows)) put_word(e.bytes, word);
        e.glyphs[ch.code] = b.rows;
    }
    e.dir_ptr = static_cast<uint32_t>(e.bytes.size() / 4);
    for (const pxl_entry& d : e.dir) {
        put_word(e.bytes, halves(d.width, d.height));
        put_word(e.bytes, halves(d.x_offset, d.y_offset));
        put_word(e.bytes, static_cast<uint32_t>(d.raster_ptr));
        put_word(e.bytes, static_cast<uint32_t>(d.tfm_width));
    }
    e.check_sum = static_cast<uint32_t>(*f.check_sum);
    // Rounded half away from zero, as std::round does.
    e.mag = static_cast<uint32_t>(
        static_cast<int32_t>(std::round(static_cast<double>(*f.hppp) / hppp_at_200_dpi * 1000.0)));
    e.design_size = static_cast<uint32_t>(*f.design_size);
    for (uint32_t w : {e.check_sum, e.mag, e.design_size, e.dir_ptr, static_cast<uint32_t>(pxl::id)})
        put_word(e.bytes, w);
    return e;
}

// ---------------------------------------------------------------------------
// Reading the converter's PXL file

// The glyph an entry points at, or nothing if its raster does not lie
// between the identification word and the directory.
std::optional<glyph_rows> glyph_at(const pxl_reader& font, const pxl_entry& d) {
    int64_t rw = pxl::row_words(d.width);
    if (d.raster_ptr < 1 || int64_t{d.raster_ptr} + rw * d.height > font.dir_ptr()) return std::nullopt;
    glyph_rows rows;
    for (int r = 0; r < d.height; ++r) {
        std::string row;
        for (int c = 0; c < d.width; ++c) {
            auto w = static_cast<uint32_t>(font.word(d.raster_ptr + r * rw + c / 32));
            row += (w & (0x80000000u >> (c % 32))) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Expected and actual side by side, the differing rows marked.
std::string side_by_side(const glyph_rows& expected, const glyph_rows& actual) {
    std::size_t left = 8;
    for (const std::string& r : expected) left = std::max(left, r.size());
    std::ostringstream out;
    out << "  " << std::string("expected").append(left - 8, ' ') << "   actual\n";
    for (std::size_t r = 0; r < std::max(expected.size(), actual.size()); ++r) {
        std::string e = r < expected.size() ? expected[r] : "";
        std::string a = r < actual.size() ? actual[r] : "";
        out << (e == a ? "  " : "! ") << e << std::string(left - e.size(), ' ') << "   " << a << '\n';
    }
    return out.str();
}

// ---------------------------------------------------------------------------
// Running the converter

std::set<std::string> entries_of(const temp_dir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

// Converts FONTS_DIR/font as in.gf to out.pxl in a fresh private directory,
// the way a user runs the converter there, with relative names.
struct conversion {
    program_result run;
    std::optional<std::vector<uint8_t>> pxl;
    std::set<std::string> left_behind;  // the directory's entries afterwards
};

// With `large`, the converter is given --large-characters.  Its standard
// error is kept apart from its report.
conversion convert(const std::string& font, bool large = false) {
    temp_dir dir;
    fs::copy_file(fs::path(FONTS_DIR) / font, dir.file("in.gf"));
    conversion c;
    program_options options;
    std::vector<std::string> args = {QUILLMARK_EXE, "in.gf", "out.pxl"};
    if (large) args.insert(args.begin() + 1, "--large-characters");
    c.run = run_program(args, dir.path(), options);
    c.left_behind = entries_of(dir);
    if (dir.exists("out.pxl")) c.pxl = dir.read("out.pxl");
    return c;
}

// ---------------------------------------------------------------------------
// The fonts

// The fonts that break a limit, and how the converter must end on them: at
// the first character in the file's order whose box breaks one, checked in
// the order left, right, bottom, top, with its code printed first.
struct broken_font {
    const char* file;
    const char* ending;
};

void PrintTo(const broken_font& f, std::ostream* os) { *os << f.file; }

const broken_font broken_fonts[] = {
    {"backsl10.700gf", "[66 Pixels beyond left limit"},    // B of the back-slanted roman
    {"cmbxti10.1450gf", "[87 Pixels beyond right limit"},  // W, 255 columns wide
    {"cmex10.300gf", "[16 Pixels beyond bottom limit"},    // a big parenthesis, the font's first
    {"cmsy10.600gf", "[112 Pixels beyond bottom limit"},   // the radical sign
    {"cmr10.1600gf", "[65 Pixels beyond top limit"},       // A, the font's first
    {"cminch.200gf", "[65 Pixels beyond top limit"},       // A, an inch high
};

// Every font with a listing, by its listing's name.
std::vector<std::string> listed_fonts() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FONTS_DIR, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() > 7 && n.ends_with(".gftype")) names.push_back(n.substr(0, n.size() - 7));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The fonts whose listings have gftype's pictures as well ("pixel output =
// true" in its header).
std::vector<std::string> pictured_fonts() {
    std::vector<std::string> names;
    for (const std::string& n : listed_fonts()) {
        std::ifstream in(fs::path(FONTS_DIR) / (n + ".gftype"));
        std::string header;
        for (int k = 0; k < 2 && std::getline(in, header); ++k) {
        }
        if (header.find("pixel output = true") != std::string::npos) names.push_back(n);
    }
    return names;
}

// A font's file name as a test's name: cmr10.300gf -> cmr10_300gf.
std::string identifier(std::string s) {
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s;
}

std::string listed_name(const testing::TestParamInfo<std::string>& info) { return identifier(info.param); }
std::string broken_name(const testing::TestParamInfo<broken_font>& info) { return identifier(info.param.file); }

// ---------------------------------------------------------------------------
// The fonts inside the limits

class listed_font : public testing::TestWithParam<std::string> {
protected:
    font_listing listing() const { return read_gftype_listing(fs::path(FONTS_DIR) / (GetParam() + ".gftype")); }
};

// The listing itself: every box within the limits (or the font belongs in
// the other table), codes the PXL directory has room for, each code once,
// and every black pixel inside its character's box.
TEST_P(listed_font, ListingIsAFontWithinTheLimits) {
    font_listing f = listing();
    ASSERT_FALSE(f.chars.empty());
    std::set<int> codes;
    for (const listed_char& ch : f.chars) {
        SCOPED_TRACE("char " + std::to_string(ch.code) + " at line " + std::to_string(ch.line));
        EXPECT_GE(ch.min_m, raster_min_m);
        EXPECT_LE(ch.max_m, raster_max_m);
        EXPECT_GE(ch.min_n, raster_min_n);
        EXPECT_LE(ch.max_n, raster_max_n);
        EXPECT_LT(ch.code, pxl::dir_entries);
        EXPECT_TRUE(codes.insert(ch.code).second) << "code shipped twice";
        EXPECT_TRUE(f.tfm_widths.count(ch.code)) << "no char_loc";
        for (auto [m, n] : ch.black) {
            // The converter refuses a run reaching past column 250, so a
            // pixel there would not be a fair test of it.
            EXPECT_TRUE(m >= ch.min_m && m <= ch.max_m && m < raster_max_m && n >= ch.min_n && n <= ch.max_n)
                << "pixel (" << m << "," << n << ") outside the box";
        }
    }
}

// gftype's pictures, where the listing has them, against the pixels rebuilt
// from the commands: a check of the reading above.  Debian's gftype draws the
// picture of a character whose box ends two or more columns right of its
// last black column with the rows run together (each row starts further
// right), so those pictures are not evidence and are passed over; the
// commands are the truth.
class pictured_font : public listed_font {};

TEST_P(pictured_font, PicturesAgreeWithTheCommands) {
    font_listing f = listing();
    int compared = 0, pictures = 0;
    for (const listed_char& ch : f.chars) {
        if (!ch.has_picture) continue;
        ++pictures;
        SCOPED_TRACE("char " + std::to_string(ch.code) + " at line " + std::to_string(ch.line));
        if (ch.picture_blank) {
            EXPECT_TRUE(ch.black.empty());
            ++compared;
            continue;
        }
        ASSERT_FALSE(ch.black.empty());
        int last_black_m = ch.black.begin()->first;
        for (auto [m, n] : ch.black) last_black_m = std::max(last_black_m, m);
        if (ch.max_m - last_black_m >= 2) continue;
        ++compared;
        ASSERT_EQ(ch.picture_top_n - ch.picture_bottom_n + 1, static_cast<int>(ch.picture_rows.size()));
        std::set<std::pair<int, int>> drawn;
        for (std::size_t r = 0; r < ch.picture_rows.size(); ++r) {
            const std::string& row = ch.picture_rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (row[c] == '*')
                    drawn.insert({ch.picture_m + static_cast<int>(c), ch.picture_top_n - static_cast<int>(r)});
                else
                    EXPECT_EQ(row[c], ' ');
            }
        }
        EXPECT_EQ(drawn, ch.black);
    }
    ASSERT_GT(pictures, 0) << "the listing's header promised pictures";
    EXPECT_GT(compared, pictures / 2) << "too few pictures could be compared";
}

// The converter's PXL file of a font against the one its listing calls for,
// byte for byte and glyph by glyph.
void expect_listed_pxl(const font_listing& f, const conversion& c) {
    expected_pxl e = expect_pxl(f);

    ASSERT_EQ(c.run.status, 0) << "(127: " << QUILLMARK_EXE << " could not be run)\n" << c.run.out;
    std::string count =
        "Font had " + std::to_string(f.chars.size()) + " character" + (f.chars.size() == 1 ? "" : "s") + " altogether";
    EXPECT_NE(c.run.out.find(count), std::string::npos) << c.run.out;
    EXPECT_EQ(c.run.out.find(": ! "), std::string::npos) << "a warning on a sound font:\n" << c.run.out;
    EXPECT_EQ(c.run.err, "");
    EXPECT_EQ(c.left_behind, (std::set<std::string>{"in.gf", "out.pxl"}));
    ASSERT_TRUE(c.pxl.has_value());
    const pxl_reader font(*c.pxl);
    const std::vector<uint8_t>& b = font.bytes();

    // The frame: length, identification words, trailer.
    ASSERT_EQ(font.frame_problem(), "");
    EXPECT_EQ(static_cast<uint32_t>(font.dir_ptr()), e.dir_ptr) << "where the directory starts";
    EXPECT_EQ(static_cast<uint32_t>(font.check_sum()), e.check_sum) << "check sum";
    EXPECT_EQ(static_cast<uint32_t>(font.mag()), e.mag) << "magnification, from hppp " << *f.hppp;
    EXPECT_EQ(static_cast<uint32_t>(font.design_size()), e.design_size) << "design size";

    // The directory and the glyphs, one code at a time, so that a fault
    // shows as the characters it spoils.
    int bad_glyphs = 0;
    for (int code = 0; code < pxl::dir_entries; ++code) {
        const pxl_entry& want = e.dir[static_cast<std::size_t>(code)];
        pxl_entry got = font.entry(code);
        std::string where =
            "code " + std::to_string(code) +
            (e.file_order.count(code) ? ", character " + std::to_string(e.file_order[code] + 1) + " of the file"
                                      : ", not in the font");
        EXPECT_EQ(got, want) << where;
        auto g = e.glyphs.find(code);
        if (g == e.glyphs.end()) continue;
        std::optional<glyph_rows> actual = glyph_at(font, got);
        if (!actual) {
            ADD_FAILURE() << where << ": raster " << testing::PrintToString(got) << " lies outside the file's rasters";
            continue;
        }
        if (*actual != g->second && ++bad_glyphs <= 5) {
            ADD_FAILURE() << where << ": glyph differs\n" << side_by_side(g->second, *actual);
        }
    }
    EXPECT_EQ(bad_glyphs, 0) << "glyphs that differ (the first five are drawn above)";

    // Last, every byte, which also covers the padding bits right of each
    // row's last pixel.
    if (b != e.bytes) {
        std::size_t k = 0;
        while (k < b.size() && k < e.bytes.size() && b[k] == e.bytes[k]) ++k;
        ADD_FAILURE() << "the file differs first at byte " << k << " (word " << k / 4 << "; directory at word "
                      << e.dir_ptr << ")";
    }
}

TEST_P(listed_font, ConvertsToThePxlTheListingCallsFor) { expect_listed_pxl(listing(), convert(GetParam())); }

// The option changes nothing for a font inside the raster.
TEST_P(listed_font, ConvertsTheSameWithLargeCharacters) {
    conversion plain = convert(GetParam()), large = convert(GetParam(), true);
    EXPECT_EQ(large.run.status, plain.run.status);
    EXPECT_EQ(large.run.out, plain.run.out);
    EXPECT_EQ(large.pxl, plain.pxl);
    EXPECT_EQ(large.left_behind, plain.left_behind);
}

INSTANTIATE_TEST_SUITE_P(fonts, listed_font, testing::ValuesIn(listed_fonts()), listed_name);
INSTANTIATE_TEST_SUITE_P(fonts, pictured_font, testing::ValuesIn(pictured_fonts()), listed_name);

// ---------------------------------------------------------------------------
// The fonts that break a limit

class refused_font : public testing::TestWithParam<broken_font> {};

TEST_P(refused_font, StopsAtTheFirstCharacterOutsideTheRaster) {
    const broken_font& font = GetParam();
    conversion c = convert(font.file);
    EXPECT_EQ(c.run.status, 1);
    EXPECT_TRUE(c.run.out.ends_with(font.ending))
        << "expected the output to end with \"" << font.ending << "\"; it was:\n"
        << c.run.out;
    // Only that character's mark is open: every earlier one was closed.
    std::string mark = std::string(font.ending).substr(0, std::string(font.ending).find(' '));
    EXPECT_EQ(c.run.out.find(mark + "]"), std::string::npos);
    EXPECT_FALSE(c.pxl.has_value()) << "a PXL file was left behind";
    EXPECT_EQ(c.left_behind, std::set<std::string>{"in.gf"});
}

// Apart, standard error holds the one line that names the way out.
TEST_P(refused_font, NamesTheOptionOnStandardError) {
    const broken_font& font = GetParam();
    conversion c = convert(font.file);
    EXPECT_EQ(c.run.status, 1);
    EXPECT_TRUE(c.run.out.ends_with(font.ending)) << c.run.out;
    std::string code = std::string(font.ending).substr(1, std::string(font.ending).find(' ') - 1);
    EXPECT_EQ(c.run.err, "quillmark: in.gf: character " + code +
                             " lies beyond the raster; --large-characters converts such a font\n");
}

// With the option, each of them converts.
TEST_P(refused_font, ConvertsWithLargeCharacters) {
    conversion c = convert(GetParam().file, true);
    EXPECT_EQ(c.run.status, 0) << c.run.out;
    EXPECT_EQ(c.run.out.find(": ! "), std::string::npos) << c.run.out;
    ASSERT_TRUE(c.pxl.has_value());
    EXPECT_EQ(pxl_reader(*c.pxl).frame_problem(), "");
}

INSTANTIATE_TEST_SUITE_P(fonts, refused_font, testing::ValuesIn(broken_fonts), broken_name);

// ---------------------------------------------------------------------------
// The fonts beyond the raster, in large/, converted with --large-characters

// Every font in large/ with its listing, by the font's name.
std::vector<std::string> large_fonts() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(FONTS_DIR) / "large", ec)) {
        std::string n = e.path().filename().string();
        if (n.ends_with(".gftype.xz")) names.push_back(n.substr(0, n.size() - 10));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class large_font : public testing::TestWithParam<std::string> {
protected:
    std::string font() const { return "large/" + GetParam(); }
    // The listing, unpacked by xz.
    font_listing listing() const {
        temp_dir dir;
        program_options options;
        options.time_limit = std::chrono::seconds(60);
        program_result r = run_program({on_path("xz"), "-dc", (fs::path(FONTS_DIR) / (font() + ".gftype.xz")).string()},
                                       dir.path(), options);
        if (r.status != 0) throw std::runtime_error("xz could not unpack the listing: " + r.err);
        std::ofstream(dir.file(GetParam() + ".gftype"), std::ios::binary) << r.out;
        return read_gftype_listing(dir.file(GetParam() + ".gftype"));
    }
    void SetUp() override {
        if (on_path("xz").empty())
            GTEST_SKIP() << "xz is not installed: the listings of the large fonts are packed with it";
    }
};

// Each font has characters beyond the raster: without the option the run
// stops at the first of them, with its limit's message.
TEST_P(large_font, BreaksTheRasterWithoutTheOption) {
    font_listing f = listing();
    const listed_char* first = nullptr;
    for (const listed_char& ch : f.chars) {
        if (ch.min_m < raster_min_m || ch.max_m > raster_max_m || ch.min_n < raster_min_n || ch.max_n > raster_max_n) {
            first = &ch;
            break;
        }
    }
    ASSERT_NE(first, nullptr) << "no character beyond the raster: the font belongs beside the others";
    const char* limit = first->min_m < raster_min_m   ? " Pixels beyond left limit"
                        : first->max_m > raster_max_m ? " Pixels beyond right limit"
                        : first->min_n < raster_min_n ? " Pixels beyond bottom limit"
                                                      : " Pixels beyond top limit";
    conversion c = convert(font());
    EXPECT_EQ(c.run.status, 1);
    EXPECT_TRUE(c.run.out.ends_with("[" + std::to_string(first->code) + limit)) << c.run.out;
    EXPECT_NE(c.run.err.find("--large-characters"), std::string::npos) << c.run.err;
    EXPECT_FALSE(c.pxl.has_value());
}

TEST_P(large_font, ConvertsWithTheOptionToThePxlTheListingCallsFor) {
    expect_listed_pxl(listing(), convert(font(), true));
}

// chkdvifont, a reader of PXL files of its own, reads the font and finds
// the resolution of its magnification.
TEST_P(large_font, ChkdvifontReadsIt) {
    const std::string chkdvifont = on_path("chkdvifont");
    if (chkdvifont.empty()) {
        GTEST_SKIP() << "chkdvifont is not installed (tools/deps.sh --tex)";
    }
    conversion c = convert(font(), true);
    ASSERT_EQ(c.run.status, 0) << c.run.out;
    temp_dir dir;
    dir.write("font.pxl", *c.pxl);
    program_result r = run_program({chkdvifont, "font.pxl"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("is in PXL1001 format"), std::string::npos) << r.out;
    std::string dpi = GetParam().substr(GetParam().find('.') + 1);
    dpi = dpi.substr(0, dpi.size() - 2);
    EXPECT_NE(r.out.find("(" + dpi + " dpi)"), std::string::npos) << r.out;
}

// pxlshow checks, lists, draws and compares the font, and makes its sheet.
TEST_P(large_font, PxlshowReadsIt) {
#ifndef PXLSHOW_EXE
    GTEST_SKIP() << "pxlshow is not built (QUILLMARK_PXLSHOW=OFF)";
#else
    conversion c = convert(font(), true);
    ASSERT_EQ(c.run.status, 0) << c.run.out;
    temp_dir dir;
    dir.write("font.pxl", *c.pxl);
    struct use {
        std::vector<std::string> args;
        std::string says;
    } uses[] = {
        {{"font.pxl", "font.pxl"}, "font.pxl: sound, "}, {{"font.pxl"}, "directory at word "},
        {{"--glyphs", "font.pxl"}, "character "},        {{"--compare", "font.pxl", "font.pxl"}, " are the same"},
        {{"--png", "sheet.png", "font.pxl"}, ""},
    };
    for (const use& u : uses) {
        std::vector<std::string> args = {PXLSHOW_EXE};
        args.insert(args.end(), u.args.begin(), u.args.end());
        program_result r = run_program(args, dir.path());
        EXPECT_EQ(r.status, 0) << u.args[0] << ": " << r.err;
        EXPECT_NE(r.out.find(u.says), std::string::npos) << u.args[0];
    }
    EXPECT_TRUE(dir.exists("sheet.png"));
#endif
}

INSTANTIATE_TEST_SUITE_P(fonts, large_font, testing::ValuesIn(large_fonts()), listed_name);

TEST(fonts_folder, LargeFontsAreTheOnesAsked) {
    std::vector<std::string> want = {"cmex10.1200gf", "cmex10.300gf", "cmex10.600gf",  "cminch.300gf",
                                     "cminch.600gf",  "cmr10.2400gf", "cmsy10.1200gf", "cmsy10.600gf"};
    EXPECT_EQ(large_fonts(), want);
    for (const std::string& n : large_fonts()) EXPECT_TRUE(fs::exists(fs::path(FONTS_DIR) / "large" / n)) << n;
}

// The README's example is the font tested here as cmr10.300gf.
TEST(fonts_folder, ExampleIsTheTestedFont) {
    std::vector<uint8_t> x, y;
    ASSERT_TRUE(read_file((fs::path(EXAMPLES_DIR) / "cmr10.300gf").string(), x));
    ASSERT_TRUE(read_file((fs::path(FONTS_DIR) / "cmr10.300gf").string(), y));
    EXPECT_FALSE(x.empty());
    EXPECT_TRUE(x == y) << "examples/cmr10.300gf differs from tests/fonts/cmr10.300gf: run make_fonts.sh";
}

// Every GF file in the folder is tested one way or the other, so that a font
// the script gains is not silently left out.
TEST(fonts_folder, EveryFontHasAListingOrAnExpectedFailure) {
    std::set<std::string> listed, broken;
    for (const std::string& n : listed_fonts()) listed.insert(n);
    for (const broken_font& f : broken_fonts) broken.insert(f.file);
    int fonts = 0;
    for (const auto& e : fs::directory_iterator(FONTS_DIR)) {
        std::string n = e.path().filename().string();
        // FONT.DPIgf
        std::size_t dot = n.rfind('.');
        if (dot == std::string::npos || dot == 0 || !n.ends_with("gf") || n.size() - dot < 4 ||
            !std::all_of(n.begin() + static_cast<std::ptrdiff_t>(dot) + 1, n.end() - 2,
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        ++fonts;
        EXPECT_TRUE(listed.count(n) != broken.count(n)) << n << " needs a listing or an entry among the broken fonts";
    }
    for (const std::string& n : listed)
        EXPECT_TRUE(fs::exists(fs::path(FONTS_DIR) / n)) << "listing without font: " << n;
    for (const std::string& n : broken) EXPECT_TRUE(fs::exists(fs::path(FONTS_DIR) / n)) << "missing font: " << n;
    EXPECT_GE(fonts, 8);
}

}  // namespace
