/*
 * Tests the reading and checking of PXL fonts on files built in memory. A builder lays out a small
 * sound font, sample(); a test overwrites bytes in a copy, and read() returns the parsed font with
 * its list of problems. One parameterized suite pairs single defects with the offset and wording
 * they must give, while the other tests cover sound files, several defects at once, and mass
 * truncation and byte changes. Many expected numbers follow from the layout of sample(), so
 * changing that font means working them out again.
 */
#include "pxlshow/pxl_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "pxl/layout.h"
#include "pxl_builder.h"

namespace pxlshow {
namespace {

using testing::built_pxl;
using testing::pxl_builder;

// Three characters: a one-word-row raster, a two-word-row raster (33 wide,
// so its second word holds one pixel and 31 padding bits) and an empty one
// stored last, whose pointer therefore equals dir_ptr.
built_pxl sample() {
    // Word 0 is the identification word, words 1 and 2 hold character 65 and words 3 to 6
    // character 66 (two rows of two words), so the directory starts at word 7, byte 28. Its 128
    // entries take 2048 bytes and the trailer 20, which makes 2096 bytes in all. The word numbers
    // and sizes in the defects table rest on this order.
    return pxl_builder()
        .trailer(-5, 1000, 10 << 20)
        .add(65, 0, 1, 0x80000, {"#.#", ".#."})
        .add(66, -1, 0, 0x100000, {std::string(33, '#'), std::string(32, '.') + "#"})
        .add_blank(0, 0, 0, 0, 0, 0)
        .build();
}

pxl_font read(const built_pxl& b) { return testing::check_bytes(b.bytes.data(), b.bytes.size()); }

TEST(pxl_file, SampleIsSound) {
    const built_pxl b = sample();
    ASSERT_EQ(b.dir_ptr, 7);
    ASSERT_EQ(b.raster_ptr[0], 7u);  // the empty raster sits right at the directory
    const pxl_font f = read(b);
    for (const pxl_problem& p : f.problems) ADD_FAILURE() << p.offset << ": " << p.text;
    ASSERT_TRUE(f.sound());
    EXPECT_EQ(f.check_sum, -5);
    EXPECT_EQ(f.mag, 1000);
    EXPECT_EQ(f.design_size, 10 << 20);
    EXPECT_EQ(f.dir_ptr, 7);
    EXPECT_EQ(f.chars[65].width, 3);
    EXPECT_EQ(f.chars[65].height, 2);
    EXPECT_EQ(f.chars[66].x_offset, -1);
    EXPECT_EQ(f.chars[66].tfm_width, 0x100000);
    EXPECT_TRUE(f.chars[0].present());
    EXPECT_FALSE(f.chars[1].present());
    EXPECT_TRUE(f.raster_ok[0] && f.raster_ok[65] && f.raster_ok[66]);
}

TEST(pxl_file, PixelsReadBack) {
    testing::read_back f(sample().bytes);
    const char* rows[] = {"#.#", ".#."};
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(f.pixel(65, r, c), rows[r][c] == '#') << r << c;
    }
    for (uint32_t c = 0; c < 33; ++c) {
        EXPECT_TRUE(f.pixel(66, 0, c)) << c;
        // Row 1 has only its last pixel black, in the first bit of the second word, so a reader
        // that stayed in the row's first word would fail here.
        EXPECT_EQ(f.pixel(66, 1, c), c == 32) << c;
    }
}

// Fields are unsigned (width, height, raster pointer) or signed (offsets,
// TFM width, trailer) as the layout says, whatever their top bit.
TEST(pxl_file, FieldSignedness) {
    // 40000 and 65535 would come out negative if read as signed 16-bit values (40000 as -25536).
    // The 0 width of character 11 makes its 65535 rows take no words, so the file stays small.
    built_pxl b = pxl_builder()
                      .trailer(INT32_MIN, -1, 1)
                      .add_blank(10, 40000, 1, -32768, 32767, -7)
                      .add_blank(11, 0, 65535, 0, 0, 0)
                      .build();
    const pxl_font f = read(b);
    ASSERT_TRUE(f.sound()) << (f.problems.empty() ? "" : f.problems[0].text);
    EXPECT_EQ(f.check_sum, INT32_MIN);
    EXPECT_EQ(f.mag, -1);
    EXPECT_EQ(f.chars[10].width, 40000);
    EXPECT_EQ(f.chars[10].x_offset, -32768);
    EXPECT_EQ(f.chars[10].y_offset, 32767);
    EXPECT_EQ(f.chars[10].tfm_width, -7);
    EXPECT_EQ(f.chars[11].height, 65535);
}

TEST(pxl_file, SmallestFileHasNoCharacters) {
    const built_pxl b = pxl_builder().build();
    EXPECT_EQ(b.bytes.size(), 2072u);
    const pxl_font f = read(b);
    EXPECT_TRUE(f.sound());
    for (const pxl_char& c : f.chars) EXPECT_FALSE(c.present());
}

// Bits right of the last pixel matter only when the width is not a
// multiple of 32: a full last word is all pixels.
TEST(pxl_file, FullWordRowsHaveNoPadding) {
    const pxl_font f = read(pxl_builder().add(1, 0, 0, 0, {std::string(64, '#')}).build());
    EXPECT_TRUE(f.sound());
}

// One row of the table below: a way to break sample() and the single report that must follow.
struct defect {
    const char* name;
    std::function<void(built_pxl&)> spoil;
    // Worked out before the damage, since a spoiled copy may be empty or of another length: for
    // odd_length it gives 2096, where the surplus byte begins.
    std::function<int64_t(const built_pxl&)> where;  // of the unspoiled file
    const char* says;
    bool frame_ok;  // whether the trailer can still be located
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name; without it a
// failing case would show the raw bytes of the struct.
void PrintTo(const defect& d, std::ostream* os) { *os << d.name; }

class pxl_defect : public ::testing::TestWithParam<defect> {};

// Exactly one problem is demanded, so a defect that sets off follow-on reports fails too. The
// count is asserted before problems[0] is read, because the list may be empty.
TEST_P(pxl_defect, IsReportedOnceWithItsOffset) {
    const defect& d = GetParam();
    const built_pxl original = sample();
    built_pxl b = original;
    d.spoil(b);
    const pxl_font f = read(b);
    EXPECT_FALSE(f.sound());
    EXPECT_EQ(f.frame_ok, d.frame_ok);
    ASSERT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].offset, d.where(original));
    EXPECT_NE(f.problems[0].text.find(d.says), std::string::npos) << f.problems[0].text;
}

