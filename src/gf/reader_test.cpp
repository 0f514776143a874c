#include "gf/reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "console.h"
#include "gf_builder.h"
#include "temp_dir.h"

namespace {

class reader : public ::testing::Test {
protected:
    void open(const std::vector<uint8_t>& bytes) {
        dir.write("r.gf", bytes);
        fw_create(g.gf_file, "gffile.dat");
        fw_assign(g.gf_file, dir.file("r.gf").c_str());
        fw_reset(g.gf_file);
        g.gf_pos = 0;
        ASSERT_FALSE(fw_open_or_read_failed(g.gf_file));
    }
    temp_dir dir;
    gf_reader g;
};

TEST_F(reader, ReadU8AtTheEndYieldsZeroAndConsumesNothing) {
    open({7, 200});
    EXPECT_EQ(read_u8(g), 7);
    EXPECT_FALSE(fw_eof(g.gf_file));
    EXPECT_EQ(read_u8(g), 200);
    EXPECT_TRUE(fw_eof(g.gf_file)) << "the end is known once the last byte is consumed";
    EXPECT_EQ(g.gf_pos, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_u8(g), 0);
        EXPECT_EQ(g.gf_pos, 2);
    }
}

TEST_F(reader, EmptyFileIsAtItsEndAtOnce) {
    open({});
    EXPECT_TRUE(fw_eof(g.gf_file));
    EXPECT_EQ(read_u8(g), 0);
    EXPECT_EQ(g.gf_pos, 0);
    EXPECT_EQ(gf_size(g), 0);
}

// With fewer bytes held than the width, read_wide goes byte by byte and the window keeps the last
// one: 0x9c alone gives 0x9c9c, which is 0x9c * 257. gf_pos counts the full width even so, and
// ends beyond the file's size.
TEST_F(reader, WiderReadsRepeatTheLastByteForEveryMissingOne) {
    open({0x9c});
    EXPECT_EQ(read_u16(g), 0x9c * 257);
    EXPECT_EQ(g.gf_pos, 2);

    open({0x12, 0x34});
    EXPECT_EQ(read_s32(g), 0x12343434);
    EXPECT_EQ(g.gf_pos, 4);
    EXPECT_EQ(read_u24(g), 0x343434) << "past the end the window keeps its last byte";
    EXPECT_EQ(g.gf_pos, 7);
    // Unlike the wider readers, read_u8 tests for the end, so it yields 0 rather than 0x34 and
    // leaves gf_pos at 7.
    EXPECT_EQ(read_u8(g), 0);
    EXPECT_EQ(g.gf_pos, 7);

    open({1, 2, 0xfe});
    EXPECT_EQ(read_u8(g), 1);
    EXPECT_EQ(read_s32(g), static_cast<int32_t>(0x02fefefe));
    EXPECT_EQ(g.gf_pos, 5);
}

TEST_F(reader, BigEndianValues) {
    struct s32_case {
        std::vector<uint8_t> bytes;
        int32_t value;
    };
    // The values sit around the sign bit: 127 255 255 255 is the largest int32_t and 128 0 0 0 the
    // smallest. The smallest is written as a subtraction because 2147483648 does not fit an int.
    const s32_case cases[] = {
        {{255, 255, 255, 254}, -2},
        {{128, 0, 0, 0}, -2147483647 - 1},
        {{127, 255, 255, 255}, 2147483647},
        {{255, 255, 255, 255}, -1},
        {{0, 0, 3, 233}, 1001},
        {{1, 2, 3, 4}, 0x01020304},
        {{0x80, 0, 0, 1}, -2147483647},
    };
    for (const s32_case& c : cases) {
        open(c.bytes);
        EXPECT_EQ(read_s32(g), c.value) << +c.bytes[0] << ' ' << +c.bytes[1] << ' ' << +c.bytes[2] << ' '
                                        << +c.bytes[3];
        EXPECT_EQ(g.gf_pos, 4);
    }
    open({255, 255, 255, 0xab, 0xcd, 0x01, 0x02, 0x03});
    // Three bytes of 255 give 16777215, not -1: only the four-byte reader fills the sign bit. The
    // reads then take 3 + 2 + 3 bytes, exactly the file.
    EXPECT_EQ(read_u24(g), 16777215);
    EXPECT_EQ(read_u16(g), 0xabcd);
    EXPECT_EQ(read_u24(g), 0x010203);
    EXPECT_EQ(g.gf_pos, 8);
    EXPECT_TRUE(fw_eof(g.gf_file));
}

