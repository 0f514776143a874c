#include "gf/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "black_box.h"
#include "gf_builder.h"
#include "gf_run.h"
#include "pxl_reader.h"
#include "raster_probe.h"

namespace {

// The commands of one character, fed to the painter as the bytes right
// after its boc, with a no_op behind them so that the last command is not
// the file's last byte.
class painter : public ::testing::Test {
protected:
    bool paint(const gf_builder& commands, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n, int code = 65) {
        std::vector<uint8_t> bytes = commands.bytes;
        bytes.push_back(gf_op::no_op);
        t.start_character(bytes, code, min_m, max_m, min_n, max_n);
        return t.paint_and_encode();
    }

    glyph_state& glyph() { return t.state().glyph; }
    const char_entry& entry(int code = 65) { return t.state().char_table[static_cast<std::size_t>(code)]; }
    std::string encoded(int code = 65) {
        const char_entry& e = entry(code);
        return pxl_reader(t.pxl()).picture(e.raster_ptr, e.pixel_width, e.pixel_height);
    }

    // Whether any pixel of the raster is black.
    bool raster_has_black() {
        for (int64_t n = raster_min_n; n <= raster_max_n; ++n) {
            if (first_black(glyph().glyph_raster, n, raster_min_m, raster_max_m) <= raster_max_m) return true;
        }
        return false;
    }

