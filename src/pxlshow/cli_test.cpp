#include "pxlshow/cli.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pxl/layout.h"
#include "pxlshow/test_support.h"

namespace pxlshow {
namespace {

using testing::pxl_builder;

struct outcome {
    int status;
    std::string out, err;
};

outcome run_with(std::vector<std::string> args) {
    args.insert(args.begin(), "pxlshow");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_size = 0, err_size = 0;
    std::FILE* out = open_memstream(&out_buf, &out_size);
    std::FILE* err = open_memstream(&err_buf, &err_size);
    outcome o;
    o.status = run(static_cast<int>(args.size()), argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    o.out.assign(out_buf, out_size);
    o.err.assign(err_buf, err_size);
    std::free(out_buf);
    std::free(err_buf);
    return o;
}

std::string write_temp(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

testing::built_pxl small_font() {
    return pxl_builder().add(65, 0, 1, 0x80000, {"#.#", ".#."}).add(66, 0, 0, 0, {"#"}).build();
}

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const usage_case& c, std::ostream* os) { *os << c.name; }

class UsageError : public ::testing::TestWithParam<usage_case> {};

TEST_P(UsageError, ExitsTwoWithUsage) {
    const outcome o = run_with(GetParam().args);
    EXPECT_EQ(o.status, exit_usage);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find(GetParam().says), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Usage: pxlshow FONT.pxl"), std::string::npos) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Each, UsageError,
    ::testing::ValuesIn(std::vector<usage_case>{
        {"no_arguments", {}, "no font file given"},
        {"unknown_option", {"--frobnicate", "x.pxl"}, "unknown option --frobnicate"},
        {"two_fonts", {"a.pxl", "b.pxl"}, "too many arguments after a.pxl"},
        {"glyphs_without_font", {"--glyphs"}, "--glyphs needs a font file"},
        {"glyphs_code_too_large", {"--glyphs", "f.pxl", "128"}, "not a character code 0..127: 128"},
        {"glyphs_code_not_a_number", {"--glyphs", "f.pxl", "A"}, "not a character code 0..127: A"},
        {"glyphs_code_negative", {"--glyphs", "f.pxl", "-1"}, "not a character code"},
        {"glyphs_code_empty", {"--glyphs", "f.pxl", ""}, "not a character code"},
        {"png_without_font", {"--png", "s.png"}, "--png needs a sheet file and a font file"},
        {"png_extra", {"--png", "s.png", "f.pxl", "g.pxl"}, "--png needs"},
        {"help_with_argument", {"--help", "x"}, "--help takes no arguments"},
        {"version_with_argument", {"--version", "x"}, "--version takes no arguments"},
    }),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Cli, VersionAndHelp) {
    const outcome v = run_with({"--version"});
    EXPECT_EQ(v.status, exit_sound);
    EXPECT_EQ(v.out, "pxlshow 2.1\n");
    const outcome h = run_with({"--help"});
    EXPECT_EQ(h.status, exit_sound);
    EXPECT_NE(h.out.find("--glyphs FONT.pxl [CODE...]"), std::string::npos);
    EXPECT_NE(h.out.find("--png SHEET.png FONT.pxl"), std::string::npos);
    EXPECT_TRUE(h.err.empty());
}

TEST(Cli, SoundFileIsListedWithStatusZero) {
    const std::string path = write_temp("cli_sound.pxl", small_font().bytes);
    const outcome o = run_with({path});
    EXPECT_EQ(o.status, exit_sound);
    EXPECT_TRUE(o.err.empty()) << o.err;
    EXPECT_NE(o.out.find("characters     2\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n  65     3      2      0      1          1      524288"), std::string::npos)
        << o.out;
}

TEST(Cli, BrokenFileSaysWhatAndWhere) {
    testing::built_pxl b = small_font();
    b.put32(b.entry(66) + pxl::entry_raster_ptr, 50);
    const std::string path = write_temp("cli_broken.pxl", b.bytes);
    const outcome o = run_with({path});
    EXPECT_EQ(o.status, exit_broken);
    // The listing still comes out, so the user sees the bad entry.
    EXPECT_NE(o.out.find("\n  66"), std::string::npos);
    const std::string where = "pxlshow: " + path + ": byte " +
                              std::to_string(b.entry(66) + pxl::entry_raster_ptr) +
                              ": character 66: raster pointer 50 is outside the raster area";
    EXPECT_NE(o.err.find(where), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("not a sound PXL file (1 problem)\n"), std::string::npos) << o.err;
}

TEST(Cli, BrokenFrameHasNoListing) {
    const std::string path = write_temp("cli_short.pxl", {1, 2, 3, 4});
    const outcome o = run_with({path});
    EXPECT_EQ(o.status, exit_broken);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find(": byte 4: the file ends after 4 bytes"), std::string::npos) << o.err;
}

TEST(Cli, MissingFile) {
    const outcome o = run_with({"/nonexistent-dir/font.pxl"});
    EXPECT_EQ(o.status, exit_broken);
    EXPECT_NE(o.err.find("cannot open /nonexistent-dir/font.pxl"), std::string::npos) << o.err;
}

TEST(Cli, DirectoryIsUnreadable) {
    const outcome o = run_with({::testing::TempDir()});
    EXPECT_EQ(o.status, exit_broken);
    EXPECT_NE(o.err.find("cannot read " + ::testing::TempDir() + ": "), std::string::npos) << o.err;
}

TEST(Cli, GlyphsAllOrChosen) {
    const std::string path = write_temp("cli_glyphs.pxl", small_font().bytes);
    const outcome all = run_with({"--glyphs", path});
    EXPECT_EQ(all.status, exit_sound);
    EXPECT_EQ(all.out,
              "character 65 'A': width 3, height 2, x offset 0, y offset 1, tfm width 524288\n"
              "  #.#\n"
              "> +#.\n"
              "  ^\n"
              "\n"
              "character 66 'B': width 1, height 1, x offset 0, y offset 0, tfm width 0\n"
              "> @\n"
              "  ^\n"
              "\n");
    // Chosen codes come in the order given; an absent one is an error.
    const outcome chosen = run_with({"--glyphs", path, "66", "7", "065"});
    EXPECT_EQ(chosen.status, exit_broken);
    EXPECT_EQ(chosen.out.find("character 66"), 0u);
    EXPECT_NE(chosen.out.find("character 65"), std::string::npos);
    EXPECT_NE(chosen.err.find("character 7 is not in the font"), std::string::npos) << chosen.err;
}

TEST(Cli, GlyphsAndPngRefuseBrokenFiles) {
    testing::built_pxl b = small_font();
    b.put32(0, 0);
    const std::string path = write_temp("cli_bad_id.pxl", b.bytes);
    const std::string sheet = ::testing::TempDir() + "cli_bad.png";
    std::remove(sheet.c_str());
    for (const auto& args : {std::vector<std::string>{"--glyphs", path},
                             std::vector<std::string>{"--png", sheet, path}}) {
        const outcome o = run_with(args);
        EXPECT_EQ(o.status, exit_broken);
        EXPECT_TRUE(o.out.empty());
        EXPECT_NE(o.err.find("byte 0: the identification word is 0"), std::string::npos) << o.err;
    }
    EXPECT_EQ(std::fopen(sheet.c_str(), "rb"), nullptr);
}

TEST(Cli, PngWritesASheet) {
    const std::string path = write_temp("cli_png.pxl", small_font().bytes);
    const std::string sheet = ::testing::TempDir() + "cli_sheet.png";
    const outcome o = run_with({"--png", sheet, path});
    EXPECT_EQ(o.status, exit_sound) << o.err;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, sheet.c_str()), 0);
    EXPECT_GT(png.width, 0u);
    png_image_free(&png);
    std::remove(sheet.c_str());

    const outcome bad = run_with({"--png", "/nonexistent-dir/s.png", path});
    EXPECT_EQ(bad.status, exit_broken);
    EXPECT_NE(bad.err.find("pxlshow: /nonexistent-dir/s.png: "), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace pxlshow
