/*
 * Runs whole conversions on GF files built in memory and checks exit status, console text and PXL
 * bytes against results worked out by hand. A test lays down preamble, characters and postamble
 * with the builder, opens the bytes through a whole_run, calls convert_font and reads the output
 * back with pxl_reader. Order matters: head takes the postamble's position from the builder, so
 * the postamble must be added first, and flags or replacement streams go in between open and
 * convert_font. Later tests turn to boxes beyond the raster, output that cannot be written and
 * input that fails while it is read.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "driver/run_state.h"
#include "gf_builder.h"
#include "gf_run.h"
#include "pxl/layout.h"
#include "pxl_reader.h"
#include "support/messages.h"

namespace {

// A whole run on files, as the driver holds it.
using whole_run = gf_run_of<run_state>;

// What the console shows before the first character of a GF file made with
// the builder's default postamble: the banner, the postamble's report and
// the comment line.
std::string head(const gf_builder& gf, const std::string& comment_line) {
    // The postamble's report stands before the comment line because the run reads the postamble
    // before the preamble. Since the report depends on post_pos, a builder that has no postamble
    // yet gives the wrong text here.
    return "This is Quillmark, Version 2.1 [1d]\n" + default_postamble_report(gf.post_pos) + comment_line;
}

// A postamble without locators, for files whose characters it must not name.
gf_builder& bare_postamble(gf_builder& gf) { return gf.post().post_post(gf.post_pos).ending(); }

// GoogleTest builds a new fixture for each test, so t starts clean every time. Tests that convert
// several files in a loop declare a whole_run of their own per file instead of reusing t.
class conversion : public ::testing::Test {
protected:
    // Returns the exit status only; the console text and the PXL bytes stay in t for the test to
    // inspect afterwards.
    int convert(const gf_builder& gf, const std::string& pxl_path = "") {
        t.open(gf.bytes, pxl_path);
        return convert_font(t.state());
    }
    whole_run t;
};

// The smallest PXL file: one identification word (4 bytes), 128 directory entries of 16 bytes
// (2048) and five trailer words (20) make 2072 bytes. With no rasters the directory begins at word
// 1, straight after the identification. Code 65 has a TFM width from its locator but no raster, so
// its width is kept while its raster pointer stays 0.
TEST_F(conversion, FontWithoutCharacters) {
    gf_builder gf;
    gf.pre("no chars").tfm(65, 12345).postamble();
    EXPECT_EQ(convert(gf), 0);
    EXPECT_EQ(t.out(), head(gf, "'no chars'\n") + "\nFont had 0 characters altogether");
    pxl_reader font(t.pxl());
    ASSERT_EQ(font.size(), 2072);
    EXPECT_EQ(font.word(0), 1001);
    for (int c = 0; c < 128; ++c) {
        EXPECT_EQ(font.entry(c).raster_ptr, 0) << c;
        EXPECT_EQ(font.entry(c).tfm_width, c == 65 ? 12345 : 0) << c;
    }
    EXPECT_EQ(font.check_sum(), 0x12345678);
    EXPECT_EQ(font.mag(), 1000);
    EXPECT_EQ(font.design_size(), 10 << 20);
    EXPECT_EQ(font.dir_ptr(), 1);
    EXPECT_EQ(font.trailer(4), 1001);
}

// The glyph's left column -2 and top row 3 become offsets 2 and 3: x is negated, y is not. Each
// row of 4 pixels is padded to one 32-bit word, so the five rows fill words 1 to 5 and the
// directory starts at word 6.
TEST_F(conversion, OneCharacterEndToEnd) {
    gf_builder gf;
    gf.pre("x");
    gf.glyph(65, -2, 3,
             {
                 ".##.",
                 "#..#",
                 "####",
                 "#..#",
                 "#..#",
             });
    gf.tfm(65, 1 << 19).postamble();
    EXPECT_EQ(convert(gf), 0);
    EXPECT_EQ(t.out(), head(gf, "'x'\n") + "[65]\nFont had 1 character altogether");
    pxl_reader font(t.pxl());
    EXPECT_EQ(font.size(), pxl::file_bytes(font.dir_ptr()));
    EXPECT_EQ(font.dir_ptr(), 6);
    pxl_entry e = font.entry(65);
    EXPECT_EQ(e.width, 4);
    EXPECT_EQ(e.height, 5);
    EXPECT_EQ(e.x_offset, 2);
    EXPECT_EQ(e.y_offset, 3);
    EXPECT_EQ(e.raster_ptr, 1);
    EXPECT_EQ(e.tfm_width, 1 << 19);
    EXPECT_EQ(font.picture(65), rows({
                                    ".##.",
                                    "#..#",
                                    "####",
                                    "#..#",
                                    "#..#",
                                }));
}

// The line breaks after every tenth mark, and the closing count brings a newline of its own. Ten
// characters therefore leave an empty line before the count, while 9 and 11 do not; 20 checks that
// the counter goes on past the first break.
TEST_F(conversion, ProgressMarksTenToALine) {
    for (int count : {9, 10, 11, 20}) {
        gf_builder gf;
        gf.pre();
        std::string marks;
        for (int c = 0; c < count; ++c) {
            gf.glyph(c, 0, 0, {"#"});
            marks += "[" + std::to_string(c) + "]";
            if ((c + 1) % 10 == 0) marks += "\n";
        }
        gf.postamble();
        whole_run run;
        run.open(gf.bytes);
        EXPECT_EQ(convert_font(run.state()), 0);
        EXPECT_EQ(run.out(),
                  head(gf, "''\n") + marks + "\nFont had " + std::to_string(count) + " characters altogether");
    }
}

TEST_F(conversion, CommentBytesOutsideThePrintableRangeEchoAsQuestionMarks) {
    gf_builder gf;
    // The literal is split before b because a hex escape takes every hex digit that follows, and
    // \xffb would be one oversized character. The length of 9 is a, seven bytes from 0x01 to 0xff,
    // and b.
    gf.pre(std::string("a\x01\x1f ~\x7f\x80\xff"
                       "b",
                       9))
        .postamble();
    EXPECT_EQ(convert(gf), 0);
    EXPECT_EQ(t.out(), head(gf, "'a?? ~???b'\n") + "\nFont had 0 characters altogether");
}

TEST_F(conversion, CommentCutShortByTheEndOfTheFile) {
    // A comment of 255 bytes in a file that ends sooner: the postamble's
    // bytes echo as the comment, each missing byte reads as 0 and prints as a
    // question mark, and the first command meets the end of the file.
    gf_builder gf;
    // A preamble written by hand: 247 opens it, 131 is the GF identification and 255 is the
    // comment length, far more than the bytes that follow.
    gf.u8(247).u8(131).u8(255);
    gf.postamble();
    std::string comment;
    for (std::size_t i = 3; i < gf.bytes.size(); ++i) {
        uint8_t b = gf.bytes[i];
        comment += b >= 32 && b <= 126 ? static_cast<char>(b) : '?';
    }
    // Padding with question marks stands for the missing bytes, which read as 0 and so are
    // unprintable. This works only while the file holds fewer than 255 bytes after the first
    // three; a longer one would be cut here instead.
    comment.resize(255, '?');
    EXPECT_EQ(convert(gf), 1);
    EXPECT_EQ(t.out(), head(gf, "'" + comment + "'\n") + " Bad GF file: the file ended prematurely!");
    EXPECT_FALSE(t.pxl_exists());
}

// The warning carries offset 0, where the preamble starts, and comes after the postamble's report
// but before the comment is echoed. The expected text is made by cutting the three characters of
// the empty comment line from the head and putting them back after the warning.
TEST_F(conversion, IdentificationByteWarnsAndTheRunGoesOn) {
    gf_builder gf;
    gf.pre("", 130).postamble();
    EXPECT_EQ(convert(gf), 0);
    std::string h = head(gf, "''\n");
    std::string before_comment = h.substr(0, h.size() - 3);
    EXPECT_EQ(t.out(), before_comment +
                           "0: ! identification byte should be 131 not 130!\n''\n\nFont had 0 characters altogether");
}

// A special's warning names the offset of its opcode, so each position is taken just before the
// command is added. Warnings do not count as progress marks: they sit between [1] and [2] without
// disturbing the brackets.
TEST_F(conversion, CommandsBetweenCharacters) {
    gf_builder gf;
    gf.pre();
    int64_t special = gf.size();
    gf.u8(239).u8(4).u8(0).u8('a').u8(200).u8(10);  // three bytes outside, one warning
    gf.u8(242).s32(-7);                             // negative length: no string
    gf.u8(239).u8(0);                               // empty special
    gf.yyy(-1).no_op();
    gf.glyph(1, 0, 0, {"#"});
    int64_t second = gf.size();
    gf.xxx("\x7f");
    gf.u8(240).u16(3).raw("abc");
    gf.glyph(2, 0, 0, {"#"});
    gf.postamble();
    EXPECT_EQ(convert(gf), 0);
    EXPECT_EQ(t.out(), head(gf, "''\n") + std::to_string(special) + ": ! non-ASCII character in xxx command!\n[1]" +
                           std::to_string(second) + ": ! non-ASCII character in xxx command!\n[2]\n" +
                           "Font had 2 characters altogether");
}

// The box sits exactly on all four limits, -50, 250, -70 and 148, which must still be accepted.
// skip(217) moves down 218 rows, from 148 to -70, so the height is 148 + 70 + 1 = 219. The width
// of 300 comes from the painted pixels, columns -50 to 249, not from the declared right edge of
// 250.
TEST_F(conversion, BoxLimitsAreInclusiveAndTheCodeIsTheLowHalf) {
    gf_builder gf;
    gf.pre();
    // clang-format off
    gf.boc(65601, -50, 250, -70, 148)  // code 65,601: high half 1, low half 65
        .paint(0).paint(300)            // row 148, columns -50 .. 249
        .skip(217)                      // down to row -70
        .paint(0).paint(1)
        .eoc();
    // clang-format on
    gf.postamble();
    EXPECT_EQ(convert(gf), 0);
    EXPECT_EQ(t.out(), head(gf, "''\n") + "[65]\nFont had 1 character altogether");
    pxl_reader font(t.pxl());
    pxl_entry e = font.entry(65);
    EXPECT_EQ(e.width, 300);
    EXPECT_EQ(e.height, 219);
    EXPECT_EQ(e.x_offset, 50);
    EXPECT_EQ(e.y_offset, 148);
    std::string picture = font.picture(65);
    // Each row of the picture is 300 pixels and a newline, hence the 301 characters compared at
    // either end.
    EXPECT_EQ(picture.substr(0, 301), std::string(300, '#') + "\n");
    EXPECT_EQ(picture.substr(picture.size() - 301), "#" + std::string(299, '.') + "\n");
}

// Nothing is taken back when a code repeats: the first raster keeps word 1, the second goes to
// word 2 and the directory entry is overwritten to point there. The count includes both.
TEST_F(conversion, DuplicateCodeIsCountedTwiceAndTheLaterWins) {
    gf_builder gf;
    gf.pre();
    gf.glyph(65, 0, 0, {"##"});
    int64_t second = gf.size();
    gf.glyph(65, 0, 1, {"#", "#"});
    gf.postamble();
    EXPECT_EQ(convert(gf), 0);
    // The duplicate is noticed at eoc, not at boc, so the offset is that of the eoc byte and the
    // warning falls inside the open bracket. A long boc takes 25 bytes: the opcode and six 4-byte
    // fields.
    int64_t eoc = second + 25 + 2 + 3;  // boc; paint_0 paint_1; skip0 paint_0 paint_1
    EXPECT_EQ(t.out(), head(gf, "''\n") + "[65][65" + std::to_string(eoc) +
                           ": ! Duplicate glyph\n]\nFont had 2 characters altogether");
    pxl_reader font(t.pxl());
    EXPECT_EQ(font.entry(65).raster_ptr, 2);
    EXPECT_EQ(font.picture(65), rows({"#", "#"}));
    EXPECT_EQ(font.picture(1, 2, 1), rows({"##"})) << "the earlier raster stays in the file";
}

// Guards the clearing of the raster between characters. Stray pixels that stayed behind would fall
// inside character 4's wide box and enlarge its picture beyond the one pixel it paints.
TEST_F(conversion, PixelsLeftOutsideOneBoxDoNotReachTheNext) {
    gf_builder gf;
    gf.pre();
    // Character 1 paints rows -6 and 100 outside its box, with short runs
    // and with a long one.
    gf.boc(1, 0, 3, 0, 0).paint(0).paint(1).skip(5).paint(0).paint(70).eoc();
    gf.boc(2, 0, 3, 0, 0).new_row(0).paint(5).eoc();            // row -1
    gf.boc(3, 0, 3, 101, 101).skip(0).paint(0).paint(4).eoc();  // row 100
    // Character 4's box takes in all of those rows; it paints one pixel.
    gf.boc(4, -50, 250, -70, 148).skip(147).paint(2).paint(1).eoc();
    gf.postamble();
    EXPECT_EQ(convert(gf), 0);
    pxl_reader font(t.pxl());
    EXPECT_EQ(font.picture(1), rows({"#"}));
    EXPECT_EQ(font.picture(4), rows({"#"}));
    EXPECT_EQ(font.entry(4).x_offset, 48);
    EXPECT_EQ(font.entry(4).y_offset, 0);
}

// The box's top row lies far below its bottom row, so the height is -2147483648 - 148 + 1 =
// -2147483795, which a 32-bit integer cannot hold. The 64-bit fields must carry it exactly until
// the writer narrows it to the file's half words.
TEST_F(conversion, BoxFarBelowItsOwnMinimumConvertsExactly) {
    gf_builder gf;
    gf.pre();
    gf.boc(7, 0, 3, 148, int64_t{-2147483647} - 1).paint(0).paint(3).skip(16777215).paint(0).paint(2).eoc();
    bare_postamble(gf);
    EXPECT_EQ(convert(gf), 0);
    EXPECT_EQ(t.out(), head(gf, "''\n") + "[7]\nFont had 1 character altogether");
    pxl_reader font(t.pxl());
    // dir_ptr counts 32-bit words and an entry takes 16 bytes, so code 7 starts 112 bytes into the
    // directory. Raw bytes are compared because the narrowing itself is under test: the height is
    // expected as 0, 109, whereas keeping its low 16 bits would give 255, 109.
    int64_t at = 4 * font.dir_ptr() + 16 * 7;
    // width 0, height -2147483795, x offset -4, y offset -2147483648, by the
    // half-word rule; raster pointer 1.
    EXPECT_EQ(std::vector<uint8_t>(font.bytes().begin() + at, font.bytes().begin() + at + 12),
              (std::vector<uint8_t>{0, 0, 0, 109, 255, 252, 0, 0, 0, 0, 0, 1}));
}

struct fatal_case {
    // Holds a bare pointer, so it must be given a string literal or other text that outlives the
    // list of cases.
    const char* what;
    gf_builder gf;
    // Empty marks the one case that stops before the comment line is printed; the test then
    // expects the first-byte message instead.
    std::string tail;  // what follows the head
};

std::vector<fatal_case> fatal_cases() {
    std::vector<fatal_case> cases;
    // Takes the builder by value and copies it into the list, so the local builders may go out of
    // scope after each block.
    auto add = [&](const char* what, gf_builder gf, const std::string& tail) { cases.push_back({what, gf, tail}); };
    {
        gf_builder gf;
        gf.u8(0).u8(131).u8(0);
        bare_postamble(gf);
        add("first byte", gf, "");  // the head without the comment line
    }
    {
        gf_builder gf;
        gf.pre().u8(64).u8(5);
        bare_postamble(gf);
        // The offset in this message is that of the last byte read, operands included. paint1 at
        // byte 3 has one operand and is reported as 4, skip3 at the same place has three and is
        // reported as 6, and eoc, which has none, is reported at its own position.
        add("paint1 between characters", gf, " Bad GF file: byte 4 is not boc (64)!");
    }
    {
        gf_builder gf;
        gf.pre().glyph(1, 0, 0, {"#"});
        int64_t at = gf.size();
        gf.eoc();
        bare_postamble(gf);
        add("eoc between characters", gf, "[1] Bad GF file: byte " + std::to_string(at) + " is not boc (69)!");
    }
    {
        gf_builder gf;
        gf.pre().u8(73).u24(1);
        bare_postamble(gf);
        add("skip3 between characters", gf, " Bad GF file: byte 6 is not boc (73)!");
    }
    {
        gf_builder gf;
        // The length of 1000 runs past the end of the file. The warning, at the special's own
        // offset of 3, comes from the postamble bytes read as text; the end of the file is
        // reported only when the next command is wanted.
        gf.pre().u8(241).u24(1000);  // a special that swallows the rest of the file
        bare_postamble(gf);
        add("end of file between characters", gf,
            "3: ! non-ASCII character in xxx command!\n Bad GF file: the file ended prematurely!");
    }
    {
        gf_builder gf;
        gf.pre().boc1(128, 0, 0, 0, 0).paint(0).paint(1).eoc();
        bare_postamble(gf);
        add("code 128", gf, "[128 Character number too large");
    }
    {
        gf_builder gf;
        // Only the low half of the code counts: 65736 is 65536 + 200, so the code tested and
        // printed is 200, which is above 127.
        gf.pre().boc(65536 + 200, 0, 0, 0, 0).eoc();
        bare_postamble(gf);
        add("code 200 in the low half", gf, "[200 Character number too large");
    }
    struct limit {
        int64_t min_m, max_m, min_n, max_n;
        const char* message;
    };
    // The first four rows go one step past each limit in turn. The next three break several at
    // once and so fix the order of the checks: left, right, bottom, top. The last uses the
    // extremes of 32 bits, where a difference or a negation done in 32 bits would overflow.
    const limit limits[] = {
        {-51, 0, 0, 0, " Pixels beyond left limit"},
        {0, 251, 0, 0, " Pixels beyond right limit"},
        {0, 0, -71, 0, " Pixels beyond bottom limit"},
        {0, 0, 0, 149, " Pixels beyond top limit"},
        {-51, 251, -71, 149, " Pixels beyond left limit"},
        {0, 251, -71, 149, " Pixels beyond right limit"},
        {0, 0, -71, 149, " Pixels beyond bottom limit"},
        {-2147483647 - 1, 2147483647, 0, 0, " Pixels beyond left limit"},
    };
    for (const limit& l : limits) {
        gf_builder gf;
        gf.pre().boc(65, l.min_m, l.max_m, l.min_n, l.max_n).eoc();
        bare_postamble(gf);
        add(l.message, gf, std::string("[65") + l.message);
    }
    {
        gf_builder gf;
        gf.pre().boc1(66, 0, 0, 0, 0).paint(0).paint(1);
        // Taken before the second boc1 is added, because the message names the offset of the
        // command that broke into the character.
        int64_t at = gf.size();
        gf.boc1(67, 0, 0, 0, 0).eoc();
        bare_postamble(gf);
        add("boc inside a character", gf,
            "[66" + std::to_string(at) + ": ! boc occurred before eoc\n!\n Bad GF file: char ended unexpectedly!");
    }
    {
        gf_builder gf;
        gf.pre().boc1(66, 0, 0, 0, 0).paint(0).paint(1);
        bare_postamble(gf);  // its post ends the character
        // The text 6611 is the code 66 followed directly by the offset 11: three bytes of
        // preamble, six of boc1 and two paint commands put post at byte 11.
        add("post inside a character", gf,
            "[6611: ! postamble command within a character!\n!\n Bad GF file: char ended unexpectedly!");
    }
    return cases;
}

// A status of 1 alone is not enough: the console text must end exactly at the message, so nothing
// such as a closing count may follow it, and the target must not exist.
TEST_F(conversion, FatalErrorsEndTheRunWithStatusOneAndNoPxlFile) {
    for (const fatal_case& c : fatal_cases()) {
        whole_run run;
        run.open(c.gf.bytes);
        EXPECT_EQ(convert_font(run.state()), 1) << c.what;
        std::string h = head(c.gf, "''\n");
        if (c.tail.empty()) {
            // The head ends with the three characters of an empty comment line, which is cut off
            // since the run stops before echoing it.
            EXPECT_EQ(run.out(), h.substr(0, h.size() - 3) + " Bad GF file: First byte isn't start of preamble!!")
                << c.what;
        } else {
            EXPECT_EQ(run.out(), h + c.tail) << c.what;
        }
        EXPECT_FALSE(run.pxl_exists()) << c.what << ": the PXL file was left behind";
    }
}

// ---------------------------------------------------------------------------
// Characters beyond the raster, with --large-characters

class large_characters : public conversion {
protected:
    int convert_large(const gf_builder& gf) {
        t.open(gf.bytes);
        t.state().large_characters = true;
        return convert_font(t.state());
    }
};

// A run's lines on standard error, caught in a file of their own.
struct caught_hints {
    std::FILE* file = std::tmpfile();
    ~caught_hints() { std::fclose(file); }
    // The rewind is needed between writing and reading on the same stream. Reading up to the end
    // leaves the position there, so later hints are added after the earlier ones and text may be
    // called repeatedly.
    std::string text() const {
        std::string s;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) s += static_cast<char>(c);
        return s;
    }
};

// One character past each limit, its pixels in the corners of its box.
TEST_F(large_characters, BoxPastEachLimitIsPaintedNarrowedAndEncoded) {
    const std::vector<std::string> picture = {
        "#....#",
        "......",
        ".#..#.",
    };
    struct placement {
        const char* limit;
        int min_m, max_n;
    } placements[] = {
        {"left", -60, 0},   {"right", 247, 0},  // max_m 252
        {"bottom", 0, -69},                     // min_n -71
        {"top", 0, 150},    {"every", -3000, 2000},
    };
    // Each placement runs twice on the same bytes. Without the flag the run must fail and point to
    // the option on the hint stream; with it the same picture must come out whatever the
    // placement, and only the offsets differ. The placement named every is past the left and top
    // limits, and left is reported because it is checked first.
    for (const placement& p : placements) {
        gf_builder gf;
        gf.pre().glyph(65, p.min_m, p.max_n, picture).postamble();
        whole_run plain;
        plain.open(gf.bytes);
        caught_hints hints;
        plain.state().rep.hints = hints.file;
        EXPECT_EQ(convert_font(plain.state()), 1) << p.limit;
        EXPECT_TRUE(plain.out().ends_with("[65 Pixels beyond " +
                                          std::string(p.limit == std::string("every") ? "left" : p.limit) + " limit"))
            << plain.out();
        EXPECT_TRUE(hints.text().ends_with(
            "in.gf: character 65 lies beyond the raster; --large-characters converts such a font\n"))
            << hints.text();
        whole_run large;
        large.open(gf.bytes);
        large.state().large_characters = true;
        EXPECT_EQ(convert_font(large.state()), 0) << p.limit << large.out();
        EXPECT_EQ(large.out(), head(gf, "''\n") + "[65]\nFont had 1 character altogether") << p.limit;
        pxl_reader font(large.pxl());
        pxl_entry e = font.entry(65);
        EXPECT_EQ(e.width, 6) << p.limit;
        EXPECT_EQ(e.height, 3) << p.limit;
        EXPECT_EQ(e.x_offset, -p.min_m) << p.limit;
        EXPECT_EQ(e.y_offset, p.max_n) << p.limit;
        EXPECT_EQ(font.picture(65), rows(picture)) << p.limit;
    }
}

// The right edge: column 250 for a box that ends there or left of it, as
// in the fixed raster; the column after the box for a wider one.  A run
// reaching the edge is refused whole, with the warning.  Rows below the
// box are dropped.
// The line beside a limit's message stands for that run alone: the same
// record run again on a file of another kind names that file for what it is.
TEST_F(large_characters, LimitsLineBelongsToTheRunThatMetTheLimit) {
    gf_builder beyond;
    beyond.pre().glyph(65, -60, 0, {"#"}).postamble();
    caught_hints hints;
    t.state().rep.hints = hints.file;
    t.open(beyond.bytes);
    EXPECT_EQ(convert_font(t.state()), 1);
    // 247 begins both GF and PK files, and the second byte tells them apart: 89 for PK, 131 for
    // GF. If limit_named were still set from the run before, the line naming the PK file could be
    // held back.
    t.open({247, 89, 0, 0});
    EXPECT_EQ(convert_font(t.state()), 1);
    EXPECT_TRUE(hints.text().ends_with("in.gf: " + std::string(msg::input_is_pk) + "\n")) << hints.text();
}

// Separates the two ways of losing pixels. A run that passes the raster's right edge is dropped
// whole with a warning, and the character goes on; pixels inside the raster but outside the box
// are cut off silently.
TEST_F(large_characters, RunsMeetTheEdgeOfTheirRaster) {
    gf_builder gf;
    gf.pre();
    int64_t c1 = gf.size();
    // With a last column of 399 the edge is 400, so a run of 400 from column 0 just fits.
    gf.boc(1, 0, 399, 0, 0).paint(0).paint(400).eoc();  // up to the box's last column
    int64_t c2 = gf.size();
    gf.boc(2, 0, 399, 0, 1).paint(0).paint(401);  // one past it: refused
    // paint2 is an opcode and two length bytes, so it starts three bytes back; paint1 below starts
    // two back. The warnings name these starts.
    int64_t refused2 = gf.size() - 3;             // paint2 401
    gf.skip(0).paint(0).paint(3).eoc();
    int64_t c3 = gf.size();
    // Row -79 loses its only run to the edge, so the top of the narrowed picture is row -80, the
    // row that holds exactly 250 pixels.
    gf.boc(3, 0, 250, -80, -79).paint(0).paint(251);  // rows beyond, columns not: edge 250
    int64_t refused3 = gf.size() - 2;                 // paint1 251
    gf.skip(0).paint(0).paint(250).eoc();
    // skip(10) goes from row 201 to row 190, below the box's lowest row of 200. Its pixels are not
    // in the picture and the y offset remains 201.
    gf.boc(4, 0, 2, 200, 201).paint(0).paint(3).skip(10).paint(0).paint(3).eoc();  // row 190 dropped
    // A black run past the box's last column, then an empty white one: the
    // row stays black to the box's end.
    gf.boc(5, 0, 199, -100, -100).paint(150).paint(100).paint(0).eoc();
    gf.postamble();
    EXPECT_EQ(convert_large(gf), 0);
    (void)c1, (void)c2, (void)c3;
    EXPECT_EQ(t.out(),
              head(gf, "''\n") + "[1][2" + std::to_string(refused2) +
                  ": ! character extends too far to the right for me\n][3" + std::to_string(refused3) +
                  ": ! character extends too far to the right for me\n][4][5]\nFont had 5 characters altogether");
    pxl_reader font(t.pxl());
    EXPECT_EQ(font.entry(1).width, 400);
    EXPECT_EQ(font.picture(1), rows({std::string(400, '#')}));
    EXPECT_EQ(font.picture(2), rows({"###"}));
    EXPECT_EQ(font.entry(2).y_offset, 0);
    EXPECT_EQ(font.picture(3), rows({std::string(250, '#')}));
    EXPECT_EQ(font.entry(3).y_offset, -80);
    EXPECT_EQ(font.picture(4), rows({"###"}));
    EXPECT_EQ(font.entry(4).y_offset, 201);
    EXPECT_EQ(font.picture(5), rows({std::string(50, '#')}));
    EXPECT_EQ(font.entry(5).x_offset, -150);
}

// What a box may not take, each with its own message, and a box without
// pixels, which takes nothing.
TEST_F(large_characters, BoxesTooLargeForTheRasterOrTheFileAreRefused) {
    const int64_t lowest = int64_t{-2147483647} - 1, highest = 2147483647;
    // The pixel cap is judged on the raster, not on the box alone. A box of 65536 by 256 is
    // exactly 16777216 pixels and is still refused, and a single column 300000 rows high is
    // refused because the raster is wider than the box. The remaining cases fit the raster but not
    // the 16-bit fields of a directory entry, which are checked on the narrowed character.
    struct refusal {
        const char* what;
        int64_t min_m, max_m, min_n, max_n;
        int black_from, black_to;  // columns from min_m painted in the top row
        std::string tail;
    } cases[] = {
        {"a box beyond the pixel cap", 0, 65535, 0, 255, 0, 0,
         " Character too large: a raster for its box of 65536 by 256 pixels would hold more than 16777216!"},
        {"the widest box", lowest, highest, lowest, highest, 0, 0,
         " Character too large: a raster for its box of 4294967296 by 4294967296 pixels would hold more than "
         "16777216!"},
        {"a tall box of one column", 0, 0, 0, 299999, 0, 0,
         " Character too large: a raster for its box of 1 by 300000 pixels would hold more than 16777216!"},
        {"a width beyond 16 bits", 0, 69999, 0, 0, 0, 69999,
         " Character of 70000 by 1 pixels: a PXL file holds at most 65535 by 65535!"},
        {"an x offset beyond 16 bits", 40000, 40001, 0, 0, 0, 0,
         " Character offsets -40000 and 0: a PXL file holds -32768 to 32767!"},
        {"a y offset beyond 16 bits", 0, 0, 40000, 40000, 0, 0,
         " Character offsets 0 and 40000: a PXL file holds -32768 to 32767!"},
        {"a height below 0", -100, -100, 0, -2, 0, 0,
         " Character of 0 by -1 pixels: a PXL file holds at most 65535 by 65535!"},
    };
    for (const refusal& c : cases) {
        gf_builder gf;
        gf.pre().boc(65, c.min_m, c.max_m, c.min_n, c.max_n).paint(c.black_from).paint(1);
        // Paints the far corner so that narrowing cannot shrink the box: after one black pixel at
        // column 0, 69998 white ones lead to column 69999, a width of 70000.
        if (c.black_to > c.black_from) gf.paint(c.black_to - c.black_from - 1).paint(1);
        gf.eoc();
        bare_postamble(gf);
        whole_run run;
        run.open(gf.bytes);
        run.state().large_characters = true;
        EXPECT_EQ(convert_font(run.state()), 1) << c.what;
        EXPECT_EQ(run.out(), head(gf, "''\n") + "[65" + c.tail) << c.what;
        EXPECT_FALSE(run.pxl_exists()) << c.what;
    }
    // A box whose columns end left of where they begin has no pixels: it
    // converts as an empty character, however tall it is declared.
    gf_builder gf;
    // The last column, -200, lies left of the first, -100, so no pixel can be inside and the pixel
    // cap does not apply despite some two thousand million declared rows. The x offset of an empty
    // character is -(max_m + 1), here 199.
    gf.pre().boc(65, -100, -200, lowest, 100).paint(0).paint(5).skip(16777215).eoc();
    bare_postamble(gf);
    EXPECT_EQ(convert_large(gf), 0) << t.out();
    pxl_entry e = pxl_reader(t.pxl()).entry(65);
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
    EXPECT_EQ(e.x_offset, 199);
}

// The postamble is looked for before anything else is read, so the console shows the banner and
// the error with no report or comment line between them.
TEST_F(conversion, FatalErrorInThePostambleRemovesTheEmptyPxlFile) {
    gf_builder gf;
    gf.u8(247);
    for (int i = 0; i < 7; ++i) gf.u8(223);
    EXPECT_EQ(convert(gf), 1);
    EXPECT_EQ(t.out(), "This is Quillmark, Version 2.1 [1d]\n Bad GF file: all 223s!");
    EXPECT_FALSE(t.pxl_exists());
}

// A device cannot be replaced by renaming a temporary file over it, so temp stays empty and the
// bytes go straight to the device. The failed run must then leave the device node in place, which
// the stat call confirms.
TEST_F(conversion, DeviceOutputIsWrittenDirectlyAndNeverRemoved) {
    gf_builder gf;
    gf.pre().eoc();
    bare_postamble(gf);
    whole_run bad;
    bad.open(gf.bytes, "/dev/null");
    EXPECT_TRUE(bad.state().pxl.output.temp.empty());
    EXPECT_EQ(convert_font(bad.state()), 1);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    gf_builder good;
    good.pre().glyph(1, 0, 0, {"#"}).postamble();
    whole_run to_null;
    to_null.open(good.bytes, "/dev/null");
    EXPECT_EQ(convert_font(to_null.state()), 0);
    EXPECT_EQ(to_null.out(), head(good, "''\n") + "[1]\nFont had 1 character altogether");
}

// /dev/full is the Linux device on which every write fails for lack of space. A small file may sit
// in the stream buffer until the end, so the error must also be caught when the output is flushed
// or closed: it appears after the final newline but in place of the count.
TEST_F(conversion, WriteFailureIsFatal) {
    gf_builder empty;
    empty.pre().postamble();
    EXPECT_EQ(convert(empty, "/dev/full"), 1);
    EXPECT_EQ(t.out(), head(empty, "''\n") + "\n Cannot write output file /dev/full!");

    // Rasters larger than any stream buffer: the failure shows during the
    // characters.
    gf_builder big;
    big.pre();
    // A row of 290 pixels takes ten words, so each character adds 200 rows of 40 bytes, 8000 bytes
    // in all, and the six together 48000.
    std::vector<std::string> block(200, std::string(290, '#'));
    for (int c = 0; c < 6; ++c) big.glyph(c, -40, 140, block);
    big.postamble();
    whole_run run;
    run.open(big.bytes, "/dev/full");
    EXPECT_EQ(convert_font(run.state()), 1);
    std::string out = run.out();
    const std::string message = " Cannot write output file /dev/full!";
    // Stops the test when the output is shorter than the message; the subtraction below would
    // otherwise wrap round and make substr throw.
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(out.substr(out.size() - message.size()), message);
    EXPECT_EQ(out.find("Font had"), std::string::npos);
    EXPECT_EQ(out.find("[5]"), std::string::npos) << "the failure must be caught before the last character";
}

// Run b follows a run with other characters and must match, byte for byte, the same file converted
// before it. Code 66 occurs only in the first font, so a raster pointer other than 0 would be a
// leftover.
TEST_F(conversion, RunsInOneProcessDoNotShareState) {
    gf_builder first;
    first.pre("one").glyph(65, 0, 2, {"###", "#.#", "###"}).glyph(66, -50, 148, {"#"}).postamble();
    gf_builder second;
    second.pre("two").glyph(65, 0, 0, {"#"}).postamble();

    whole_run alone;
    alone.open(second.bytes);
    ASSERT_EQ(convert_font(alone.state()), 0);

    whole_run a, b;
    a.open(first.bytes);
    ASSERT_EQ(convert_font(a.state()), 0);
    b.open(second.bytes);
    ASSERT_EQ(convert_font(b.state()), 0);
    EXPECT_EQ(b.out(), alone.out());
    EXPECT_EQ(b.pxl(), alone.pxl());
    EXPECT_EQ(pxl_reader(b.pxl()).entry(66).raster_ptr, 0);
}

}  // namespace

namespace {

// A GF stream that gives the bytes before `fail_at` and then fails as a disk
// does (EIO), wherever it is read: a test double for a device that fails.
struct failing_disk {
    const std::vector<uint8_t>* data;
    int64_t pos = 0;
    int64_t fail_at;
};

// The read callback of a custom stream: a count above 0 is data, 0 is the end of the file and -1
// with errno set is an error. A request that crosses fail_at is cut short there and the next one
// fails: with fail_at 30, a first read of 4096 gives 30 bytes, the second gives EIO.
ssize_t failing_read(void* cookie, char* buf, size_t size) {
    auto* d = static_cast<failing_disk*>(cookie);
    if (d->pos >= d->fail_at) {
        errno = EIO;
        return -1;
    }
    int64_t end = std::min<int64_t>(d->fail_at, static_cast<int64_t>(d->data->size()));
    // The lower bound of 0 covers a position that a seek has put beyond the data, which must read
    // as the end of the file and not as a negative count.
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(size), end - d->pos));
    if (n > 0) std::memcpy(buf, d->data->data() + d->pos, static_cast<std::size_t>(n));
    d->pos += n;
    return n;
}

// Seeking succeeds even past fail_at, since only reads meet the fault. The new position must be
// written back through offset, as the stream library takes it from there; a target before the
// start is refused and leaves the position unchanged.
int failing_seek(void* cookie, off64_t* offset, int whence) {
    auto* d = static_cast<failing_disk*>(cookie);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d->pos : static_cast<int64_t>(d->data->size());
    if (base + *offset < 0) return -1;
    d->pos = base + *offset;
    *offset = d->pos;
    return 0;
}

// Whatever offset fails, the run must blame the input file and not the font. A short read taken
// for the end of the file, or missing bytes read as 0, would bring up a Bad GF file message or a
// warning instead.
TEST(read_errors, AreFaultsOfTheDiskWhereverTheyHitNotOfTheFont) {
    gf_builder gf;
    gf.pre("read errors");
    gf.glyph(65, 0, 9, std::vector<std::string>(10, "#.#.#.#.#.#.#.#.#.#.#"));
    int64_t special_at = gf.size();
    gf.xxx(std::string(200, 'a'));
    int64_t second_at = gf.size();
    gf.glyph(66, 0, 9, std::vector<std::string>(10, "##.##.##.##.##.##."));
    gf.postamble();
    struct where {
        const char* what;
        int64_t fail_at;
    };
    const where cases[] = {
        {"at the first byte", 0},
        {"in the preamble's comment", 5},
        {"inside the first character's paint commands", 30},
        {"inside a special between characters", special_at + 50},
        {"at the command after the special", second_at},
        {"inside the boc of the second character", second_at + 3},
        {"inside the postamble", gf.post_pos + 10},
        {"in the closing signature bytes", gf.size() - 2},
    };
    for (const where& c : cases) {
        whole_run run;
        run.open(gf.bytes);
        // A reference, so that the stream put in below is the one the run reads. The file opened
        // by open is closed first, as nothing else would hold it after the exchange.
        file_window& f = run.state().gf.gf_file;
        std::fclose(f.stream);
        failing_disk disk{&gf.bytes, 0, c.fail_at};
        f.stream = fopencookie(&disk, "rb", {failing_read, nullptr, failing_seek, nullptr});
        ASSERT_NE(f.stream, nullptr);
        EXPECT_EQ(convert_font(run.state()), 1) << c.what;
        std::string out = run.out();
        std::string message = std::string(" Cannot read input file ") + f.name + "!";
        EXPECT_GE(out.size(), message.size()) << c.what;
        // The check above does not stop the test, so the smaller size is used to keep the start
        // within the text: ten characters of output give a start of 0 rather than a wrapped
        // number.
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), message.size())), message) << c.what << ": " << out;
        EXPECT_EQ(out.find("Bad GF file"), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(out.find(": ! "), std::string::npos) << c.what << ": no warning about the font: " << out;
        EXPECT_FALSE(run.pxl_exists()) << c.what;
    }
}

}  // namespace
