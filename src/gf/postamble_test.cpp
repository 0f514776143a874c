/*
 * Builds small GF files in memory, runs the postamble code on them and compares the console text,
 * font parameters and TFM widths with expected values. Tests go through locate_postamble first and
 * read_postamble second, because the second starts where the first leaves the reader; tests about
 * one half call it directly. Fatal endings arrive as run_aborted, after which the text printed so
 * far can still be checked. Table tests give each case a gf_run of its own, so output and widths
 * do not carry over. print_fixed is tested apart, by a table and then over every 16-bit fraction.
 */
#include "gf/postamble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "console.h"
#include "gf_builder.h"
#include "gf_run.h"

namespace {

// Finds and reads the postamble as the run does, keeping what it returns.
void find_and_read(unit_parts& r) {
    // Must come first: read_postamble takes the byte just before the reader's position as the post
    // command and does not check it again.
    locate_postamble(r.gf, r.rep);
    ::postamble p = read_postamble(r.gf, r.rep, r.char_table);
    // Reached only when nothing was fatal. After an abort font and postamble_pos keep their
    // earlier values, while char_table, filled in place, may already hold widths from the locators
    // read before the failure.
    r.font = p.font;
    r.postamble_pos = p.pos;
}

// Finds and reads the postamble of `bytes` as a run does; the console
// report, up to and including any fatal message.
class postamble : public ::testing::Test {
protected:
    // Catches only run_aborted, so any other exception still fails the test. The flag is reset on
    // each call, and the text is returned either way, which lets a test compare the normal lines
    // and the fatal message as one string.
    std::string report(const std::vector<uint8_t>& bytes) {
        t.open(bytes);
        aborted = false;
        try {
            find_and_read(t.state());
        } catch (const run_aborted&) {
            aborted = true;
        }
        return t.out();
    }
    std::string report(const gf_builder& gf) { return report(gf.bytes); }

    unit_parts& run() { return t.state(); }