    gf_run t;
    gf_builder c;
};

TEST_F(painter, RunsSkipsAndNewRowsPaintTheCharacter) {
    // clang-format off
    c.paint(0).paint(1).paint(2).paint(1)  // row 5: black, white 2, black
        .skip(0).paint(1).paint(1)          // row 4: white, black
        .new_row(2).paint(2)                // row 3: from column 2, black 2
        .skip(3)                            // down four rows, to row -1
        .paint(2).paint(2)                  // row -1: white 2, black 2
        .eoc();
    // clang-format on
    EXPECT_TRUE(paint(c, 0, 3, -1, 5));
    EXPECT_EQ(t.out(), "");
    EXPECT_EQ(entry().pixel_width, 4);
    EXPECT_EQ(entry().pixel_height, 7);
    EXPECT_EQ(entry().x_offset, 0);
    EXPECT_EQ(entry().y_offset, 5);
    EXPECT_EQ(encoded(), rows({
                             "#..#",
                             ".#..",
                             "..##",
                             "....",
                             "....",
                             "....",
                             "..##",
                         }));
}

TEST_F(painter, PaintZeroOnlyTogglesTheColour) {
    c.paint(2).paint(0).paint(0).paint(1).paint(0).paint(0).paint(0).paint(2).eoc();
    // white 2, (black 0), (white 0), black 1, (white 0), (black 0), (white 0), black 2
    EXPECT_TRUE(paint(c, 10, 20, 0, 0));
    EXPECT_EQ(encoded(), rows({"###"}));
    EXPECT_EQ(entry().x_offset, -12);
}

TEST_F(painter, ColourAfterEachKindOfCommand) {
    struct colour_case {
        const char* what;
        gf_builder commands;
        int colour;
        int64_t m, n;
    };
    gf_builder paint3, refused, skip, new_row, special;
    paint3.paint(3);
    refused.paint(0).paint(300);
    skip.paint(3).skip(1);
    new_row.new_row(7);
    special.paint(0).xxx("ok").yyy(5).no_op().u8(250);
    const colour_case cases[] = {
        {"a paint", paint3, 1, 3, 10},
        {"a refused run", refused, 0, 300, 10},
        {"skip1", skip, 0, 0, 8},
        {"new_row_7", new_row, 1, 7, 9},
        {"specials, yyy, no_op, undefined", special, 1, 0, 10},
    };
    for (const colour_case& cc : cases) {
        gf_run run;
        std::vector<uint8_t> bytes = cc.commands.bytes;
        bytes.push_back(gf_op::post);  // ends the character where it stands
        bytes.push_back(0);
        run.start_character(bytes, 65, 0, 10, 0, 10);
        EXPECT_FALSE(run.paint_and_encode()) << cc.what;
        EXPECT_EQ(run.state().glyph.paint_color, cc.colour) << cc.what;
        EXPECT_EQ(run.state().glyph.m, cc.m) << cc.what;
        EXPECT_EQ(run.state().glyph.n, cc.n) << cc.what;
    }
}

TEST_F(painter, RunReachingColumn250IsRefusedOnceAndTheRowStaysRefused) {
    // clang-format off
    c.paint(5)   // byte 0: white 240..244
        .paint(6)    // byte 1: black 245..250 would reach column 250: refused
        .paint(1)    // byte 2: m is 251: refused without a word
        .paint(1)    // byte 3
        .skip(0)     // byte 4: the next row starts afresh
        .paint(0).paint(10)  // black 240..249: m + d = 250 is painted
        .skip(0)
        .paint(0).paint(11)  // byte 9: refused again, with its own warning
        .eoc();
    // clang-format on
    EXPECT_TRUE(paint(c, 240, 250, 0, 2));
    EXPECT_EQ(t.out(),
              "1: ! character extends too far to the right for me\n"
              "9: ! character extends too far to the right for me\n");
    EXPECT_EQ(entry().pixel_width, 10);
    EXPECT_EQ(entry().pixel_height, 1);
    EXPECT_EQ(entry().x_offset, -240);
    EXPECT_EQ(entry().y_offset, 1);
    EXPECT_EQ(encoded(), rows({"##########"}));
}

TEST_F(painter, RefusedRunFromColumn250WarnsAndOneFrom251DoesNot) {
    // clang-format off
    c.paint(10).paint(1)  // m = 250, then a black run of 1: refused with the warning
        .new_row(11)           // m = 251: every run of the row is refused silently
        .paint(1).paint(0).paint(1)
        .eoc();
    // clang-format on
    EXPECT_TRUE(paint(c, 240, 250, 0, 1));
    EXPECT_EQ(t.out(), "1: ! character extends too far to the right for me\n");
    EXPECT_FALSE(raster_has_black());
}

TEST_F(painter, NewRowBeyondTheEdgeRefusesTheWholeRowSilently) {
    // clang-format off
    c.paint(0).paint(1)       // row 1: column 100
        .new_row(164)         // row 0 from column 264
        .paint(1).paint(1).paint(3)
        .skip(0).paint(0).paint(1)  // row -1: column 100
        .eoc();
    // clang-format on
    EXPECT_TRUE(paint(c, 100, 250, -1, 1));
    EXPECT_EQ(t.out(), "");
    EXPECT_EQ(encoded(), rows({"#", ".", "#"}));
}

TEST_F(painter, LongChainsOfRefusedRunsKeepMExact) {
    for (int i = 0; i < 300; ++i) c.paint(16777215);
    c.u8(gf_op::post).u8(0);
    EXPECT_FALSE(paint(c, 0, 10, 0, 10));
    EXPECT_EQ(glyph().m, int64_t{300} * 16777215);
    EXPECT_EQ(glyph().paint_color, 0);
    EXPECT_EQ(t.out(),
              "0: ! character extends too far to the right for me\n"
              "1200: ! postamble command within a character!\n!\n");
}

// The file window reads the GF file in blocks, and the painter's fast loop
// takes commands from the bytes held: one character's commands, moved across
// the first block boundary a byte at a time by a special in front of them,
// so that the boundary falls before, inside and after every command, in
// each width of parameter and in the strings of specials, one of them
// longer than a block.  The picture and the warnings must never change.
TEST_F(painter, CommandsAcrossTheBoundariesOfTheFileWindowsBlocks) {
    gf_builder body;
    std::vector<int64_t> warned_at;
    body.paint(0).u8(64).u8(3).paint(2).u8(65).u16(4);  // row 5: black 0..2, 5..8
    body.xxx("ab").u8(71).u8(0);                        // a special, skip1 0
    body.u8(66).u24(1).paint(2).yyy(7).no_op();         // row 4: white 1, black 2
    body.new_row(3).paint(4);                           // row 3: black 3..6
    body.u8(241).u24(static_cast<int>(fw_block_bytes) + 1000).raw(std::string(fw_block_bytes + 1000, 'x'));
    body.u8(72).u16(0).paint(10);  // row 2: white 10
    warned_at.push_back(body.size());
    body.paint(241);                                   // reaches column 251: refused
    body.u8(73).u24(0).paint(20).new_row(0).paint(1);  // row 1 white; row 0: black 0
    warned_at.push_back(body.size());
    body.xxx(std::string("a\x01", 2)).eoc().no_op();
    const std::string picture = rows({"###..####", ".##......", "...####..", ".........", ".........", "#........"});

    for (int64_t before = 0; before <= 12; ++before) {
        // An xxx3 of `length` bytes in front: 4 + length bytes.
        const int64_t length = static_cast<int64_t>(fw_block_bytes) - before - 4;
        gf_builder commands;
        commands.u8(241).u24(static_cast<int>(length)).raw(std::string(static_cast<std::size_t>(length), 'p'));
        commands.bytes.insert(commands.bytes.end(), body.bytes.begin(), body.bytes.end());
        gf_run run;
        run.start_character(commands.bytes, 65, 0, 20, 0, 5);
        ASSERT_TRUE(run.paint_and_encode()) << before << " bytes before the boundary";
        const int64_t start = 4 + length;
        EXPECT_EQ(run.out(), std::to_string(start + warned_at[0]) +
                                 ": ! character extends too far to the right for me\n" +
                                 std::to_string(start + warned_at[1]) + ": ! non-ASCII character in xxx command!\n")
            << before << " bytes before the boundary";
        const char_entry& e = run.state().char_table[65];
        EXPECT_EQ(pxl_reader(run.pxl()).picture(e.raster_ptr, e.pixel_width, e.pixel_height), picture)
            << before << " bytes before the boundary";
        EXPECT_EQ(run.state().gf.gf_pos, static_cast<int64_t>(commands.bytes.size()) - 1)
            << "the no_op after eoc is next";
    }
}

TEST_F(painter, SpecialsYyyNoOpAndUndefinedCommandsInsideACharacter) {
    std::vector<std::string> expected_warnings;
    auto at = [&](const std::string& text) { expected_warnings.push_back(std::to_string(c.size()) + ": ! " + text); };
    c.paint(0);  // black next
    c.xxx("ABC");
    at("non-ASCII character in xxx command!");
    c.u8(239).u8(3).u8(65).u8(127).u8(66);  // one warning, after all three bytes
    c.xxx4(-1);                             // a negative length reads nothing
    c.paint(1);                             // column 0 black: the colour was kept
    c.yyy(0x01020304).no_op();
    for (int op = 250; op <= 255; ++op) {
        at("undefined command " + std::to_string(op) + "!");
        c.u8(op);
    }
    at("undefined command 245!");
    c.u8(245).u8(0x20);  // char_loc takes one byte; what follows is read as commands
    c.u8(1).u8(2);       // white 1, black 2
    at("undefined command 246!");
    c.u8(246).u8(2);
    c.u8(3);  // white 3
    c.u8(1);  // black 1
    c.eoc();
    EXPECT_TRUE(paint(c, 0, 20, 0, 0));
    std::string want;
    for (const std::string& w : expected_warnings) want += w + "\n";
    EXPECT_EQ(t.out(), want);
    EXPECT_EQ(encoded(), rows({"#.##...#"}));
}

TEST_F(painter, PrintableSpecialDrawsNoWarning) {
    c.xxx("ABC").u8(242).s32(2).u8(' ').u8('~').paint(0).paint(1).eoc();
    EXPECT_TRUE(paint(c, 0, 0, 0, 0));
    EXPECT_EQ(t.out(), "");
    EXPECT_EQ(encoded(), rows({"#"}));
}

TEST_F(painter, CommandsThatEndACharacterPrintTheirWarningAndBang) {
    struct ending_case {
        int opcode;
        const char* warning;
    };
    const ending_case cases[] = {
        {67, "boc occurred before eoc"},
        {68, "boc occurred before eoc"},
        {247, "preamble command within a character!"},
        {248, "postamble command within a character!"},
        {249, "postamble command within a character!"},
    };
    for (const ending_case& e : cases) {
        gf_builder commands;
        commands.paint(0).paint(1).u8(e.opcode).u8(1).u8(2).u8(3).u8(4).u8(5);
        gf_run run;
        run.start_character(commands.bytes, 65, 0, 5, 0, 5);
        EXPECT_FALSE(run.paint_and_encode()) << e.opcode;
        EXPECT_EQ(run.out(), "2: ! " + std::string(e.warning) + "\n!\n") << e.opcode;
        EXPECT_EQ(run.state().gf.gf_pos, 3) << "no parameter of opcode " << e.opcode << " is read";
        EXPECT_EQ(run.state().char_table[65].raster_ptr, 0) << "nothing is encoded";
    }
}

TEST_F(painter, EocAsTheLastByteIsAPrematureEnd) {
    c.paint(0).paint(1).eoc();
    t.start_character(c.bytes, 65, 0, 5, 0, 5);
    EXPECT_THROW(t.paint_and_encode(), run_aborted);
    EXPECT_EQ(t.out(), " Bad GF file: the file ended prematurely!");
    EXPECT_EQ(entry().raster_ptr, 0) << "encode_glyph must not run";
    EXPECT_EQ(t.state().pxl.pxl_bytes_out, 4);
}

TEST_F(painter, FileEndingInsideACommandOrItsStringEndsTheRun) {
    struct end_case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string out;
    };
    const end_case cases[] = {
        {"nothing at all", {}, " Bad GF file: the file ended prematurely!"},
        {"paint1 whose parameter is the last byte", {0, 64, 5}, " Bad GF file: the file ended prematurely!"},
        {"skip3 cut short", {73, 0}, " Bad GF file: the file ended prematurely!"},
        {"paint_1 as the last byte", {0, 1}, " Bad GF file: the file ended prematurely!"},
        {"new_row_0 as the last byte", {0, 5, 74}, " Bad GF file: the file ended prematurely!"},
        {"a refused run before the last byte",
         {0, 63, 63, 63, 63, 63},
         "4: ! character extends too far to the right for me\n Bad GF file: the file ended prematurely!"},
        {"a run that would be refused as the last byte",
         {0, 63, 63, 63, 63},
         " Bad GF file: the file ended prematurely!"},
        {"a special cut short",
         {239, 5, 'A', 'B'},
         "0: ! non-ASCII character in xxx command!\n Bad GF file: the file ended prematurely!"},
        {"a printable special that ends with the file",
         {239, 2, 'A', 'B'},
         " Bad GF file: the file ended prematurely!"},
    };
    for (const end_case& e : cases) {
        gf_run run;
        run.start_character(e.bytes, 65, 0, 5, 0, 5);
        EXPECT_THROW(run.paint_and_encode(), run_aborted) << e.what;
        EXPECT_EQ(run.out(), e.out) << e.what;
    }
}

