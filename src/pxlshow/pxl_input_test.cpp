/*
 * Checks reading by position from real files in a temporary directory and from memory: the bytes
 * returned, the refused ranges, the messages of a failed open, and a file that shrinks after it
 * was opened. Each test makes its own input, so the cached block starts empty.
 */
#include "pxlshow/pxl_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pxlshow/pxl_file.h"
#include "pxl_builder.h"
#include "temp_dir.h"

namespace pxlshow {
namespace {

std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> bytes(n);
    // 7 * 65536 is a multiple of 256, so without the second term bytes one block apart would be
    // equal and a read from the wrong block could pass; with it, byte 0 is 0 and byte 65536 is 5.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

// Reads from a file give its bytes wherever they fall: inside the block
// kept, across its end, and longer than a block.
TEST(pxl_input, FileReadsAtAnyOffset) {
    const temp_dir dir;
    const std::vector<unsigned char> bytes = pattern(200000);
    dir.write("f", bytes);
    pxl_input in;
    std::string error;
    ASSERT_TRUE(in.open(dir.file("f").c_str(), error)) << error;
    EXPECT_EQ(in.size(), 200000);
    const struct {
        int64_t offset;
        size_t n;
    } reads[] = {{0, 4}, {65532, 8}, {10, 65536}, {65536, 4}, {3, 70000}, {199996, 4}, {200000, 0}, {0, 200000}};
    // The order matters, since these reads share one input: 8 bytes at 65532 cross the end of the
    // first block, and 4 at 65536 fall inside the block that the read at 10 left.
    for (const auto& r : reads) {
        std::vector<unsigned char> got(r.n);
        ASSERT_TRUE(in.read(r.offset, r.n, got.data())) << r.offset << " " << in.error();
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + r.offset)) << r.offset << " " << r.n;
    }
    unsigned char b[8];
    EXPECT_FALSE(in.read(199996, 8, b));
    EXPECT_FALSE(in.read(-4, 4, b));
    EXPECT_EQ(in.error(), "the bytes asked for lie outside the file");
}

TEST(pxl_input, MemoryReadsStayInside) {
    const std::vector<unsigned char> bytes = pattern(10);
    pxl_input in(bytes.data(), bytes.size());
    unsigned char b[4];
    ASSERT_TRUE(in.read(6, 4, b));
    EXPECT_EQ(b[3], bytes[9]);
    EXPECT_FALSE(in.read(7, 4, b));
}

TEST(pxl_input, OpenSaysWhyNot) {
    const temp_dir dir;
    pxl_input in;
    std::string error;
    EXPECT_FALSE(in.open(dir.file("none").c_str(), error));
    EXPECT_EQ(error, "cannot open " + dir.file("none") + ": No such file or directory");
    pxl_input d;
    EXPECT_FALSE(d.open(dir.path().c_str(), error));
    EXPECT_EQ(error, dir.path() + " is a directory, not a regular file; pxlshow reads only regular files");
}

// A file cut short after it was opened: the check reports where the read
// failed instead of reading past what is there.
TEST(pxl_input, FileShortenedWhileReadIsAProblemWhereItFailed) {
    const temp_dir dir;
    // 20000 rows of one word put the directory at byte 80004, so cutting at 40000 takes it and the
    // trailer away while the input keeps the length found by open().
    const testing::built_pxl font = testing::pxl_builder().add_blank(65, 32, 20000, 0, 0, 0).build();
    dir.write("font.pxl", font.bytes);
    pxl_input in;
    std::string error;
    ASSERT_TRUE(in.open(dir.file("font.pxl").c_str(), error)) << error;
    ASSERT_EQ(truncate(dir.file("font.pxl").c_str(), 40000), 0);
    const pxl_font f = read_pxl(in);
    EXPECT_FALSE(f.sound());
    ASSERT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].offset, font.trailer());
    EXPECT_EQ(f.problems[0].text, "the file cannot be read here: the file has become shorter");
}

}  // namespace
}  // namespace pxlshow