int64_t size_of(const built_pxl& b) { return static_cast<int64_t>(b.bytes.size()); }
// The directory pointer is the last word but one, before the closing identification word: byte
// 2088 of the 2096 in sample().
int64_t dir_ptr_at(const built_pxl& b) { return size_of(b) - 8; }

// Many rows sit one step past a limit. Pointer 7 is refused for character 65, which has pixels,
// though the empty character 0 may hold it and fails at 8. Height 7 needs words 1 to 7, one more
// than the raster area has. A directory pointer of 8 gives 8 * 4 + 2068 = 2100 bytes. Width 65535
// takes 2048 words a row, 4096 for two rows. Width 2 turns the third pixel of character 65 into
// padding, and only row 0 has it black.
const defect defects[] = {
    {"empty_file", [](built_pxl& b) { b.bytes.clear(); }, [](const built_pxl&) { return int64_t{0}; },
     "ends after 0 bytes; even a font without characters takes 2072", false},
    {"one_word_short_of_the_smallest_file", [](built_pxl& b) { b.bytes.resize(2068); },
     [](const built_pxl&) { return int64_t{2068}; }, "ends after 2068 bytes", false},
    {"odd_length", [](built_pxl& b) { b.bytes.push_back(0); }, size_of,
     "bytes long, not a whole number of 4-byte words", false},
    {"first_id", [](built_pxl& b) { b.put32(0, 1002); }, [](const built_pxl&) { return int64_t{0}; },
     "the identification word is 1002, not 1001", false},
    {"last_id", [](built_pxl& b) { b.put32(size_of(b) - 4, 0xffffffff); },
     [](const built_pxl& b) { return size_of(b) - 4; }, "the closing identification word is -1, not 1001", false},
    {"dir_ptr_zero", [](built_pxl& b) { b.put32(dir_ptr_at(b), 0); }, dir_ptr_at, "the directory pointer is 0", false},
    {"dir_ptr_negative", [](built_pxl& b) { b.put32(dir_ptr_at(b), 0x80000000); }, dir_ptr_at,
     "the directory pointer is -2147483648", false},
    {"dir_ptr_one_too_far", [](built_pxl& b) { b.put32(dir_ptr_at(b), 8); }, dir_ptr_at,
     "the directory pointer 8 makes a file of 2100 bytes, but this one has 2096", false},
    {"dir_ptr_huge", [](built_pxl& b) { b.put32(dir_ptr_at(b), 0x7fffffff); }, dir_ptr_at,
     "the directory pointer 2147483647 makes a file of 8589936656 bytes", false},
    {"raster_ptr_at_directory", [](built_pxl& b) { b.put32(b.entry(65) + pxl::entry_raster_ptr, 7); },
     [](const built_pxl& b) { return b.entry(65) + pxl::entry_raster_ptr; },
     "character 65: raster pointer 7 is outside the raster area, words 1 .. 6", true},
    {"raster_ptr_all_ones", [](built_pxl& b) { b.put32(b.entry(66) + pxl::entry_raster_ptr, 0xffffffff); },
     [](const built_pxl& b) { return b.entry(66) + pxl::entry_raster_ptr; },
     "character 66: raster pointer 4294967295 is outside", true},
    {"empty_raster_past_directory", [](built_pxl& b) { b.put32(b.entry(0) + pxl::entry_raster_ptr, 8); },
     [](const built_pxl& b) { return b.entry(0) + pxl::entry_raster_ptr; }, "character 0: raster pointer 8 is outside",
     true},
    {"raster_runs_into_directory", [](built_pxl& b) { b.put32(b.entry(66) + pxl::entry_raster_ptr, 4); },
     [](const built_pxl& b) { return b.entry(66) + pxl::entry_raster_ptr; },
     "character 66: its raster of 4 words from word 4 runs past the raster area, which ends at "
     "word 6",
     true},
    {"height_too_large", [](built_pxl& b) { b.put16(b.entry(65) + pxl::entry_height, 7); },
     [](const built_pxl& b) { return b.entry(65) + pxl::entry_raster_ptr; },
     "character 65: its raster of 7 words from word 1", true},
    {"height_all_ones", [](built_pxl& b) { b.put16(b.entry(65) + pxl::entry_height, 0xffff); },
     [](const built_pxl& b) { return b.entry(65) + pxl::entry_raster_ptr; }, "character 65: its raster of 65535 words",
     true},
    {"width_all_ones", [](built_pxl& b) { b.put16(b.entry(66) + pxl::entry_width, 0xffff); },
     [](const built_pxl& b) { return b.entry(66) + pxl::entry_raster_ptr; }, "character 66: its raster of 4096 words",
     true},
    {"padding_bit_in_second_row", [](built_pxl& b) { b.put32(4 * 2, b.get32(4 * 2) | 1); },
     [](const built_pxl&) { return int64_t{4 * 2}; }, "character 65, row 1: the bits right of the last pixel are not 0",
     true},
    {"padding_bits_in_both_rows_of_wide_char",
     [](built_pxl& b) {
         // Word 4 ends row 0 and word 6 ends row 1. Pixel 32 takes the top bit of each, so
         // 0x40000000 is the first padding bit; both rows share one report, placed at the first.
         b.put32(4 * 4, b.get32(4 * 4) | 0x40000000);
         b.put32(4 * 6, b.get32(4 * 6) | 0x00000100);
     },
     [](const built_pxl&) { return int64_t{4 * 4}; },
     "character 66, row 0 and 1 more: the bits right of the last pixel are not 0", true},
    {"narrower_width_exposes_pixels_as_padding", [](built_pxl& b) { b.put16(b.entry(65) + pxl::entry_width, 2); },
     [](const built_pxl&) { return int64_t{4 * 1}; }, "character 65, row 0: the bits right", true},
};