TEST_F(painter, RowsOutsideTheRasterAreDroppedSilently) {
    // clang-format off
    c.skip(16777215)          // n = -60 - 16777216
        .paint(0).paint(4)
        .new_row(0).paint(200)
        .eoc();
    // clang-format on
    EXPECT_TRUE(paint(c, 0, 3, -70, -60));
    EXPECT_EQ(t.out(), "");
    EXPECT_EQ(glyph().n, -60 - 16777216 - 1);
    EXPECT_FALSE(raster_has_black());
    EXPECT_EQ(entry().pixel_width, 0);
    EXPECT_EQ(entry().pixel_height, 0);
}

TEST_F(painter, BoxesWhoseTopRowLiesOutsideTheRaster) {
    struct box_case {
        int64_t min_n, max_n;
    };
    const box_case cases[] = {
        {-70, -71},
        {148, int64_t{-2147483647} - 1},
        {0, -1000},
    };
    for (const box_case& b : cases) {
        gf_builder commands;
        commands.paint(0).paint(5).skip(0).paint(0).paint(5).eoc().no_op();
        gf_run run;
        run.start_character(commands.bytes, 65, 0, 10, b.min_n, b.max_n);
        EXPECT_TRUE(run.paint_and_encode()) << b.max_n;
        EXPECT_EQ(run.out(), "") << b.max_n;
        const char_entry& e = run.state().char_table[65];
        EXPECT_EQ(e.pixel_width, 0) << b.max_n;
        EXPECT_EQ(e.pixel_height, b.max_n - b.min_n + 1) << b.max_n;
        EXPECT_EQ(e.y_offset, b.max_n);
        for (int64_t n = raster_min_n; n <= raster_max_n; ++n) {
            ASSERT_EQ(first_black(run.state().glyph.glyph_raster, n, -50, 250), 251) << "row " << n;
        }
    }
}