// What read_first_param takes and yields for one opcode, when the bytes
// after the opcode are 0x81 0x82 0x83 0x84 0x85.
struct first_param {
    int consumed;
    int32_t value;
};

// Uses bare opcode numbers instead of the gf_op names, so a wrong constant or a wrong width in
// gf_param_bytes shows up as a difference. A new opcode with a parameter needs an entry here too,
// or it falls through to {0, 0}.
first_param expected_first_param(int op) {
    if (op <= 63) return {0, op};                                               // paint_0..paint_63
    if (op == 64 || op == 71 || op == 239) return {1, 0x81};                    // paint1, skip1, xxx1
    if (op == 245 || op == 246) return {1, 0x81};                               // char_loc, char_loc0
    if (op == 65 || op == 72 || op == 240) return {2, 0x8182};                  // paint2, skip2, xxx2
    if (op == 66 || op == 73 || op == 241) return {3, 0x818283};                // paint3, skip3, xxx3
    if (op == 242 || op == 243) return {4, static_cast<int32_t>(0x81828384u)};  // xxx4, yyy
    if (op >= 74 && op <= 238) return {0, op - 74};                             // new_row_0..new_row_164
    return {0, 0};  // boc, boc1, eoc, skip0, no_op, pre, post, post_post, 250..255
}

TEST_F(reader, FirstParameterOfEveryOpcode) {
    open({0x81, 0x82, 0x83, 0x84, 0x85});
    for (int op = 0; op < 256; ++op) {
        seek_gf(g, 0);
        first_param want = expected_first_param(op);
        int32_t value = read_first_param(g, op);
        EXPECT_EQ(value, want.value) << "opcode " << op;
        EXPECT_EQ(g.gf_pos, want.consumed) << "bytes consumed for opcode " << op;
        // The file holds only the bytes after an opcode, each one higher than the last, so the
        // next byte tells how many were taken. After a four-byte parameter it is 0x85, which is
        // why there are five bytes.
        EXPECT_EQ(read_u8(g), 0x81 + want.consumed) << "next byte after opcode " << op;
    }
}

TEST_F(reader, FirstParameterFromHeldBytesIsWhatReadFirstParamReads) {
    const std::vector<uint8_t> after = {0x81, 0x82, 0x83, 0x84, 0x85};
    for (int op = 0; op < 256; ++op) {
        first_param want = expected_first_param(op);
        EXPECT_EQ(first_param_at(op, after.data()), want.value) << "opcode " << op;
        EXPECT_EQ(gf_param_bytes[static_cast<std::size_t>(op)], want.consumed) << "opcode " << op;
    }
}