INSTANTIATE_TEST_SUITE_P(each, pxl_defect, ::testing::ValuesIn(defects),
                         [](const auto& test) { return std::string(test.param.name); });

// Every frame problem is reported, not just the first, in file order; the
// characters of a file whose frame is broken are not looked at.
TEST(pxl_file, FrameProblemsAreAllReported) {
    built_pxl b = sample();
    b.put32(0, 0);
    b.put32(size_of(b) - 4, 0);
    b.put32(dir_ptr_at(b), 0);
    const pxl_font f = read(b);
    ASSERT_EQ(f.problems.size(), 3u);
    EXPECT_EQ(f.problems[0].offset, 0);
    EXPECT_EQ(f.problems[1].offset, size_of(b) - 8);
    EXPECT_EQ(f.problems[2].offset, size_of(b) - 4);
    EXPECT_FALSE(f.frame_ok);
}

// Character problems are reported for every character, and the sound ones
// stay usable.
TEST(pxl_file, CharacterProblemsAreAllReported) {
    built_pxl b = sample();
    // Character 65 is spoiled first, yet character 0 must be reported first: the order follows the
    // directory, not the changes.
    b.put32(b.entry(65) + pxl::entry_raster_ptr, 100);
    b.put32(b.entry(0) + pxl::entry_raster_ptr, 100);
    const pxl_font f = read(b);
    ASSERT_EQ(f.problems.size(), 2u);
    EXPECT_EQ(f.problems[0].offset, b.entry(0) + pxl::entry_raster_ptr);
    EXPECT_EQ(f.problems[1].offset, b.entry(65) + pxl::entry_raster_ptr);
    EXPECT_TRUE(f.frame_ok);
    EXPECT_FALSE(f.raster_ok[65]);
    EXPECT_TRUE(f.raster_ok[66]);
}