TEST_F(painter, RowsBelowTheBoxButInsideTheRasterArePaintedNotEncoded) {
    // clang-format off
    c.paint(0).paint(1)        // row 0: column 0
        .skip(5).paint(0).paint(2)  // row -6: columns 0, 1, outside the box
        .eoc();
    // clang-format on
    EXPECT_TRUE(paint(c, 0, 3, 0, 0));
    EXPECT_TRUE(is_black(glyph().glyph_raster, 0, -6));
    EXPECT_TRUE(is_black(glyph().glyph_raster, 1, -6));
    EXPECT_EQ(entry().pixel_height, 1);
    EXPECT_EQ(encoded(), rows({"#"}));
}

TEST_F(painter, BlackRunsPastTheBoxsRightColumnFillItToTheEnd) {
    // A box of each width, around the word sizes: row 1 black from column
    // `from` to column 249, past the box's right column; row 0 a pixel at
    // column 0 that keeps the left edge; row -1 the same run from a new_row.
    struct width_case {
        int64_t width, from;
    };
    const width_case cases[] = {{10, 3},    {64, 60},  {65, 1},  {65, 64},  {128, 20},
                                {129, 127}, {201, 75}, {249, 0}, {250, 150}};
    for (const width_case& w : cases) {
        gf_builder commands;
        commands.paint(static_cast<int>(w.from)).paint(static_cast<int>(250 - w.from));
        commands.skip(0).paint(0).paint(1);
        commands.new_row(static_cast<int>(w.from)).paint(static_cast<int>(250 - w.from)).eoc().no_op();
        gf_run run;
        run.start_character(commands.bytes, 65, 0, w.width - 1, -1, 1);
        ASSERT_TRUE(run.paint_and_encode()) << w.width;
        EXPECT_EQ(run.out(), "") << w.width;
        const char_entry& e = run.state().char_table[65];
        std::string past(static_cast<std::size_t>(w.from), '.');
        past += std::string(static_cast<std::size_t>(w.width - w.from), '#');
        std::string left = "#" + std::string(static_cast<std::size_t>(w.width - 1), '.');
        EXPECT_EQ(pxl_reader(run.pxl()).picture(e.raster_ptr, e.pixel_width, e.pixel_height), rows({past, left, past}))
            << "width " << w.width << ", from " << w.from;
    }
}