// The values start between three bytes before offset fw_block_bytes and one byte after it. A
// four-byte value at fw_block_bytes - 3, for example, has its last byte at fw_block_bytes itself.
// The eight extra bytes leave room for the furthest value and the byte checked after it.
TEST_F(reader, WideValuesAcrossTheBoundaryOfABlock) {
    std::vector<uint8_t> bytes(fw_block_bytes + 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    auto big_endian = [&](std::size_t pos, int width) {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | bytes[pos + static_cast<std::size_t>(i)];
        return static_cast<int32_t>(v);
    };
    open(bytes);
    for (int width : {2, 3, 4}) {
        for (std::size_t pos = fw_block_bytes - 4; pos <= fw_block_bytes; ++pos) {
            seek_gf(g, static_cast<int64_t>(pos));
            read_u8(g);  // from the block read at the seek, not from a fresh one
            int32_t got = width == 2 ? read_u16(g) : width == 3 ? read_u24(g) : read_s32(g);
            EXPECT_EQ(got, big_endian(pos + 1, width)) << width << " bytes from " << pos + 1;
            EXPECT_EQ(read_u8(g), bytes[pos + 1 + static_cast<std::size_t>(width)])
                << width << " bytes from " << pos + 1;
        }
    }
}

// A boc or boc1 held whole with a byte after it is taken at once, as
// read_command and read_boc would read it; anything else is left unread
// for them: a boc the file ends with, or one behind a special.  Each case
// runs on its bytes alone and with paint commands behind them.
TEST_F(reader, AHeldBocIsReadAsTheCommandReadersReadIt) {
    struct boc_case {
        const char* what;
        gf_builder bytes;
        bool taken_alone, taken_behind;
    };
    const boc_case cases[] = {
        {"a boc with negative columns and rows, and a code above 65535",
         gf_builder().boc(0x12345, -40, 200, -70, 148).paint(0), true, true},
        {"a boc1", gf_builder().boc1(200, 255, 7, 3, 250).paint(0), true, true},
        {"a boc the file ends with", gf_builder().boc(65, 0, 3, 0, 2), false, true},
        {"a boc1 the file ends with", gf_builder().boc1(65, 0, 3, 0, 2), false, true},
        {"a special before the boc", gf_builder().no_op().boc1(65, 0, 3, 0, 2).paint(0), false, false},
        {"no boc", gf_builder().paint(3), false, false},
    };
    for (const boc_case& c : cases) {
        for (bool behind : {false, true}) {
            gf_builder b = c.bytes;
            if (behind) {
                for (int i = 0; i < 40; ++i) b.paint(1);
            }
            console con;
            report rep{con.stream(), -1};
            open(b.bytes);
            auto held = std::make_unique<glyph>();
            ASSERT_EQ(take_held_boc(g, rep, *held), behind ? c.taken_behind : c.taken_alone) << c.what << behind;
            if (g.gf_pos == 0) continue;
            const int64_t held_pos = g.gf_pos, held_cmd = rep.cmd_pos;
            const int32_t held_next = read_u8(g);
            open(b.bytes);
            gf_command command;
            ASSERT_TRUE(read_command(g, rep, command)) << c.what;
            auto read = std::make_unique<glyph>();
            read_boc(g, command.opcode, *read);
            EXPECT_EQ(held->char_code, read->char_code) << c.what;
            EXPECT_EQ(held->min_m, read->min_m) << c.what;
            EXPECT_EQ(held->max_m, read->max_m) << c.what;
            EXPECT_EQ(held->min_n, read->min_n) << c.what;
            EXPECT_EQ(held->max_n, read->max_n) << c.what;
            EXPECT_EQ(held_pos, g.gf_pos) << c.what;
            EXPECT_EQ(held_cmd, rep.cmd_pos) << c.what;
            EXPECT_EQ(held_next, read_u8(g)) << c.what;
        }
    }
}

// The one routine that passes yyy, no_op and the specials, between
// characters and inside them: where it stops, its one warning for a
// special, and the end of the file.  Each case runs on the bytes alone
// (near the end of the file, through the byte readers) and with a long run
// of paint commands behind them (from the held bytes).
TEST_F(reader, SpecialsYyyAndNoOpArePassedUpToTheFirstOtherCommand) {
    struct specials_case {
        const char* what;
        gf_builder bytes;
        bool whole;      // no command was cut short by the end of the file
        int64_t passed;  // the position where passing stops
        std::string out;
    };
    const std::string outside = "non-ASCII character in xxx command!\n";
    // The stopping places are sums of command lengths. In the first case they are 4 + 5 + 1 + 5 +
    // 2 = 17, where the negative xxx4 counts only its opcode and four parameter bytes. In the
    // second, the specials start at 1 and 6, the positions their warnings carry, and passing stops
    // at 9.
    const specials_case cases[] = {
        {"printable specials, yyy, no_op, a negative xxx4 and an empty xxx1",
         gf_builder().xxx("ab").yyy(-1).no_op().xxx4(-7).xxx("").paint(3), true, 17, ""},
        {"one warning for each special with bytes outside",
         gf_builder().no_op().xxx(std::string("a\x7f\x01", 3)).xxx(std::string("\x80", 1)).paint(0), true, 9,
         "1: ! " + outside + "6: ! " + outside},
        {"an xxx2", gf_builder().u8(240).u16(3).raw("abc").paint(0), true, 6, ""},
        {"nothing to pass", gf_builder().paint(1).no_op(), true, 0, ""},
    };
    for (const specials_case& c : cases) {
        for (bool behind : {false, true}) {
            gf_builder b = c.bytes;
            // The loop over held bytes in pass_specials needs more than five left: an opcode, up
            // to four parameter bytes and one after them. Without the added commands, a special
            // close to the end goes through read_command and skip_string instead; both routes must
            // give the same result.
            if (behind) {
                for (int i = 0; i < 20; ++i) b.paint(1);
            }
            open(b.bytes);
            console con;
            report rep{con.stream(), -1};
            EXPECT_EQ(pass_specials(g, rep), c.whole) << c.what;
            EXPECT_EQ(g.gf_pos, c.passed) << c.what;
            flush_report(rep);
            EXPECT_EQ(con.text(), c.out) << c.what;
            // The command that stopped the passing must still be unread.
            EXPECT_EQ(read_u8(g), b.bytes[static_cast<std::size_t>(c.passed)]) << c.what;
        }
    }

    // The file ending: with a special's opcode or first parameter, which is
    // the caller's to report at the position left in cmd_pos; inside a
    // string, whose missing bytes read as 0 and are outside.
    struct end_case {
        const char* what;
        gf_builder bytes;
        bool whole;
        int64_t cmd_pos;
        std::string out;
    };
    // In the first two cases the parameter takes the last byte, so read_command returns false. In
    // the third, bytes follow the length 4, so the command counts as whole; the two missing bytes
    // draw the warning, and pass_specials returns true at the end of the file.
    const end_case ends[] = {
        {"a yyy ending the file", gf_builder().no_op().yyy(5), false, 1, ""},
        {"an xxx1's length as the last byte", gf_builder().no_op().u8(239).u8(3), false, 1, ""},
        {"a string cut short", gf_builder().u8(239).u8(4).raw("ab"), true, 0, "0: ! " + outside},
    };
    for (const end_case& e : ends) {
        open(e.bytes.bytes);
        console con;
        report rep{con.stream(), -1};
        EXPECT_EQ(pass_specials(g, rep), e.whole) << e.what;
        EXPECT_EQ(rep.cmd_pos, e.cmd_pos) << e.what;
        flush_report(rep);
        EXPECT_EQ(con.text(), e.out) << e.what;
        EXPECT_TRUE(fw_eof(g.gf_file)) << e.what;
    }
}

TEST_F(reader, FirstParametersFromTheDocumentedExamples) {
    open({255, 255, 255, 255});
    EXPECT_EQ(read_first_param(g, 242), -1);  // xxx4 of 255 255 255 255
    EXPECT_EQ(g.gf_pos, 4);
    // The opcodes that follow are edges of the implied ranges and take no bytes, so gf_pos must
    // stay at the 0 set here.
    seek_gf(g, 0);
    EXPECT_EQ(read_first_param(g, 74), 0);
    EXPECT_EQ(read_first_param(g, 238), 164);
    EXPECT_EQ(read_first_param(g, 63), 63);
    EXPECT_EQ(g.gf_pos, 0);
}

TEST_F(reader, FirstParameterAtTheEndOfTheFile) {
    open({0x40});
    EXPECT_EQ(read_u8(g), 0x40);
    ASSERT_TRUE(fw_eof(g.gf_file));
    EXPECT_EQ(read_first_param(g, 64), 0) << "paint1 reads its byte with read_u8";
    EXPECT_EQ(g.gf_pos, 1);
    EXPECT_EQ(read_first_param(g, 65), 0x4040) << "paint2 takes the last byte twice";
    EXPECT_EQ(g.gf_pos, 3);
}

TEST_F(reader, SeekToTheLengthOrBeforeTheStartLeavesTheFileAtItsEnd) {
    open({10, 20, 30});
    EXPECT_EQ(gf_size(g), 3);
    // None of these is a byte position of the three-byte file, and gf_pos must keep the one asked
    // for, unclamped. The low 32 bits of 1 << 40 are all 0, so an offset cut to 32 bits would land
    // on byte 0 instead of at the end.
    for (int64_t pos : {int64_t{3}, int64_t{-1}, int64_t{4}, int64_t{-4}, int64_t{1} << 40}) {
        // Going back inside the file first clears the end state, so the check below sees the
        // effect of the second seek and not a leftover from the previous round.
        seek_gf(g, 1);
        ASSERT_FALSE(fw_eof(g.gf_file));
        seek_gf(g, pos);
        EXPECT_TRUE(fw_eof(g.gf_file)) << "position " << pos;
        EXPECT_EQ(g.gf_pos, pos);
        EXPECT_EQ(read_u8(g), 0) << "position " << pos;
        EXPECT_EQ(g.gf_pos, pos);
    }
    seek_gf(g, 2);
    EXPECT_EQ(read_u8(g), 30);
    EXPECT_EQ(g.gf_pos, 3);
    seek_gf(g, 0);
    EXPECT_EQ(read_u8(g), 10);
}

TEST_F(reader, SizeThenSeekReadsOnNormally) {
    std::vector<uint8_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    open(ten);
    EXPECT_EQ(read_u8(g), 0);
    EXPECT_EQ(gf_size(g), 10);
    EXPECT_EQ(g.gf_pos, 1) << "the size does not move gf_pos";
    seek_gf(g, 6);
    EXPECT_EQ(read_u16(g), 0x0607);
}

TEST_F(reader, RewindGoesBackToByteZeroOfTheOpenFileNotOfItsName) {
    open({5, 6, 7});
    read_s32(g);
    ASSERT_TRUE(fw_eof(g.gf_file));
    // Another file takes the name meanwhile; the open one is read on.
    dir.write("other", {9, 9, 9});
    // On POSIX systems rename replaces an existing name, while a file already open under it stays
    // readable; reading 9 below would mean that rewind_gf had opened the name again.
    ASSERT_EQ(std::rename(dir.file("other").c_str(), dir.file("r.gf").c_str()), 0);
    rewind_gf(g);
    EXPECT_EQ(g.gf_pos, 0);
    EXPECT_FALSE(fw_eof(g.gf_file));
    EXPECT_EQ(read_u8(g), 5);
}

TEST_F(reader, SpecialStringsReportBytesOutsideThePrintableRange) {
    struct string_case {
        std::vector<uint8_t> bytes;
        int64_t length;
        bool outside;
        int64_t pos_after;
    };
    // Both bounds are tested from each side: 32 and 126 are printable, 31 and 127 are not. Where
    // bytes are missing, pos_after stops at the file's size, because skip_string takes only held
    // bytes and, unlike the wider readers, does not count the rest.
    const string_case cases[] = {
        {{65, 66, 67, 1}, 3, false, 3},
        {{32, 126, 65}, 2, false, 2},
        {{65, 127, 66}, 3, true, 3},
        {{31, 65}, 1, true, 1},
        {{65, 66}, 0, false, 0},
        {{1, 2}, -5, false, 0},   // a negative length reads nothing
        {{65, 66}, 2, false, 2},  // the string ends with the file
        {{65, 1}, 2, true, 2},
        {{65, 66}, 4, true, 2},                // missing bytes read as 0
        {{65}, int64_t{2147483647}, true, 1},  // and cost nothing one by one
        {{200, 65, 66, 67}, 1, true, 1},
    };
    for (const string_case& c : cases) {
        open(c.bytes);
        EXPECT_EQ(skip_string(g, c.length), c.outside) << "length " << c.length;
        EXPECT_EQ(g.gf_pos, c.pos_after) << "length " << c.length;
        bool at_end = c.pos_after >= static_cast<int64_t>(c.bytes.size());
        EXPECT_EQ(fw_eof(g.gf_file), at_end) << "length " << c.length;
        int want_next = at_end ? 0 : c.bytes[static_cast<std::size_t>(c.pos_after)];
        EXPECT_EQ(read_u8(g), want_next) << "the byte after the string, length " << c.length;
        if (at_end && !c.bytes.empty()) {
            // Past the end the window still holds the file's last byte.
            EXPECT_EQ(read_u16(g), c.bytes.back() * 257) << "length " << c.length;
        }
    }
}

TEST_F(reader, SpecialStringAtTheEndOfTheFile) {
    open({});
    EXPECT_TRUE(skip_string(g, 1));
    EXPECT_FALSE(skip_string(g, 0));
    EXPECT_EQ(g.gf_pos, 0);
}

TEST_F(reader, LastByteNotTheFillScansBackToByteOne) {
    // 10,000 bytes of 223 with one other byte, at positions on both sides
    // of the scan's blocks.
    const int64_t size = 10000, from = size - 4;
    // The scan from 9996 reads blocks 5901..9996, 1805..5900 and 1..1804. So from - 4095 is the
    // first byte of the first block, from - 4096 the last of the second, and 1 the lowest position
    // looked at.
    for (int64_t p : {int64_t{1}, int64_t{2}, from - 4097, from - 4096, from - 4095, int64_t{5000}, from - 1, from}) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size), 223);
        bytes[static_cast<std::size_t>(p)] = 131;
        open(bytes);
        EXPECT_EQ(last_byte_not(g, from, 223), p) << "other byte at " << p;
        // last_byte_not reads blocks without restoring the reader's position, so a seek must come
        // before the next read.
        seek_gf(g, p);
        EXPECT_EQ(read_u8(g), 131) << "the reader works again after a seek";
    }
    std::vector<uint8_t> fill(static_cast<std::size_t>(size), 223);
    fill[0] = 7;                                   // byte 0 is never looked at
    fill[static_cast<std::size_t>(size - 1)] = 7;  // nor anything above `from`
    open(fill);
    EXPECT_EQ(last_byte_not(g, from, 223), 0);
    EXPECT_EQ(last_byte_not(g, 0, 223), 0);
    EXPECT_EQ(last_byte_not(g, -1, 223), -1) << "outside the file: no byte, so not the fill";
    EXPECT_EQ(last_byte_not(g, -4, 223), -4);
    // One past the last byte is outside the file and comes back unread, while size - 1 comes back
    // because its byte was set to 7 above.
    EXPECT_EQ(last_byte_not(g, size, 223), size);
    EXPECT_EQ(last_byte_not(g, size - 1, 223), size - 1);
}

}  // namespace