    gf_run t;
    bool aborted = false;
};

// The lines that a postamble with the builder's defaults prints, post at
// byte 3 (after a preamble with an empty comment).
std::string default_report() { return default_postamble_report(3); }

TEST_F(postamble, ReportsTheFontsParametersAndKeepsThem) {
    gf_builder gf;
    gf.pre();
    // 0x00a00000 is 10 with 20 fraction bits and 0x8000 is 1/32. The report divides the sum,
    // 10518528, by 16 to get 657408, which print_fixed shows as 10 + 2048/65536 = 10.03125.
    gf.design_size = 0x00a00000 + 0x8000;  // 10.03125 pt
    gf.check_sum = -1;
    gf.hppp = 272046;
    gf.vppp = 272047;
    gf.box[0] = -2;
    gf.box[1] = 30;
    gf.box[2] = -8;
    gf.box[3] = 2147483647;
    // Mixes both locator forms, leaves the codes out of order and puts no_op before, between and
    // after them; the negative width shows that widths are read as signed numbers.
    gf.post().no_op().char_loc(0, 111).no_op().no_op().char_loc0(127, -222).char_loc(65, 333).post_post(3).ending();
    EXPECT_EQ(report(gf),
              "Postamble starts at byte 3.\n"
              "design size = 10518528 (10.03125)\n"
              "check sum = -1\n"
              "hppp = 272046 (4.1511)\n"
              "vppp = 272047 (4.15111)\n"
              "mag = 1500\n"
              "min m = -2, max m = 30\n"
              "min n = -8, max n = 2147483647\n");
    EXPECT_FALSE(aborted);
    EXPECT_EQ(run().postamble_pos, 3);
    EXPECT_EQ(run().font.design_size, 10518528);
    EXPECT_EQ(run().font.check_sum, -1);
    EXPECT_EQ(run().font.hppp, 272046);
    EXPECT_EQ(run().font.vppp, 272047);
    EXPECT_EQ(run().font.mag, 1500);
    // Goes through all 128 codes, so a width stored under a wrong code is noticed as well as one
    // that is lost.
    for (int c = 0; c < 128; ++c) {
        int32_t want = c == 0 ? 111 : c == 127 ? -222 : c == 65 ? 333 : 0;
        EXPECT_EQ(run().char_table[static_cast<std::size_t>(c)].tfm_width, want) << "code " << c;
    }
}

TEST_F(postamble, LocateLeavesTheReaderJustBehindPost) {
    gf_builder gf;
    gf.pre("comment").post().post_post(gf.post_pos).ending(9);
    t.open(gf.bytes);
    locate_postamble(run().gf, run().rep);
    // One past post is what read_postamble counts on when it computes the position as gf_pos - 1.
    EXPECT_EQ(run().gf.gf_pos, gf.post_pos + 1);
}

TEST_F(postamble, ShortFilesAndFilesOfSignatureBytes) {
    struct short_case {
        std::vector<uint8_t> bytes;
        const char* out;
    };
    // The scan starts at size - 4. Files of 0 to 3 bytes give a negative start and end in the ID
    // byte message, while 4 bytes give a start of 0, which is already the all-223s answer.
    const short_case cases[] = {
        {{}, " Bad GF file: ID byte is 0!"},
        {{131}, " Bad GF file: ID byte is 0!"},  // the scan starts outside the file
        {{131, 131}, " Bad GF file: ID byte is 0!"},
        {{131, 131, 131}, " Bad GF file: ID byte is 0!"},
        {{131, 131, 131, 131}, " Bad GF file: all 223s!"},  // nothing is read at all
        {{247, 223, 223, 223, 223, 223, 223, 223}, " Bad GF file: all 223s!"},
        {{131, 223, 223, 223, 223, 223}, " Bad GF file: all 223s!"},    // byte 0 is never read
        {{0, 223, 223, 223, 223, 1, 2, 3}, " Bad GF file: all 223s!"},  // nor the last three
        {{247, 131, 0, 0, 0, 3, 130, 223, 223, 223, 223}, " Bad GF file: ID byte is 130!"},
        {{247, 131, 0, 0, 0, 1, 131, 7, 223, 223, 223}, " Bad GF file: ID byte is 7!"},  // the last three are skipped
    };
    for (const short_case& c : cases) {
        gf_run run;
        run.open(c.bytes);
        EXPECT_THROW(locate_postamble(run.state().gf, run.state().rep), run_aborted) << c.out;
        EXPECT_EQ(run.out(), c.out) << c.bytes.size() << " bytes";
    }
}

TEST_F(postamble, IdentificationByteTooNearTheStartLeavesNoRoomForThePointer) {
    for (int position = 1; position <= 3; ++position) {
        // The identification byte lands at index `position`, so the pointer would start at
        // position - 4, between -3 and -1. No value can pass there: a negative one fails the first
        // half of the range test, and zero or more is greater than the negative position.
        std::vector<uint8_t> bytes(static_cast<std::size_t>(position), 0);
        bytes[0] = 247;
        bytes.push_back(131);
        bytes.insert(bytes.end(), 4, 223);
        gf_run run;
        run.open(bytes);
        EXPECT_THROW(locate_postamble(run.state().gf, run.state().rep), run_aborted);
        std::string at = std::to_string(position - 4);
        // The pointer's value comes from a read that begins before the file, so the pattern
        // accepts any number and fixes only the byte position.
        EXPECT_TRUE(std::regex_match(run.out(), std::regex(" Bad GF file: post pointer -?[0-9]+ at byte " + at + "!")))
            << "identification byte at " << position << ": " << run.out();
    }
}

TEST_F(postamble, PostPointerChecks) {
    struct pointer_case {
        int64_t pointer;
        const char* out;
    };
    // pre (3 bytes), post at 3, its 36 bytes, post_post at 40, the pointer
    // at 41..44, the identification byte at 45.
    const pointer_case cases[] = {
        {-5, " Bad GF file: post pointer -5 at byte 41!"},
        {42, " Bad GF file: post pointer 42 at byte 41!"},
        {-2147483647 - 1, " Bad GF file: post pointer -2147483648 at byte 41!"},
        {41, " Bad GF file: byte 41 is not post!"},  // its own position passes the range test
        {0, " Bad GF file: byte 0 is not post!"},
        {40, " Bad GF file: byte 40 is not post!"},
        {4, " Bad GF file: byte 4 is not post!"},
    };
    // The range test accepts 0 to 41 here, so 42 is the first value too large. The in-range cases
    // get past it and fail on the opcode instead, which gives the other message.
    for (const pointer_case& c : cases) {
        gf_builder gf;
        gf.pre().post().post_post(c.pointer).ending();
        gf_run run;
        run.open(gf.bytes);
        EXPECT_THROW(locate_postamble(run.state().gf, run.state().rep), run_aborted) << c.pointer;
        EXPECT_EQ(run.out(), c.out);
    }
}

TEST_F(postamble, SignatureBytes) {
    struct signature_case {
        int count;
        const char* warning;
    };
    // Three is the smallest count that gets this far. With two, the scan would start at byte 44,
    // the last byte of the pointer, and report its 3 as the ID byte.
    const signature_case cases[] = {
        {3, "0: ! not enough signature bytes at end of file\n"},
        {4, ""},
        {5, ""},
        {12, ""},
    };
    for (const signature_case& c : cases) {
        gf_builder gf;
        gf.pre().post().post_post(3).ending(c.count);
        gf_run run;
        run.open(gf.bytes);
        find_and_read(run.state());
        EXPECT_EQ(run.out(), default_report() + c.warning) << c.count << " signature bytes";
    }
}

TEST_F(postamble, SignatureByteOtherThan223BeforeTheEndIsFatal) {
    gf_builder gf;
    // The 0 is at byte 48 of 51, among the last three bytes that locate_postamble skips, so it is
    // read_postamble's forward pass that finds it.
    gf.pre().post().post_post(3).u8(131).u8(223).u8(223).u8(0).u8(223).u8(223);
    EXPECT_EQ(report(gf), default_report() + " Bad GF file: signature in byte 48 should be 223!");
    EXPECT_TRUE(aborted);
}

TEST_F(postamble, LastByteOfTheFileIsNotJudged) {
    gf_builder gf;
    // The 7 is at byte 50, after four 223s at 46 to 49. Reading it stops the loop, but the end of
    // the file is then already known, so there is no fatal message, and the count of five bytes
    // gives no warning.
    gf.pre().post().post_post(3).ending(4).u8(7);
    EXPECT_EQ(report(gf), default_report());
    EXPECT_FALSE(aborted);
}

TEST_F(postamble, LocatorsNameCodesUpTo127) {
    gf_builder gf;
    // The limit is checked as each locator is read, so the width of code 0 is stored before code
    // 200 ends the run.
    gf.pre().post().char_loc(0, 5).char_loc(200, 6).post_post(3).ending();
    EXPECT_EQ(report(gf), default_report() + " Character number too large");
    EXPECT_TRUE(aborted);
    EXPECT_EQ(run().char_table[0].tfm_width, 5);

    gf_builder gf0;
    gf0.pre().post().char_loc0(128, 6).post_post(3).ending();
    gf_run run0;
    run0.open(gf0.bytes);
    // Called outside EXPECT_THROW so that the abort is shown to come from read_postamble. Code 128
    // is the first one over the limit, here in the short locator form.
    locate_postamble(run0.state().gf, run0.state().rep);
    EXPECT_THROW(read_postamble(run0.state().gf, run0.state().rep, run0.state().char_table), run_aborted);
    EXPECT_EQ(run0.out(), default_report() + " Character number too large");
}

TEST_F(postamble, CodeNamedTwiceKeepsItsLastWidth) {
    gf_builder gf;
    // Each locator simply overwrites the entry for its code, whichever form it has, so 200
    // replaces 100 for code 65.
    gf.pre().post().char_loc(65, 100).char_loc0(66, 7).char_loc0(65, 200).post_post(3).ending();
    EXPECT_EQ(report(gf), default_report());
    EXPECT_EQ(run().char_table[65].tfm_width, 200);
    EXPECT_EQ(run().char_table[66].tfm_width, 7);
}

TEST_F(postamble, WithoutLocatorsEveryWidthStaysZero) {
    gf_builder gf;
    gf.pre().post().post_post(3).ending();
    EXPECT_EQ(report(gf), default_report());
    for (const char_entry& e : run().char_table) EXPECT_EQ(e.tfm_width, 0);
}

TEST_F(postamble, LocatorsEndedByYyyOrXxxTakeTheNextFourBytesAsThePointer) {
    // Any opcode that is neither a locator nor no_op ends the loop. The 3 after it is then read as
    // the pointer and matches, so one warning is all that is printed.
    for (int opcode : {243, 239, 250}) {
        gf_builder gf;
        gf.pre().post().char_loc(65, 9).u8(opcode).s32(3).ending();
        gf_run run;
        run.open(gf.bytes);
        find_and_read(run.state());
        EXPECT_EQ(run.out(), default_report() + "0: ! should be postpost!\n") << "opcode " << opcode;
        EXPECT_EQ(run.state().char_table[65].tfm_width, 9);
    }
}

TEST_F(postamble, MisreadEndingGivesEveryWarningInTurn) {
    // A yyy where post_post belongs: its four bytes are taken as the
    // pointer (7, not 3), the real post_post as the identification byte, and
    // the real pointer's first byte as a signature byte.
    gf_builder gf;
    // The tail itself is sound, with the pointer 3 at bytes 46 to 49, so locate_postamble succeeds
    // and the trouble shows up only in the forward read.
    gf.pre().post().yyy(7).post_post(3).ending();
    EXPECT_EQ(report(gf), default_report() +
                              "0: ! should be postpost!\n"
                              "0: ! postamble pointer should be 3 not 7\n"
                              "0: ! identification byte should be 131\n"
                              " Bad GF file: signature in byte 46 should be 223!");
}

TEST_F(postamble, SignedNumbersAndFixedPointInTheReport) {
    struct report_case {
        int32_t design_size, check_sum, hppp;
        const char* lines;
    };
    // The design size is divided by 16 with truncation toward zero: -17 and -16 both become -1 and
    // print -0.00002, while 15 becomes 0 and prints without a sign or decimals.
    const report_case cases[] = {
        {-17, -2147483647 - 1, 0,
         "design size = -17 (-0.00002)\ncheck sum = -2147483648\nhppp = 0 (0)\nvppp = 0 (0)\nmag = 0\n"},
        {-16, 1, -272046,
         "design size = -16 (-0.00002)\ncheck sum = 1\nhppp = -272046 (-4.1511)\nvppp = -272046 (-4.1511)\nmag = "
         "-1500\n"},
        {15, -1, 65536, "design size = 15 (0)\ncheck sum = -1\nhppp = 65536 (1)\nvppp = 65536 (1)\nmag = 361\n"},
    };
    for (const report_case& c : cases) {
        gf_builder gf;
        gf.design_size = c.design_size;
        gf.check_sum = c.check_sum;
        gf.hppp = gf.vppp = c.hppp;
        gf.pre().post().post_post(3).ending();
        gf_run run;
        run.open(gf.bytes);
        find_and_read(run.state());
        EXPECT_EQ(run.out(), std::string("Postamble starts at byte 3.\n") + c.lines +
                                 "min m = 0, max m = 0\nmin n = 0, max n = 0\n");
        EXPECT_EQ(run.state().font.check_sum, c.check_sum);
    }
}

TEST_F(postamble, FileEndingInsideThePostambleEndsTheLocatorsWithWarnings) {
    // The tail that locate_postamble checks points back to a post whose
    // parameters run on into that same tail.
    gf_builder gf;
    // Post is at byte 3, -1 at 4 to 7 and the pointer 3 at 8 to 11. The forward read takes the -1
    // as the pointer it discards and the 3 as the design size, then runs through the ending and
    // past the end of the file.
    gf.pre().u8(248).s32(-1).s32(3).ending();
    t.open(gf.bytes);
    locate_postamble(run().gf, run().rep);
    std::string out;
    EXPECT_NO_THROW(read_postamble(run().gf, run().rep, run().char_table));
    out = t.out();
    // Only these two warnings are looked for, since the other lines depend on what reads past the
    // end return.
    EXPECT_NE(out.find("0: ! should be postpost!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0: ! not enough signature bytes at end of file\n"), std::string::npos) << out;
}

// Uses a new console and report per call, so the text holds one value only; the report is flushed
// before the text is taken.
std::string fixed(int32_t s) {
    console c;
    report r{c.stream()};
    print_fixed(r, s);
    flush_report(r);
    return c.text();
}

TEST(print_fixed, ValuesOfTheTable) {
    struct fixed_case {
        int32_t value;
        const char* text;
    };
    // 6554 stops after one digit: t is 65545, which gives 1 and leaves 90, not above the delta of
    // 100. 1024 is exactly 0.015625 and rounds up in the fifth digit. The lowest int32_t has no
    // positive counterpart in 32 bits, hence the 64-bit magnitude in print_fixed.
    const fixed_case cases[] = {
        {0, "0"},
        {1, "0.00002"},
        {1024, "0.01563"},
        {6554, "0.1"},
        {32768, "0.5"},
        {65535, "0.99998"},
        {65536, "1"},
        {272046, "4.1511"},
        {272047, "4.15111"},
        {655360, "10"},
        {-1, "-0.00002"},
        {-98304, "-1.5"},
        {2147483647, "32767.99998"},
        {-2147483647 - 1, "-32768"},
        {-2147483647, "-32767.99998"},
        {3, "0.00005"},
        {13107, "0.2"},
        {-65536, "-1"},
    };
    for (const fixed_case& c : cases) EXPECT_EQ(fixed(c.value), c.text) << "value " << c.value;
}

// Whether the decimal fraction f / 10^digits comes back as `frac` / 65536
// when taken to the nearest 65536th, halves up.
bool comes_back(int64_t f, int digits, int64_t frac) {
    // Adding half the divisor before an integer division rounds to nearest. For f = 1 and one
    // digit, (131072 + 10) / 20 is 6554, so 0.1 stands for 6554. Valid for f of zero or more.
    int64_t den = 1;
    for (int i = 0; i < digits; ++i) den *= 10;
    return (2 * f * 65536 + den) / (2 * den) == frac;
}

TEST(print_fixed, EveryFractionPrintsItsShortestNearestDecimal) {
    for (int64_t frac = 1; frac < 65536; ++frac) {
        // Runs each fraction with a zero and a nonzero integer part, since the digits after the
        // point must not depend on it.
        for (int64_t whole : {int64_t{0}, int64_t{7}}) {
            auto s = static_cast<int32_t>(whole * 65536 + frac);
            std::string text = fixed(s);
            std::string head = std::to_string(whole) + ".";
            ASSERT_EQ(text.substr(0, head.size()), head) << "value " << s;
            std::string digits = text.substr(head.size());
            ASSERT_GE(digits.size(), 1u) << "value " << s;
            ASSERT_LE(digits.size(), 5u) << "value " << s;
            int n = static_cast<int>(digits.size());
            // The conversion drops leading zeros, so 00002 becomes 2; n keeps the digit count that
            // gives f its scale.
            int64_t f = std::stoll(digits);
            ASSERT_TRUE(comes_back(f, n, frac)) << "value " << s << " printed " << text;
            // No shorter decimal comes back.
            for (int shorter = 0; shorter < n; ++shorter) {
                int64_t den = 1;
                for (int i = 0; i < shorter; ++i) den *= 10;
                int64_t guess = frac * den / 65536;
                // Decimals of up to four digits are at least 0.0001 apart, wider than 1/65536, so
                // only the two neighbours of the exact value could come back. The truncated guess
                // and the one above it are those two; the one below is a margin.
                for (int64_t g = guess - 1; g <= guess + 1; ++g) {
                    ASSERT_FALSE(g >= 0 && g <= den && comes_back(g, shorter, frac))
                        << "value " << s << " printed " << text << " but " << g << " / " << den << " comes back";
                }
            }
            // Of the decimals of that length that come back, the nearest,
            // the larger of two equally near.
            int64_t den = 1;
            for (int i = 0; i < n; ++i) den *= 10;
            // Five-digit decimals lie closer together than 1/65536, so two may come back. For frac
            // = 1 both 0.00001 and 0.00002 do, with distances 34464 and 31072, so 0.00002 must be
            // printed. For 1024 the distances are equal and the larger, 0.01563, wins.
            for (int64_t g : {f - 1, f + 1}) {
                if (!comes_back(g, n, frac)) continue;
                int64_t mine = std::llabs(f * 65536 - frac * den), theirs = std::llabs(g * 65536 - frac * den);
                ASSERT_TRUE(mine < theirs || (mine == theirs && f > g))
                    << "value " << s << " printed " << text << " but " << g << " is nearer";
            }
        }
    }
    // The loop covers no negative values; this one checks that the sign is put before the same
    // digits.
    EXPECT_EQ(fixed(-(7 * 65536 + 1)), "-7.00002");
}

}  // namespace