// The painter as plainly as it can be written: a grid of cells and the
// command table, one command at a time.
struct painter_model {
    int64_t min_m, max_m, min_n, max_n;
    int64_t m, n;
    int colour = 0;
    std::vector<char> cells = std::vector<char>(219 * 301);  // row n + 70, column m + 50
    std::string warnings;

    painter_model(int64_t min_m_, int64_t max_m_, int64_t min_n_, int64_t max_n_)
        : min_m(min_m_), max_m(max_m_), min_n(min_n_), max_n(max_n_), m(min_m_), n(max_n_) {}

    void paint(int64_t pos, int64_t d) {
        if (m + d > 250) {
            if (m <= 250) warnings += std::to_string(pos) + ": ! character extends too far to the right for me\n";
        } else if (colour == 1 && n >= -70 && n <= 148) {
            for (int64_t c = m; c < m + d; ++c) cells[static_cast<std::size_t>((n + 70) * 301 + c + 50)] = 1;
        }
        m += d;
        colour = 1 - colour;
    }
    void skip(int64_t d) {
        n -= d + 1;
        m = min_m;
        colour = 0;
    }
    void new_row(int64_t d) {
        n -= 1;
        m = min_m + d;
        colour = 1;
    }
    bool black(int64_t col, int64_t row) const {
        return cells[static_cast<std::size_t>((row + 70) * 301 + col + 50)] != 0;
    }
    // The box narrowed to its black pixels, drawn; empty when all white.
    std::string picture(int64_t& x_offset, int64_t& y_offset) const {
        black_box b =
            narrow_to_black(min_m, max_m, min_n, max_n, [&](int64_t col, int64_t row) { return black(col, row); });
        if (b.empty) return "";
        x_offset = -b.min_m;
        y_offset = b.max_n;
        return rows(b.rows);
    }
};

