// The console routines of the dialogue.  The dialogue itself is tested on
// the real executable: tests/cli and tests/file_names_test.cpp.
#include "driver/choose_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Standard input redirected to a file of the test's own text.
class console_input : public ::testing::Test {
protected:
    // Binary mode keeps every carriage return and line feed of the text as a byte, and the reopen
    // drops the end-of-file mark and the buffered input an earlier test left on stdin.
    void feed(const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        dir.write("in", bytes);
        ASSERT_NE(std::freopen(dir.file("in").c_str(), "rb", stdin), nullptr);
    }
    // Runs before the fixture's members are destroyed, so stdin no longer has the file open when
    // dir goes.
    void TearDown() override { std::freopen("/dev/null", "rb", stdin); }
    std::string line() {
        // Starts filled, so an expected empty result shows that read_input_line clears its
        // argument even when it returns false.
        std::string text = "left over";
        last_ok = read_input_line(text);
        return text;
    }
    temp_dir dir;
    bool last_ok = false;
};

TEST_F(console_input, LinesEndAtLineFeedOrCarriageReturnAndOneLineEndIsSkipped) {
    feed("first\nsecond\r\nthird\rlast");
    EXPECT_EQ(line(), "first");
    EXPECT_EQ(std::getchar(), '\n') << "the line end stays unread";
    // Gives back the line feed just read: without it the skip would run on and discard "second"
    // with its carriage return.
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

TEST_F(console_input, LinesOfAnyLengthAreReadWhole) {
    std::string long_line(5000, 'x');
    // The unlike characters at indexes 127 and 128 pin the text around that place, where a run of
    // x alone would show a lost or doubled character only by the length.
    long_line[127] = 'y';
    long_line[128] = 'z';
    feed(long_line + "\r\nnext\n");
    EXPECT_EQ(line(), long_line);
    skip_input_line();
    skip_input_line();
    EXPECT_EQ(line(), "next");
}

}  // namespace
