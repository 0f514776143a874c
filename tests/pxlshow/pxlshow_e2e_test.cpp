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
// Then on two resolutions of one font, and on copies changed in known ways:
// the list of many files, the comparison, and a sheet never written over a
// font; and on files larger than memory would hold whole, and on what is
// not a regular file.
// The converter and pxlshow are run the way a user runs them, in a private
// directory of the test's own with short relative names.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gftype_listing.h"
#include "pxl/layout.h"
#include "pxl_reader.h"
#include "run_program.h"
#include "temp_dir.h"

#if !defined(QUILLMARK_EXE) || !defined(PXLSHOW_EXE) || !defined(FONTS_DIR)
#error "QUILLMARK_EXE, PXLSHOW_EXE and FONTS_DIR must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using pixel_set = std::set<std::pair<int, int>>;  // (m, n) of the black pixels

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

// A directory entry, as the converted file's bytes and pxlshow's listing
// give it.
struct entry {
    unsigned width = 0, height = 0;
    int x_offset = 0, y_offset = 0;
    unsigned long raster_ptr = 0;
    long tfm_width = 0;
    bool operator==(const entry&) const = default;
};

// The entries of the characters present, decoded straight from the file.
std::map<int, entry> entries_of(const pxl_reader& file) {
    std::map<int, entry> out;
    for (int code = 0; code < pxl::dir_entries; ++code) {
        const pxl_entry e = file.entry(code);
        if (e.raster_ptr == 0) continue;
        out[code] = entry{static_cast<unsigned>(e.width),
                          static_cast<unsigned>(e.height),
                          e.x_offset,
                          e.y_offset,
                          static_cast<unsigned long>(static_cast<uint32_t>(e.raster_ptr)),
                          e.tfm_width};
    }
    return out;
}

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
        } else if (std::sscanf(s, "%d %u %u %d %d %lu %ld (%lf, %lf pt)", &code, &e.width, &e.height, &e.x_offset,
                               &e.y_offset, &e.raster_ptr, &e.tfm_width, &fraction, &pt) == 9) {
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

std::vector<std::string> listed_fonts() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(FONTS_DIR, ec))
        if (f.path().extension() == ".gftype") names.push_back(f.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class converted_font : public ::testing::TestWithParam<std::string> {};

TEST_P(converted_font, PxlshowAgreesWithTheFileAndWithGftype) {
    const fs::path gf = fs::path(FONTS_DIR) / GetParam();
    const font_listing expected = read_gftype_listing(fs::path(FONTS_DIR) / (GetParam() + ".gftype"));
    ASSERT_FALSE(expected.tfm_widths.empty()) << "no character locators in the listing";
    // Every code's pixels, from the listed commands rather than gftype's
    // pictures: each picture is drawn over what the character before it
    // left, so a small character after a larger one shows stray pixels.
    std::map<int, pixel_set> expected_black;
    for (const listed_char& ch : expected.chars) expected_black[ch.code].insert(ch.black.begin(), ch.black.end());

    const temp_dir dir;
    fs::copy_file(gf, dir.file("in.gf"));
    program_options together;
    together.err_to_out = true;
    const program_result converted = run_program({QUILLMARK_EXE, "in.gf", "out.pxl"}, dir.path(), together);
    ASSERT_EQ(converted.status, 0) << converted.out;
    const program_result shown = run_program({PXLSHOW_EXE, "out.pxl"}, dir.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");

    const pxl_reader file(dir.read("out.pxl"));
    ASSERT_GE(file.size(), int64_t{4 * 518});
    const listing l = read_listing(shown.out);

    EXPECT_EQ(l.file_bytes, file.size());
    EXPECT_EQ(l.dir_ptr, file.dir_ptr());
    EXPECT_EQ(l.check_sum, file.check_sum());
    EXPECT_EQ(l.mag, file.mag());
    EXPECT_EQ(l.design_size, file.design_size());
    EXPECT_EQ(l.check_sum, expected.check_sum.value());
    EXPECT_EQ(l.design_size, expected.design_size.value());
    EXPECT_NEAR(l.design_pt, l.design_size / 1048576.0, 0.5e-5);

    EXPECT_EQ(l.chars, entries_of(file));
    std::set<int> listed, located;
    for (const auto& [code, e] : l.chars) listed.insert(code);
    for (const auto& [code, w] : expected.tfm_widths) located.insert(code);
    EXPECT_EQ(listed, located);
    for (const auto& [code, e] : l.chars) {
        if (expected.tfm_widths.count(code) == 0) continue;
        EXPECT_EQ(e.tfm_width, expected.tfm_widths.at(code)) << "character " << code;
        const auto [fraction, pt] = l.tfm_fraction_and_pt.at(code);
        EXPECT_NEAR(fraction, e.tfm_width / 1048576.0, 0.5e-5) << "character " << code;
        EXPECT_NEAR(pt, fraction * l.design_pt, 1e-4) << "character " << code;
    }

    const program_result glyphs = run_program({PXLSHOW_EXE, "--glyphs", "out.pxl"}, dir.path());
    ASSERT_EQ(glyphs.status, 0) << glyphs.err;
    const std::map<int, drawn_glyph> drawn = read_glyphs(glyphs.out);
    EXPECT_EQ(drawn.size(), expected_black.size());
    for (const auto& [code, pixels] : expected_black) {
        SCOPED_TRACE("character " + std::to_string(code));
        ASSERT_EQ(drawn.count(code), 1u);
        const drawn_glyph& g = drawn.at(code);
        ASSERT_TRUE(g.marked);
        EXPECT_EQ(g.reference, pixels.count({0, 0}) ? '@' : '+');
        EXPECT_EQ(g.black, pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(fonts, converted_font, ::testing::ValuesIn(listed_fonts()), [](const auto& test) {
    std::string name = test.param;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(converted_font);

// Two resolutions of cmr10, converted in the test's own directory.
class two_resolutions : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* res : {"118", "300"}) {
            fs::copy_file(fs::path(FONTS_DIR) / ("cmr10." + std::string(res) + "gf"), dir.file("cmr10.gf"),
                          fs::copy_options::overwrite_existing);
            program_options together;
            together.err_to_out = true;
            const program_result r =
                run_program({QUILLMARK_EXE, "cmr10.gf", "r" + std::string(res) + ".pxl"}, dir.path(), together);
            ASSERT_EQ(r.status, 0) << r.out;
            // The converter's report, kept as a file that is not a font.
            write("convert.log", std::vector<uint8_t>(r.out.begin(), r.out.end()));
        }
    }

    // Runs pxlshow in the directory, under a limit on its address space
    // when one is given; its output is in out() and err().
    int pxlshow(std::vector<std::string> args, const std::string& memory_kb = "") {
        args.insert(args.begin(), PXLSHOW_EXE);
        if (!memory_kb.empty()) {
            // The limit is set in a shell that then becomes pxlshow.
            args.insert(args.begin(), {"/bin/sh", "-c", "ulimit -v " + memory_kb + " && exec \"$0\" \"$@\""});
        }
        ran = run_program(args, dir.path());
        return ran.status;
    }
    const std::string& out() const { return ran.out; }
    const std::string& err() const { return ran.err; }

    void write(const std::string& name, std::vector<uint8_t> bytes) const { dir.write(name, bytes); }
    static void put32(std::vector<uint8_t>& b, int64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }

    temp_dir dir;
    program_result ran;
};

// A check sum in the two forms pxlshow shows: signed decimal and the word in
// hexadecimal.
std::string both_forms(int32_t check_sum) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld (0x%08lX)", static_cast<long>(check_sum),
                  static_cast<unsigned long>(static_cast<uint32_t>(check_sum)));
    return text;
}

std::string summary_of(const std::string& name, const pxl_reader& f) {
    int present = 0;
    for (int code = 0; code < pxl::dir_entries; ++code) present += f.entry(code).raster_ptr != 0 ? 1 : 0;
    char line[256];
    std::snprintf(line, sizeof line, "%s: sound, %d characters, design size %.5f pt, magnification %ld, check sum %s\n",
                  name.c_str(), present, f.design_size() / 1048576.0, static_cast<long>(f.mag()),
                  both_forms(static_cast<int32_t>(f.check_sum())).c_str());
    return line;
}

TEST_F(two_resolutions, ManyFilesEachUnderItsName) {
    const pxl_reader low(dir.read("r118.pxl")), high(dir.read("r300.pxl"));
    std::vector<uint8_t> cut = high.bytes();
    cut.resize(cut.size() - 4);
    write("cut.pxl", cut);

    EXPECT_EQ(pxlshow({"r118.pxl", "r300.pxl"}), 0) << err();
    EXPECT_EQ(out(), summary_of("r118.pxl", low) + summary_of("r300.pxl", high));
    EXPECT_EQ(err(), "");

    EXPECT_EQ(pxlshow({"r118.pxl", "cut.pxl", "r300.pxl"}), 1);
    EXPECT_EQ(out(), summary_of("r118.pxl", low) + "cut.pxl: broken (2 problems), no trailer and directory found\n" +
                         summary_of("r300.pxl", high));
    EXPECT_NE(err().find("pxlshow: cut.pxl: not a sound PXL file (2 problems)\n"), std::string::npos) << err();

    // In full, each file as it is listed alone.
    EXPECT_EQ(pxlshow({"r118.pxl"}), 0);
    const std::string alone = out();
    EXPECT_EQ(pxlshow({"--long", "r118.pxl", "r118.pxl"}), 0);
    EXPECT_EQ(out(), alone + "\n" + alone);

    // A name that begins with '-' comes after "--".
    fs::copy_file(dir.file("r118.pxl"), dir.file("-r118.pxl"));
    EXPECT_EQ(pxlshow({"-r118.pxl"}), 2);
    EXPECT_NE(err().find("pxlshow: unknown option -r118.pxl\n"), std::string::npos) << err();
    EXPECT_EQ(pxlshow({"--short", "--", "-r118.pxl"}), 0) << err();
    EXPECT_EQ(out(), summary_of("-r118.pxl", low));
}

TEST_F(two_resolutions, CompareTwoResolutions) {
    const pxl_reader low(dir.read("r118.pxl")), high(dir.read("r300.pxl"));
    ASSERT_EQ(low.check_sum(), high.check_sum());
    ASSERT_NE(low.mag(), high.mag());
    EXPECT_EQ(pxlshow({"--compare", "r118.pxl", "r300.pxl"}), 1) << err();
    EXPECT_EQ(err(), "");
    const std::vector<std::string> lines = lines_of(out());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "magnification " + std::to_string(low.mag()) + " / " + std::to_string(high.mag()));
    // The same characters at two sizes: every one differs, none is in one only.
    const std::map<int, entry> chars = entries_of(low);
    const int characters = static_cast<int>(chars.size());
    ASSERT_EQ(lines.size(), chars.size() + 2);
    size_t at = 1;
    for (const auto& [code, e] : chars) {
        const std::string& line = lines[at++];
        EXPECT_EQ(line.find("character " + std::to_string(code)), 0u) << line;
        EXPECT_NE(line.find("width " + std::to_string(e.width) + " / " + std::to_string(high.entry(code).width)),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(" pixels differ"), std::string::npos) << line;
    }
    EXPECT_EQ(lines.back(), "r118.pxl and r300.pxl differ: 1 of 3 trailer fields, " + std::to_string(characters) +
                                " of " + std::to_string(characters) + " characters");

    EXPECT_EQ(pxlshow({"--compare", "r300.pxl", "r300.pxl"}), 0);
    EXPECT_EQ(out(), "r300.pxl and r300.pxl are the same: the trailer and all " + std::to_string(characters) +
                         " characters\n");
}

// A copy changed in four known ways is reported with exactly those four.
TEST_F(two_resolutions, CompareFindsEachKnownChange) {
    const pxl_reader font(dir.read("r300.pxl"));
    std::vector<uint8_t> b = font.bytes();
    const int64_t dir_at = 4 * int64_t{font.dir_ptr()};
    put32(b, b.size() - 20, static_cast<uint32_t>(font.check_sum()) ^ 1);
    const pxl_entry a = font.entry('a');
    put32(b, 4 * int64_t{a.raster_ptr}, font.u32(4 * int64_t{a.raster_ptr}) ^ 0x80000000u);  // its top left pixel
    put32(b, dir_at + 16 * 'b' + pxl::entry_tfm_width, static_cast<uint32_t>(font.entry('b').tfm_width + 1));
    put32(b, dir_at + 16 * 'c' + pxl::entry_raster_ptr, 0);
    write("changed.pxl", b);
    const int characters = static_cast<int>(entries_of(font).size());

    EXPECT_EQ(pxlshow({"--compare", "r300.pxl", "changed.pxl"}), 1) << err();
    EXPECT_EQ(out(), "check sum " + both_forms(static_cast<int32_t>(font.check_sum())) + " / " +
                         both_forms(static_cast<int32_t>(font.check_sum() ^ 1)) +
                         "\ncharacter 97 'a': 1 pixel differs\n"
                         "character 98 'b': tfm width " +
                         std::to_string(font.entry('b').tfm_width) + " / " +
                         std::to_string(font.entry('b').tfm_width + 1) +
                         "\ncharacter 99 'c': only in r300.pxl\n"
                         "r300.pxl and changed.pxl differ: 1 of 3 trailer fields, 3 of " +
                         std::to_string(characters) + " characters\n");

    // Drawn side by side: the one pixel is marked in the difference, and
    // 'b', whose pixels are the same, is not drawn.
    EXPECT_EQ(pxlshow({"--compare", "--glyphs", "r300.pxl", "changed.pxl"}), 1) << err();
    const std::string drawn = out();
    const size_t from = drawn.find("character 97 'a'"), to = drawn.find("character 98 'b'");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string picture = drawn.substr(from, to - from);
    // The legend names '1' and '2' once each; the drawing has one of them.
    const size_t rows_from = picture.find(")\n");
    ASSERT_NE(rows_from, std::string::npos);
    const std::string rows_drawn = picture.substr(rows_from);
    EXPECT_EQ(
        std::count(rows_drawn.begin(), rows_drawn.end(), '1') + std::count(rows_drawn.begin(), rows_drawn.end(), '2'),
        1)
        << picture;
    EXPECT_EQ(drawn.find("'b'", to + 16), std::string::npos);
    EXPECT_NE(drawn.find("character 99 'c': only in r300.pxl\n"), std::string::npos);

    // A broken file is no comparison.
    EXPECT_EQ(pxlshow({"--compare", "r300.pxl", "convert.log"}), 2);
    EXPECT_EQ(out(), "");
}

// --png never writes over a font: the font itself, or another.
TEST_F(two_resolutions, SheetNeverOverAFont) {
    const std::vector<uint8_t> low = dir.read("r118.pxl"), high = dir.read("r300.pxl");
    EXPECT_EQ(pxlshow({"--png", "r300.pxl", "r300.pxl"}), 2);
    EXPECT_NE(
        err().find("pxlshow: the sheet r300.pxl is the font r300.pxl; pxlshow never writes a sheet over a font\n"),
        std::string::npos)
        << err();
    EXPECT_EQ(pxlshow({"--png", "./r300.pxl", "r300.pxl"}), 2);
    EXPECT_EQ(pxlshow({"--png", "r118.pxl", "r300.pxl"}), 2);
    EXPECT_NE(err().find("the sheet r118.pxl is a font file"), std::string::npos) << err();
    EXPECT_EQ(pxlshow({"--png", "cmr10.gf", "r300.pxl"}), 2);
    EXPECT_EQ(dir.read("r118.pxl"), low);
    EXPECT_EQ(dir.read("r300.pxl"), high);
    EXPECT_EQ(pxlshow({"--png", "sheet.png", "r300.pxl"}), 0) << err();
}

// A file is read by what its structure needs, never whole: a sparse file of
// 3 GB, larger than the memory the program is given, is checked, listed
// and compared; a directory pointer that claims such a file is found wrong
// from the end alone.  What is not a regular file is refused at once.
TEST_F(two_resolutions, MemoryStaysBoundedWhateverTheFileSize) {
    constexpr int64_t dir_ptr = (int64_t{3} << 30) / 4 - 517;
    const int fd = ::open(dir.file("big.pxl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const auto put = [&](int64_t at, uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        return pwrite(fd, b, 4, static_cast<off_t>(at)) == 4;
    };
    // One character 65535 pixels wide and 4096 rows high over the zeros of
    // the raster area: a 32 MB raster in a 3 GB file.
    const int64_t entry = 4 * dir_ptr + 16 * 65;
    ASSERT_TRUE(put(0, 1001) && put(entry, 0xffff1000u) && put(entry + 8, 1) && put(entry + 12, 1 << 20));
    const int64_t trailer = 4 * (dir_ptr + 512);
    ASSERT_TRUE(put(trailer + 4, 1000) && put(trailer + 8, 10 << 20) &&
                put(trailer + 12, static_cast<uint32_t>(dir_ptr)) && put(trailer + 16, 1001));
    ASSERT_EQ(close(fd), 0);
    ASSERT_EQ(fs::file_size(dir.file("big.pxl")), uintmax_t{3} << 30);
    ASSERT_EQ(truncate(dir.file("huge.pxl").c_str(), 0), -1);  // not there yet
    fs::copy_file(dir.file("r118.pxl"), dir.file("huge.pxl"));
    ASSERT_EQ(truncate(dir.file("huge.pxl").c_str(), off_t{3} << 30), 0);  // the font, then 3 GB of zeros
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.pxl").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.pxl").c_str(), 0600), 0);

    // A limit far below the file's size, with room for the program itself.
    const std::string limit = PXLSHOW_SANITIZED ? "" : "262144";
    EXPECT_EQ(pxlshow({"big.pxl"}, limit), 0) << err();
    EXPECT_NE(out().find("big.pxl: 3221225472 bytes, directory at word 805305851\n"), std::string::npos) << out();
    EXPECT_NE(out().find("\n  65 65535   4096      0      0          1"), std::string::npos) << out();
    EXPECT_EQ(pxlshow({"--compare", "big.pxl", "big.pxl"}, limit), 0) << err();
    EXPECT_EQ(out(), "big.pxl and big.pxl are the same: the trailer and all 1 characters\n");

    EXPECT_EQ(pxlshow({"huge.pxl"}, limit), 1);
    EXPECT_NE(err().find("pxlshow: huge.pxl: byte 3221225464: the directory pointer "), std::string::npos) << err();

    EXPECT_EQ(pxlshow({"zero.pxl", "fifo.pxl"}, limit), 1);
    EXPECT_EQ(out(), "zero.pxl: cannot be read\nfifo.pxl: cannot be read\n");
    EXPECT_EQ(err(),
              "pxlshow: zero.pxl is a character device, not a regular file; pxlshow reads only regular files\n"
              "pxlshow: fifo.pxl is a pipe, not a regular file; pxlshow reads only regular files\n");
    EXPECT_EQ(pxlshow({"--compare", "r118.pxl", "zero.pxl"}, limit), 2);
}

}  // namespace