// Boxes of every width the painter treats apart (rows of one word, of two,
// of four, of the whole raster row), over a raster left full of noise, as
// another character can leave it.
TEST_F(painter, RandomCommandStreamsPaintWhatAPlainModelPaints) {
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 600; ++trial) {
        // The widest boxes start far enough left to be wider than 256.
        const int64_t widest[] = {64, 128, 256, 300};
        std::uniform_int_distribution<int64_t> left(-50, trial % 4 == 3 ? -20 : 240), bottom(-70, 140), size(1, 70);
        std::uniform_int_distribution<int64_t> width(0, widest[trial % 4]);
        int64_t min_m = left(rng), min_n = bottom(rng);
        int64_t max_m = std::min<int64_t>(250, min_m + width(rng)), max_n = std::min<int64_t>(148, min_n + size(rng));
        painter_model model(min_m, max_m, min_n, max_n);
        gf_builder commands;
        std::uniform_int_distribution<int> kind(0, 99), small(0, 63), medium(64, 300), rows_down(0, 4), offset(0, 164);
        int count = std::uniform_int_distribution<int>(1, 120)(rng);
        for (int i = 0; i < count; ++i) {
            int64_t pos = commands.size();
            int k = kind(rng);
            if (k < 60) {
                int d = small(rng);
                commands.paint(d);
                model.paint(pos, d);
            } else if (k < 68) {
                int d = medium(rng);
                commands.paint(d);
                model.paint(pos, d);
            } else if (k < 70) {
                commands.u8(66).u24(16777215);  // a run that can only be refused
                model.paint(pos, 16777215);
            } else if (k < 80) {
                int d = rows_down(rng);
                commands.skip(d);
                model.skip(d);
            } else if (k < 92) {
                int d = k < 89 ? small(rng) % 20 : offset(rng);
                commands.new_row(d);
                model.new_row(d);
            } else if (k < 95) {
                commands.xxx("ok").yyy(k).no_op();
            } else {
                commands.xxx4(-k);
            }
        }
        commands.eoc();
        gf_run run;
        std::vector<uint8_t> bytes = commands.bytes;
        bytes.push_back(gf_op::no_op);
        run.start_character(bytes, 33, min_m, max_m, min_n, max_n);
        auto& bits = run.state().glyph.glyph_raster.bits;
        for (std::size_t k = 0; k < bits.size(); ++k)
            bits[k] = k % raster_row_words == raster_row_words - 1 ? 0 : rng();
        ASSERT_TRUE(run.paint_and_encode()) << "trial " << trial;
        ASSERT_EQ(run.out(), model.warnings) << "trial " << trial;
        ASSERT_EQ(run.state().glyph.paint_color, model.colour) << "trial " << trial;
        int64_t x_offset = 0, y_offset = 0;
        std::string want = model.picture(x_offset, y_offset);
        const char_entry& e = run.state().char_table[33];
        std::string got = pxl_reader(run.pxl()).picture(e.raster_ptr, e.pixel_width, e.pixel_height);
        ASSERT_EQ(got, want) << "trial " << trial;
        if (!want.empty()) {
            ASSERT_EQ(e.x_offset, x_offset) << "trial " << trial;
            ASSERT_EQ(e.y_offset, y_offset) << "trial " << trial;
        }
    }
}

}  // namespace
