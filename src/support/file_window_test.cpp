#include "support/file_window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "temp_dir.h"

namespace {

// A record of one-byte elements opened for reading on `bytes`.
class reading : public ::testing::Test {
protected:
    void open(const std::vector<uint8_t>& bytes, int elem_size = 1) {
        dir.write("f", bytes);
        fw_create(f, "default.dat", elem_size);
        fw_assign_exact(f, dir.file("f").c_str());
        fw_reset(f, false);
    }
    temp_dir dir;
    file_window f;
};

TEST_F(reading, EmptyFileOpensAndIsAtItsEndAtOnce) {
    open({});
    EXPECT_FALSE(fw_error(f));
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(fw_size(f), 0);
}

TEST_F(reading, OneByteFileKeepsItsByteInTheWindowPastTheEnd) {
    open({0x5a});
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 0x5a);
    fw_get(f);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_FALSE(fw_error(f));
    EXPECT_EQ(f.window[0], 0x5a);
    fw_get(f);  // reading on at the end changes nothing
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(f.window[0], 0x5a);
}

TEST_F(reading, WindowHoldsTheNextElementThroughoutTheFile) {
    open({1, 2, 3});
    std::vector<int> seen;
    while (!fw_eof(f)) {
        seen.push_back(f.window[0]);
        fw_get(f);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(reading, SeekToLastElementToCountAndBeforeTheStart) {
    open({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    EXPECT_EQ(fw_size(f), 10);

    fw_seek(f, 9);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 19);

    fw_seek(f, 10);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_FALSE(fw_error(f));

    fw_seek(f, 3);  // a seek clears the end again
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 13);

    fw_seek(f, -1);
    EXPECT_TRUE(fw_eof(f));
    fw_seek(f, 0);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 10);

    fw_seek(f, 1000);
    EXPECT_TRUE(fw_eof(f));
}

TEST_F(reading, SizeLeavesTheStreamAtTheEndUntilTheNextSeek) {
    open({7, 8, 9});
    EXPECT_EQ(f.window[0], 7);
    EXPECT_EQ(fw_size(f), 3);
    fw_get(f);  // nothing is left to read after the size
    EXPECT_TRUE(fw_eof(f));
    fw_seek(f, 1);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 8);
}

TEST_F(reading, ElementsOfTwoBytesCountWholeElementsOnly) {
    open({1, 2, 3, 4, 5}, 2);
    EXPECT_EQ(fw_size(f), 2);
    fw_seek(f, 1);
    EXPECT_EQ(f.window, (std::vector<unsigned char>{3, 4}));
    fw_get(f);  // the odd last byte is no element: the window stays
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(f.window, (std::vector<unsigned char>{3, 4}));
}

TEST_F(reading, ReadBytesFromAPosition) {
    open({1, 2, 3, 4, 5, 6});
    unsigned char buf[8] = {};
    EXPECT_EQ(fw_read_bytes(f, 2, buf, 3), 3u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 3), (std::vector<unsigned char>{3, 4, 5}));
    EXPECT_EQ(fw_read_bytes(f, 4, buf, 8), 2u) << "only what the file holds";
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[1], 6);
    EXPECT_EQ(fw_read_bytes(f, 6, buf, 1), 0u);
    EXPECT_EQ(fw_read_bytes(f, -1, buf, 1), 0u);
    fw_seek(f, 0);  // a seek makes the window good again
    EXPECT_EQ(f.window[0], 1);
    EXPECT_FALSE(fw_eof(f));
}

TEST_F(reading, ResetUnderANameThatCannotBeOpenedClosesTheEarlierStream) {
    open({1, 2, 3});
    ASSERT_NE(f.stream, nullptr);
    int fd = fileno(f.stream);
    fw_assign_exact(f, dir.file("missing").c_str());
    fw_reset(f, false);
    EXPECT_EQ(f.stream, nullptr);
    EXPECT_TRUE(fw_error(f));
    EXPECT_TRUE(fw_eof(f));
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the earlier stream's descriptor is still open";
    EXPECT_EQ(errno, EBADF);
}

