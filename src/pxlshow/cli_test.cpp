/*
 * Drives the pxlshow command line from end to end: run_with hands a list of arguments to run and
 * the tests check the exit status and the text left on each of the two streams. Fonts are built in
 * memory, written to the fixture's directory and passed by path; the broken ones are sound fonts
 * with a word overwritten, or a few raw bytes. Much of the output is compared whole, so a change
 * of wording or spacing in the program has to be made here too. Command lines that are refused
 * outright come from a table and need no files.
 */
#include "pxlshow/cli.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"
#include "pxl/layout.h"
#include "pxl_builder.h"
#include "temp_dir.h"

namespace pxlshow {
namespace {

using testing::pxl_builder;

// The name given here stands for argv[0], so `args` holds only what a user types after the
// command.
outcome run_with(std::vector<std::string> args) { return run_command(run, "pxlshow", std::move(args)); }

// Each test's files live in a private directory of its own, removed when
// the test ends, however it ends.
class cli : public ::testing::Test {
protected:
    // Returns the full path, because the tests both pass it as an argument and look for it in the
    // messages.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        dir.write(name, bytes);
        return dir.file(name);
    }
    temp_dir dir;
};

// The arguments of add are code, x offset, y offset, tfm width and the rows. 'A' is 3 by 2 with
// its reference pixel in the lower row (y offset 1) and tfm width 0x80000 = 524288; 'B' is a
// single black pixel. The listings, drawings and comparisons below spell these values out, so
// changing the font changes them all.
testing::built_pxl small_font() {
    return pxl_builder().add(65, 0, 1, 0x80000, {"#.#", ".#."}).add(66, 0, 0, 0, {"#"}).build();
}

// One refused command line. `name` becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores; `says` is a piece of the expected message, not all of it.
struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// usage_case; without it a failing case would be shown as raw bytes.
void PrintTo(const usage_case& c, std::ostream* os) { *os << c.name; }

class usage_error : public ::testing::TestWithParam<usage_case> {};

// The specific complaint and the usage text both go to standard error, and standard output stays
// empty, so a script reading the output never takes a usage message for a result.
TEST_P(usage_error, ExitsTwoWithUsage) {
    const outcome o = run_with(GetParam().args);
    EXPECT_EQ(o.status, exit_usage);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find(GetParam().says), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Usage: pxlshow [--long | --short] FONT.pxl...\n"), std::string::npos) << o.err;
}

// The files named here don't exist: the complaint has to come from the arguments alone, before a
// font is opened. After --glyphs and its font, "-1" must be refused as a character code and not as
// an unknown option, and 128 is the first number past the range.
INSTANTIATE_TEST_SUITE_P(
    Each, usage_error,
    ::testing::ValuesIn(std::vector<usage_case>{
        {"no_arguments", {}, "no font file given"},
        {"unknown_option", {"--frobnicate", "x.pxl"}, "unknown option --frobnicate"},
        {"compare_one_font", {"--compare", "a.pxl"}, "--compare needs two font files"},
        {"compare_three_fonts", {"--compare", "a.pxl", "b.pxl", "c.pxl"}, "--compare needs two"},
        {"png_and_compare", {"--png", "s.png", "--compare", "a.pxl", "b.pxl"}, "--png goes with"},
        {"long_with_glyphs", {"--long", "--glyphs", "a.pxl"}, "--long and --short are for a list"},
        {"long_and_short", {"--long", "--short", "a.pxl"}, "exclude each other"},
        {"list_without_font", {"--long"}, "no font file given"},
        {"png_without_sheet", {"--png"}, "--png needs a sheet file and a font file"},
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

TEST_F(cli, VersionAndHelp) {
    const outcome v = run_with({"--version"});
    EXPECT_EQ(v.status, exit_sound);
    // The number is written out here, while the manual page test uses the constant, so a new
    // release has to change this line by hand.
    EXPECT_EQ(v.out, "pxlshow 2.1\n");
    const outcome h = run_with({"--help"});
    EXPECT_EQ(h.status, exit_sound);
    EXPECT_NE(h.out.find("--glyphs FONT.pxl [CODE...]"), std::string::npos);
    EXPECT_NE(h.out.find("--png SHEET.png FONT.pxl"), std::string::npos);
    EXPECT_NE(h.out.find("--compare [--glyphs] A.pxl B.pxl"), std::string::npos);
    EXPECT_TRUE(h.err.empty());
    // Every option the command line takes has its line in the help.
    for (const char* option : {"  --long ", "  --short ", "  --glyphs ", "  --png ", "  --compare ", "  -- ",
                               "  -h, --help ", "  --version "}) {
        // The blanks around each option are part of the match: "  -- " can't be satisfied by the
        // line of --long or of another option that starts with two dashes.
        EXPECT_NE(h.out.find(option), std::string::npos) << option;
    }
}

// The manual page's footer names the program and the version it prints.
TEST_F(cli, ManualPageFooterIsTheVersion) {
    // Only the first line is read, so the .TH request must be the very first line of the page,
    // before any comment.
    std::FILE* man = std::fopen(PXLSHOW_MAN_PAGE, "r");
    ASSERT_NE(man, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, man), nullptr);
    std::fclose(man);
    const std::string th = line;
    // Position 0 means that the line starts with this heading; the version is looked for
    // separately, between its own quotes, so that 2.1 doesn't match inside a longer number.
    EXPECT_EQ(th.find(".TH PXLSHOW 1 \"December 2026\" "), 0u) << th;
    EXPECT_NE(th.find(" \"pxlshow " + std::string(version) + "\" "), std::string::npos) << th;
    EXPECT_EQ(run_with({"--version"}).out, "pxlshow " + std::string(version) + "\n");
}

TEST_F(cli, SoundFileIsListedWithStatusZero) {
    const std::string path = write("sound.pxl", small_font().bytes);
    const outcome o = run_with({path});
    EXPECT_EQ(o.status, exit_sound);
    EXPECT_TRUE(o.err.empty()) << o.err;
    EXPECT_NE(o.out.find("characters     2\n"), std::string::npos) << o.out;
    // The columns are code, width, height, x offset, y offset, raster pointer and tfm width. The
    // raster pointer counts words and is 1 because word 0 holds the identification.
    EXPECT_NE(o.out.find("\n  65     3      2      0      1          1      524288"), std::string::npos) << o.out;
}

TEST_F(cli, BrokenFileSaysWhatAndWhere) {
    testing::built_pxl b = small_font();
    // The rasters of this font take words 1 to 3, two rows of 'A' and one of 'B', so 50 points
    // past them into the directory. The rest of the file stays sound, which is why exactly one
    // problem is reported.
    b.put32(b.entry(66) + pxl::entry_raster_ptr, 50);
    const std::string path = write("broken.pxl", b.bytes);
    const outcome o = run_with({path});
    EXPECT_EQ(o.status, exit_broken);
    // The listing still comes out, so the user sees the bad entry.
    EXPECT_NE(o.out.find("\n  66"), std::string::npos);
    // The byte in the message is that of the overwritten field itself, the same offset that was
    // passed to put32, and not the start of the character's entry.
    const std::string where = "pxlshow: " + path + ": byte " + std::to_string(b.entry(66) + pxl::entry_raster_ptr) +
                              ": character 66: raster pointer 50 is outside the raster area";
    EXPECT_NE(o.err.find(where), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("not a sound PXL file (1 problem)\n"), std::string::npos) << o.err;
}

TEST_F(cli, BrokenFrameHasNoListing) {
    const std::string path = write("short.pxl", {1, 2, 3, 4});
    const outcome o = run_with({path});
    EXPECT_EQ(o.status, exit_broken);
    // Unlike a font with one bad entry, a file this short has no trailer to lead to a directory,
    // so there is nothing to list.
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find(": byte 4: the file ends after 4 bytes"), std::string::npos) << o.err;
}

// A GF or PK font given by mistake is named for what it is, by its first
// two bytes (pre, then the format's identification byte), whatever its
// length, in every form that reads a font; the status is a broken file's.
// So are a virtual font and a DVI file, by theirs, and a TFM file, whose
// first twelve lengths add up to the file's length.
TEST_F(cli, GfOrPkFileSaysWhichItIs) {
    // A GF file as METAFONT begins it, padded as GF files are to whole words
    // and longer than an empty PXL font, so that only its first bytes tell.
    std::vector<unsigned char> gf = {247, 131, 9};
    for (char ch : std::string(" METAFONT")) gf.push_back(static_cast<unsigned char>(ch));
    // An empty PXL font is 1 + 512 + 5 = 518 words, or 2072 bytes. At 2400 bytes this file can't
    // be told from a font by being too short, and being whole words its length isn't odd either.
    gf.resize(2400, 223);
    // A PK preamble: pre, 89, no comment, design size, check sum, hppp, vppp.
    const std::vector<unsigned char> pk = {247, 89, 0, 0, 160, 0, 0, 75, 241, 78, 121, 0, 4, 38, 57, 0, 4, 38, 57};
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* format;
    } cases[] = {
        {"cmr10.300gf", gf, "GF"},
        {"cmr10.300pk", pk, "PK"},
        {"two.gf", {247, 131}, "GF"},
        {"cmr10.vf", {247, 202, 0, 0, 0, 0, 0, 0, 160, 0, 0, 248, 248, 248}, "VF"},
        {"story.dvi", {247, 2, 1, 131, 146, 192, 28, 59, 0, 0, 0, 0, 3, 232, 0}, "DVI"},
        // lf = 8 words: 6, a header of lh = 2 words, no characters (ec = bc - 1).
        {"empty.tfm",
         {0, 8, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "TFM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        // One text serves every form of the command, and it has to be all that is written to
        // standard error: the structure check must not add its own problems after it.
        const std::string says = "pxlshow: " + path + " is a " + c.format + " file, not a PXL file\n";
        // The three forms that give no summary line: the full listing, the drawing and the sheet.
        // Each must stop before it writes to standard output.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{path}, {"--glyphs", path}, {"--png", dir.file("s.png"), path}}) {
            const outcome o = run_with(args);
            EXPECT_EQ(o.status, exit_broken);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, says);
        }
        // The summary form differs from the full listing in that it still prints a line for the
        // file, so that a list has no gaps.
        const outcome listed = run_with({"--short", path});
        EXPECT_EQ(listed.status, exit_broken);
        EXPECT_EQ(listed.out, path + ": broken, a " + c.format + " file, not a PXL file\n");
        EXPECT_EQ(listed.err, says);
        const std::string sound = write("sound.pxl", small_font().bytes);
        const outcome compared = run_with({"--compare", sound, path});
        // For --compare status 1 already means that the fonts differ, so a file of the wrong kind
        // has to give 2 here, though it gives 1 in the other forms.
        EXPECT_EQ(compared.status, exit_usage);
        EXPECT_EQ(compared.err, says + "pxlshow: only sound fonts are compared\n");
    }
    // Only pre and one of the two identification bytes: another byte after
    // 247 is the PXL check's to report.
    gf[1] = 130;
    const outcome other = run_with({write("other.gf", gf)});
    EXPECT_EQ(other.status, exit_broken);
    // The bytes 247, 130, 9 and 32 (the blank before METAFONT) make the big-endian word
    // 0xF7820920, which read as a signed 32-bit number is -142472928.
    EXPECT_NE(other.err.find(": byte 0: the identification word is -142472928, not 1001\n"), std::string::npos)
        << other.err;
}

TEST_F(cli, MissingFile) {
    const outcome o = run_with({"/nonexistent-dir/font.pxl"});
    // A file that can't be opened has the status of a broken one, not of a bad command line: the
    // arguments themselves were fine.
    EXPECT_EQ(o.status, exit_broken);
    EXPECT_NE(o.err.find("cannot open /nonexistent-dir/font.pxl"), std::string::npos) << o.err;
}

// Only regular files are read: a device or a pipe has no end to find the
// trailer from, and /dev/zero would never end.  A pipe without a writer
// does not make the program wait.
TEST_F(cli, WhatIsNotARegularFileIsRefused) {
    // Nobody opens this pipe for writing, so a plain blocking open for reading would hang; a
    // mistake there shows as a test that never ends, not as a failed check.
    const std::string fifo = dir.file("pipe.pxl");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link has an ordinary name inside the test directory, so the check must look at what the
    // link leads to, not at the link or at its name.
    const std::string link = dir.file("zero.pxl");
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    for (const auto& [path, kind] :
         {std::pair{dir.path(), "a directory"}, std::pair{link, "a character device"}, std::pair{fifo, "a pipe"}}) {
        const outcome o = run_with({path});
        EXPECT_EQ(o.status, exit_broken);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(o.err,
                  "pxlshow: " + path + " is " + kind + ", not a regular file; pxlshow reads only regular files\n");
    }
}

TEST_F(cli, GlyphsAllOrChosen) {
    const std::string path = write("glyphs.pxl", small_font().bytes);
    const outcome all = run_with({"--glyphs", path});
    EXPECT_EQ(all.status, exit_sound);
    // '#' is black and '.' white; on the reference pixel they become '@' and '+'. The '>' marks
    // the reference row and the '^' its column. 'A' has y offset 1, so its mark stands in the
    // second row.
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

TEST_F(cli, GlyphsAndPngRefuseBrokenFiles) {
    testing::built_pxl b = small_font();
    // Word 0 is the identification at the start of the file, so zeroing it spoils the font while
    // leaving its rasters and directory as they were.
    b.put32(0, 0);
    const std::string path = write("bad_id.pxl", b.bytes);
    const std::string sheet = dir.file("bad.png");
    for (const auto& args :
         {std::vector<std::string>{"--glyphs", path}, std::vector<std::string>{"--png", sheet, path}}) {
        const outcome o = run_with(args);
        EXPECT_EQ(o.status, exit_broken);
        EXPECT_TRUE(o.out.empty());
        EXPECT_NE(o.err.find("byte 0: the identification word is 0"), std::string::npos) << o.err;
    }
    // The font has to be checked before the sheet is opened, or a refused font would leave an
    // empty or partial file behind.
    EXPECT_FALSE(dir.exists("bad.png"));
}

TEST_F(cli, PngWritesASheet) {
    const std::string path = write("png.pxl", small_font().bytes);
    const std::string sheet = dir.file("sheet.png");
    const outcome o = run_with({"--png", sheet, path});
    EXPECT_EQ(o.status, exit_sound) << o.err;
    png_image png;
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // first call. Beginning the read parses the header, which is enough to tell that a PNG was
    // written; png_image_free then releases what the read holds.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, sheet.c_str()), 0);
    EXPECT_GT(png.width, 0u);
    png_image_free(&png);

    // A sheet that can't be written is a failure of the job, so the status is 1 although the
    // command line and the font are both good.
    const outcome bad = run_with({"--png", "/nonexistent-dir/s.png", path});
    EXPECT_EQ(bad.status, exit_broken);
    EXPECT_NE(bad.err.find("pxlshow: /nonexistent-dir/s.png: "), std::string::npos) << bad.err;
}

// Many files: one line each, in the order given, every one under its name;
// the problems on standard error; status 1 when any is not sound.
TEST_F(cli, ManyFilesOneLineEach) {
    testing::built_pxl bad_raster = small_font();
    bad_raster.put32(bad_raster.entry(66) + pxl::entry_raster_ptr, 50);
    const std::string sound = write("sound.pxl", small_font().bytes);
    // The trailer takes check sum, magnification and design size. 0xa00000 is 10 * 2^20, printed
    // as 10.00000 pt, and the check sum -7 is shown both signed and as its 32-bit pattern
    // 0xFFFFFFF9.
    const std::string empty = write("-empty.pxl", pxl_builder().trailer(-7, 1500, 0xa00000).build().bytes);
    const std::string broken = write("broken.pxl", bad_raster.bytes);
    const std::string shortened = write("short.pxl", {1, 2, 3, 4});
    const std::string missing = dir.file("missing.pxl");

    const outcome o = run_with({"--", sound, empty, broken, shortened, missing});
    EXPECT_EQ(o.status, exit_broken);
    // The files that have no contents to summarise, the short one and the missing one, still get
    // their line on standard output; the reasons are on standard error. A bad file in the middle
    // must not stop those after it.
    EXPECT_EQ(
        o.out,
        sound + ": sound, 2 characters, design size 10.00000 pt, magnification 1000, check sum 0 (0x00000000)\n" +
            empty + ": sound, 0 characters, design size 10.00000 pt, magnification 1500, check sum -7 (0xFFFFFFF9)\n" +
            broken +
            ": broken (1 problem), 2 characters, design size 10.00000 pt, magnification "
            "1000, check sum 0 (0x00000000)\n" +
            shortened + ": broken (1 problem), no trailer and directory found\n" + missing + ": cannot be read\n");
    EXPECT_NE(o.err.find("pxlshow: " + broken + ": byte "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("pxlshow: " + shortened + ": byte 4: the file ends after 4 bytes"), std::string::npos);
    EXPECT_NE(o.err.find("pxlshow: cannot open " + missing + ": No such file or directory\n"), std::string::npos);

    // The same path may be given twice, and with two files the summary form applies without any
    // option.
    const outcome all_sound = run_with({sound, sound});
    EXPECT_EQ(all_sound.status, exit_sound);
    EXPECT_TRUE(all_sound.err.empty()) << all_sound.err;
}

// One file alone is listed in full, as --long lists each file; --short
// makes it one line.
TEST_F(cli, LongAndShortForms) {
    const std::string a = write("a.pxl", small_font().bytes);
    const std::string b = write("b.pxl", pxl_builder().build().bytes);
    const std::string alone = run_with({a}).out;
    // Word 0 and the three raster words put the directory at word 4; with its 512 words and the 5
    // of the trailer the file has 521 words, which is 2084 bytes.
    EXPECT_EQ(alone.find(a + ": 2084 bytes, directory at word 4\n"), 0u) << alone;
    EXPECT_EQ(run_with({"--long", a}).out, alone);

    const outcome both = run_with({"--long", a, b});
    EXPECT_EQ(both.status, exit_sound);
    // Listings are separated by one empty line, with none before the first or after the last.
    EXPECT_EQ(both.out, alone + "\n" + run_with({b}).out);

    const outcome one_line = run_with({"--short", a});
    EXPECT_EQ(one_line.status, exit_sound);
    EXPECT_EQ(one_line.out,
              a + ": sound, 2 characters, design size 10.00000 pt, magnification 1000, check sum 0 (0x00000000)\n");
}

TEST_F(cli, CompareSameDifferentAndBroken) {
    const std::string a = write("a.pxl", small_font().bytes);
    // The same characters stored in the other order: the same font.
    const std::string a2 =
        write("a2.pxl", pxl_builder().add(66, 0, 0, 0, {"#"}).add(65, 0, 1, 0x80000, {"#.#", ".#."}).build().bytes);
    // Against small_font only the check sum differs in the trailer, as 10 << 20 is the same design
    // size. In 'A' the lower left pixel is now black, and 'B' is left out, which gives one trailer
    // field and both characters.
    const std::string b =
        write("b.pxl", pxl_builder().trailer(3, 1000, 10 << 20).add(65, 0, 1, 0x80000, {"#.#", "##."}).build().bytes);
    testing::built_pxl spoiled = small_font();
    spoiled.put32(0, 7);
    const std::string bad = write("bad.pxl", spoiled.bytes);

    const outcome same = run_with({"--compare", a, a2});
    EXPECT_EQ(same.status, exit_same);
    EXPECT_EQ(same.out, a + " and " + a2 + " are the same: the trailer and all 2 characters\n");
    EXPECT_TRUE(same.err.empty()) << same.err;

    const outcome differ = run_with({"--compare", a, b});
    EXPECT_EQ(differ.status, exit_different);
    EXPECT_EQ(differ.out,
              "check sum 0 (0x00000000) / 3 (0x00000003)\n"
              "character 65 'A': 1 pixel differs\n"
              "character 66 'B': only in " +
                  a + "\n" + a + " and " + b + " differ: 1 of 3 trailer fields, 2 of 2 characters\n");

    // The pixel that differs is the reference pixel: '+' in the first drawing, '@' in the second
    // and '2' in the third, since it is black in the second font only.
    const outcome drawn = run_with({"--compare", "--glyphs", a, b});
    EXPECT_EQ(drawn.status, exit_different);
    EXPECT_NE(drawn.out.find("character 65 'A': 1 pixel differs\n(drawn: " + a + ", then " + b +
                             ", then where they differ: 1 black in " + a + " only, 2 in " + b +
                             " only)\n"
                             "  #.#   #.#   #.#\n"
                             "> +#.   @#.   2#.\n"
                             "  ^     ^     ^\n\n"),
              std::string::npos)
        << drawn.out;
    EXPECT_EQ(run_with({"--glyphs", "--compare", a, b}).out, drawn.out);

    // The bad file stands second, then first, then second again, so both positions are checked.
    // Standard output must stay empty, which means both fonts are checked before any difference is
    // printed.
    for (const auto& args : {std::vector<std::string>{"--compare", a, bad},
                             {"--compare", dir.file("none.pxl"), a},
                             {"--compare", a, dir.path()}}) {
        const outcome o = run_with(args);
        EXPECT_EQ(o.status, exit_usage) << args[2];
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_FALSE(o.err.empty());
    }
}

// A sheet is never written over a font: the font itself under its own name
// or another (a symbolic or a hard link), or any other font file.
TEST_F(cli, PngNeverWritesOverAFont) {
    const std::vector<unsigned char> font_bytes = small_font().bytes;
    const std::string font = write("font.pxl", font_bytes);
    const std::string other = write("other.pxl", pxl_builder().build().bytes);
    // Four bytes are far from a whole GF or PK file, but the first two identify it, and that has
    // to be enough to protect it.
    const std::string gf = write("font.600gf", {247, 131, 0, 0});
    const std::string pk = write("font.600pk", {247, 89, 0, 0});
    // A relative link target is resolved from the directory of the link, so the bare name reaches
    // the font beside it.
    ASSERT_EQ(symlink("font.pxl", dir.file("soft.png").c_str()), 0);
    // A hard link has no target to follow: only comparing the identity of the files, not their
    // paths, shows that it is the font.
    ASSERT_EQ(link(font.c_str(), dir.file("hard.png").c_str()), 0);
    // The last case names one missing file as both sheet and font. There is no file to identify,
    // so the equal paths must be enough, and the sheet must not be created under the font's name.
    const struct {
        std::string sheet, font, says;
    } cases[] = {
        {font, font, "the sheet " + font + " is the font " + font},
        {dir.file("soft.png"), font, "is the font"},
        {dir.file("hard.png"), font, "is the font"},
        {other, font, "the sheet " + other + " is a font file"},
        {gf, font, "is a font file"},
        {pk, font, "is a font file"},
        {dir.file("gone.pxl"), dir.file("gone.pxl"), "is the font"},
    };
    for (const auto& c : cases) {
        const outcome o = run_with({"--png", c.sheet, c.font});
        EXPECT_EQ(o.status, exit_usage) << c.sheet;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("pxlshow never writes a sheet over a font\nUsage:"), std::string::npos) << o.err;
    }
    // The files are read back because the right message alone wouldn't show that they were left
    // untouched, for instance if the sheet was opened before the check.
    EXPECT_EQ(dir.read("font.pxl"), font_bytes);
    EXPECT_EQ(dir.read("other.pxl"), pxl_builder().build().bytes);
    EXPECT_EQ(dir.read("font.600gf"), (std::vector<unsigned char>{247, 131, 0, 0}));
    EXPECT_FALSE(dir.exists("gone.pxl"));

    // A sheet already there that is no font is replaced.
    const std::string old_sheet = write("old.png", {1, 2, 3});
    EXPECT_EQ(run_with({"--png", old_sheet, font}).status, exit_sound);
    // The old file had three bytes, so a larger one shows that it was really replaced.
    EXPECT_GT(dir.read("old.png").size(), 3u);
}

}  // namespace
}  // namespace pxlshow