// Shared rasters are allowed: two codes may point at the same words.
TEST(pxl_file, SharedRasterIsSound) {
    built_pxl b = sample();
    for (int field : {pxl::entry_width, pxl::entry_height})
        b.put16(b.entry(67) + field, static_cast<uint16_t>(field == pxl::entry_width ? 3 : 2));
    // Words 1 and 2 already belong to character 65; the same 3 by 2 size keeps the padding bits
    // clear for character 67 too.
    b.put32(b.entry(67) + pxl::entry_raster_ptr, 1);
    const pxl_font f = read(b);
    EXPECT_TRUE(f.sound());
    EXPECT_TRUE(f.chars[67].present());
}

// Every truncation and every single-byte change of a small file is read
// without a fault; this is the fuzz target's job in miniature, run under
// the sanitizers with the rest of the suite.
TEST(pxl_file, EveryTruncationAndByteFlipIsSafe) {
    const built_pxl b = sample();
    for (size_t n = 0; n <= b.bytes.size(); ++n) {
        const pxl_font f = testing::check_bytes(b.bytes.data(), n);
        EXPECT_EQ(f.sound(), n == b.bytes.size());
    }
    for (size_t i = 0; i < b.bytes.size(); ++i) {
        for (unsigned char v : {0x00, 0x80, 0xff}) {
            std::vector<unsigned char> copy = b.bytes;
            copy[i] = v;
            testing::read_back f(copy);
            // Pixels are read only from a font found sound; a changed width or height may still
            // leave it so, and the loops then follow the changed size.
            if (!f.font.sound()) continue;
            for (int code = 0; code < 128; ++code) {
                const pxl_char& c = f.font.chars[code];
                if (!c.present()) continue;
                for (uint32_t r = 0; r < c.height; ++r) {
                    for (uint32_t col = 0; col < c.width; ++col) (void)f.pixel(code, r, col);
                }
            }
        }
    }
}

}  // namespace
}  // namespace pxlshow