TEST_F(reading, AssignOnAnOpenRecordTakesEffectAtTheNextReset) {
    dir.write("b", {0xbb, 0xbc});
    open({0xaa, 0xab, 0xac});
    fw_get(f);
    cwd_in here(dir);
    char other[] = "b";
    fw_assign(f, other, -1);
    EXPECT_STREQ(f.name, "b");
    EXPECT_EQ(f.window[0], 0xab);                 // still reading the first file
    fw_get(f);
    EXPECT_EQ(f.window[0], 0xac);
    EXPECT_EQ(fw_size(f), 3);
    fw_reset(f, false);
    EXPECT_EQ(f.window[0], 0xbb);
    EXPECT_EQ(fw_size(f), 2);
}

TEST(file_window, CreateKeepsTheDefaultNameUnnormalized) {
    file_window f;
    fw_create(f, "a-rather-long-default.dat", 1);
    EXPECT_STREQ(f.name, "a-rather-long-default.dat");
    EXPECT_EQ(f.stream, nullptr);
    EXPECT_TRUE(fw_error(f));
    EXPECT_TRUE(fw_eof(f));
    EXPECT_FALSE(f.writing);
    EXPECT_FALSE(f.text_mode);
    ASSERT_EQ(f.window.size(), 1u);
}

TEST(file_window, AssignCutsTheCallersBufferAndKeepsTheNameAsGiven) {
    file_window f;
    fw_create(f, "x", 1);
    char name[] = "fonts-dir/serif10.300gf-and-more";
    fw_assign(f, name, 23);
    EXPECT_STREQ(name, "fonts-dir/serif10.300gf");  // cut in place at the capacity
    EXPECT_STREQ(f.name, "fonts-dir/serif10.300gf");
    char blank[] = "my font.300gf";
    fw_assign(f, blank, -1);
    EXPECT_STREQ(f.name, "my font.300gf");
}

TEST(file_window, AssignedNameNeverExceeds128Characters) {
    std::string source;
    while (source.size() < 200) source += "ab/";
    file_window f;
    fw_create(f, "x", 1);
    fw_assign(f, source.data(), -1);
    EXPECT_EQ(std::string(f.name), source.substr(0, 128));
}

TEST(file_window, WrittenElementsReachTheFile) {
    temp_dir dir;
    file_window f;
    fw_create(f, "x", 1);
    fw_assign_exact(f, dir.file("w").c_str());
    fw_rewrite(f, false);
    ASSERT_FALSE(fw_error(f));
    for (int b : {0, 255, 10, 13}) {
        f.window[0] = static_cast<unsigned char>(b);
        fw_put(f);
    }
    fw_close(f);
    EXPECT_EQ(f.stream, nullptr);
    EXPECT_EQ(dir.read("w"), (std::vector<uint8_t>{0, 255, 10, 13}));
}

TEST(file_window, RewriteTruncatesAnExistingFile) {
    temp_dir dir;
    dir.write("w", {1, 2, 3, 4});
    file_window f;
    fw_create(f, "x", 1);
    fw_assign_exact(f, dir.file("w").c_str());
    fw_rewrite(f, false);
    fw_close(f);
    EXPECT_TRUE(dir.read("w").empty());
}

TEST(file_window, ReservedDeviceNamesOpenTheirDevicesOrNothing) {
    temp_dir dir;
    cwd_in here(dir);  // where a file of such a name would appear
    file_window f;
    fw_create(f, "x", 1);
    fw_assign_exact(f, "nul");
    fw_reset(f, false);
    EXPECT_FALSE(fw_error(f)) << "NUL is the null device";
    EXPECT_TRUE(fw_eof(f));
    fw_assign_exact(f, "NUL");
    fw_rewrite(f, false);
    EXPECT_FALSE(fw_error(f));
    f.window[0] = 'x';
    fw_put(f);
    fw_close(f);
    EXPECT_NE(access("NUL", F_OK), 0) << "a file named NUL was created";

    for (const char* name : {"PRN", "aux", "LPT1", "lpt3", "COM1", "com4"}) {
        fw_assign_exact(f, name);
        fw_rewrite(f, false);
        EXPECT_TRUE(fw_error(f)) << name << " has no device here";
        fw_reset(f, false);
        EXPECT_TRUE(fw_error(f)) << name;
        EXPECT_NE(access(name, F_OK), 0) << "a file named " << name << " was created";
    }
}

struct normalize_case {
    const char* source;
    const char* result;
};

TEST(normalize_name, CutsComponentsTo8Dot3) {
    const normalize_case cases[] = {
        {"c:\\fonts\\serif10.300gf", "c:\\fonts\\serif10.300"},
        {"averyverylongname.gf", "averyver.gf"},
        {"dir.ext.more\\file", "dir.ext\\file"},
        {"..\\x.gf", "..\\x.gf"},
        {"ab cd.gf", "ab"},
        {" .gf", ""},
        {"", ""},
        {"./a", "./a"},
        {".profile", ".pro"},
        {"dir/.profile/x", "dir/.pro/x"},
        {"a//b", "a//b"},
        {"verylongdirectory/verylongfilename.extension", "verylong/verylong.ext"},
        {"c:averyverylongname.gfxx", "c:averyver.gfx"},
        {"ab:cdefghijkl", "ab:cdefg"},  // a colon after the second character is ordinary
        {"x:", "x:"},
        {"a.b.c.d", "a.b.c"},  // further dots belong to the extension
        {"abc.", "abc."},
        {"name.gf x/y", "name.gf"},
        {"a/b\\c/", "a/b\\c/"},
    };
    for (const normalize_case& c : cases) {
        char dest[128];
        normalize_name(dest, c.source, 128);
        EXPECT_STREQ(dest, c.result) << "source: \"" << c.source << '"';
    }
}

TEST(normalize_name, StoresAtMostCapacityMinusOneCharacters) {
    std::string source;
    for (int i = 0; i < 60; ++i) source += "abcdefghij.xyzw/";  // cut to abcdefgh.xyz/
    char dest[128];
    std::memset(dest, '#', sizeof dest);
    normalize_name(dest, source.c_str(), 128);
    std::string expected;
    while (expected.size() < 127) expected += "abcdefgh.xyz/";
    expected.resize(127);
    EXPECT_EQ(std::string(dest), expected);

    char small[5];
    normalize_name(small, "abcdefgh", 5);
    EXPECT_STREQ(small, "abcd");
}

// Standard input redirected to a file of the test's own text.
class console_input : public ::testing::Test {
protected:
    void feed(const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        dir.write("in", bytes);
        ASSERT_NE(std::freopen(dir.file("in").c_str(), "rb", stdin), nullptr);
    }
    void TearDown() override { std::freopen("/dev/null", "rb", stdin); }
    std::string line(int capacity = 128) {
        char buffer[512];
        std::memset(buffer, '#', sizeof buffer);
        last_ok = read_input_line(buffer, capacity);
        return buffer;
    }
    temp_dir dir;
    bool last_ok = false;
};

TEST_F(console_input, LinesEndAtLineFeedOrCarriageReturnAndOneLineEndIsSkipped) {
    feed("first\nsecond\r\nthird\rlast");
    EXPECT_EQ(line(), "first");
    EXPECT_EQ(std::getchar(), '\n') << "the line end stays unread";
    std::ungetc('\n', stdin);
    skip_input_line();
    EXPECT_EQ(line(), "second");
    skip_input_line();  // takes the carriage return only
    EXPECT_EQ(line(), "");
    EXPECT_TRUE(last_ok) << "an empty line is an answer";
    skip_input_line();  // the line feed of the pair
    EXPECT_EQ(line(), "third");
    skip_input_line();
    EXPECT_EQ(line(), "last");
    EXPECT_TRUE(last_ok) << "a last line without a line end is still an answer";
    skip_input_line();
    EXPECT_EQ(line(), "");
    EXPECT_FALSE(last_ok) << "the input has ended";
}

TEST_F(console_input, SkipDiscardsTheRestOfTheLine) {
    feed("ignored text\nkept\n");
    skip_input_line();
    EXPECT_EQ(line(), "kept");
}

TEST_F(console_input, EndOfInputGivesAnEmptyAnswerAndSkipReturnsAtOnce) {
    feed("");
    EXPECT_EQ(line(), "");
    EXPECT_FALSE(last_ok);
    ASSERT_TRUE(std::feof(stdin));
    skip_input_line();
    skip_input_line();
    EXPECT_EQ(line(), "");
    EXPECT_FALSE(last_ok);
}

TEST_F(console_input, LongLinesAreCutAtTheCapacityAndTheirRestConsumed) {
    std::string long_line(200, 'x');
    long_line[127] = 'y';
    long_line[128] = 'z';
    feed(long_line + "\nnext\n");
    std::string got = line(128);
    EXPECT_EQ(got.size(), 128u);
    EXPECT_EQ(got, long_line.substr(0, 128));
    skip_input_line();
    EXPECT_EQ(line(), "next");
}

}  // namespace
