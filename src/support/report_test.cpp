#include "support/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "pseudo_terminal.h"
#include "support/messages.h"

namespace {

std::string printed(const char* format, int64_t v) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<long>(v));
    return text;
}

// Every number the console prints without formatting comes out as "%1ld"
// prints it: at each change in the count of digits, at both ends of the
// range and in between.
TEST(report, NumbersAsPrintfPrintsThem) {
    std::vector<int64_t> values = {0, 1, -1, 9, -9, INT64_MAX, INT64_MIN, INT64_MIN + 1, 255, 60013313};
    for (int64_t p = 10; p <= INT64_MAX / 10; p *= 10) {
        for (int64_t v : {p - 1, p, p + 1, 10 * p - 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (int64_t v : values) {
        console con;
        report rep{con.stream()};
        say_number(rep, v);
        say_text_number(rep, "[", v);
        rep.cmd_pos = v;
        gf_warning_text(rep, msg::duplicate_glyph);
        gf_warning(rep, msg::undefined_command, 250);
        flush_report(rep);
        EXPECT_EQ(con.text(), printed("%ld", v) + printed("[%ld", v) + printed("%ld: ! Duplicate glyph\n", v) +
                                  printed("%ld: ! undefined command 250!\n", v))
            << v;
    }
}

// Pieces of every size, formatted ones among them and ones longer than
// what the report holds, reach the stream whole and in the order said.
TEST(report, PiecesReachTheStreamInTheOrderSaid) {
    console con;
    report rep{con.stream()};
    std::string expected;
    for (int k = 0; k < 2000; ++k) {
        std::string piece(static_cast<std::size_t>(k * 37 % 700), static_cast<char>('a' + k % 26));
        say_text(rep, piece.c_str());
        expected += piece;
        if (k % 7 == 0) {
            say(rep, "<%d>", k);
            expected += "<" + std::to_string(k) + ">";
        }
        if (k % 5 == 0) {
            say_char(rep, '\n');
            expected += '\n';
        }
        if (k % 11 == 0) {
            say_text_number(rep, "[", k);
            expected += "[" + std::to_string(k);
        }
    }
    flush_report(rep);
    EXPECT_EQ(con.text(), expected);
}

// A pseudo-terminal in raw mode, so that the bytes read are the bytes
// written, and a stream on it.
class on_terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal here";
        int slave = tty.open_raw();
        ASSERT_GE(slave, 0);
        terminal = fdopen(slave, "w");
        ASSERT_NE(terminal, nullptr);
    }
    void TearDown() override {
        if (terminal != nullptr) std::fclose(terminal);
    }
    std::string arrived() const { return tty.arrived(); }
    pseudo_terminal tty;
    std::FILE* terminal = nullptr;
};

// A terminal sees each line of the report as it ends, without a flush, as
// the stream itself would show it: the progress of a long conversion.
TEST_F(on_terminal, EachLineArrivesAsItEnds) {
    report rep{terminal};
    say_text_number(rep, msg::char_opens, 7);
    rep.cmd_pos = 1234;
    gf_warning_text(rep, msg::duplicate_glyph);
    EXPECT_EQ(arrived(), "[71234: ! Duplicate glyph\n");
    say_text(rep, msg::char_closes);
    EXPECT_EQ(arrived(), "");
    say_char(rep, '\n');
    EXPECT_EQ(arrived(), "]\n");
}

// The report's last line is ended on a terminal whatever said its last
// byte (a piece, a formatted text, a piece longer than what is held), and
// only when it is open.
TEST_F(on_terminal, TheLastLineIsEndedOnlyWhenOpen) {
    const std::string long_line(2000, 'x');
    struct ending {
        const char* what;
        std::function<void(report&)> say_last;
        const char* added;
    };
    const ending endings[] = {
        {"a piece", [](report& r) { say_text(r, "Font had 3 characters altogether"); }, "\n"},
        {"a piece with its newline", [](report& r) { say_text(r, "]\n"); }, ""},
        {"a formatted text", [](report& r) { say(r, "Font had %1ld character", 1L); }, "\n"},
        {"a formatted text with its newline", [](report& r) { say(r, "mag = %1ld\n", 1500L); }, ""},
        {"a long piece", [&](report& r) { say_text(r, long_line.c_str()); }, "\n"},
        {"a long piece with its newline", [&](report& r) { say_text(r, (long_line + "\n").c_str()); }, ""},
    };
    for (const ending& e : endings) {
        report rep{terminal};
        e.say_last(rep);
        flush_report(rep);
        arrived();
        end_line_on_terminal(rep);
        flush_report(rep);
        EXPECT_EQ(arrived(), e.added) << e.what;
        end_line_on_terminal(rep);
        EXPECT_EQ(arrived(), "") << e.what << ": ended twice";
    }
}

// A file or a pipe gets the report's bytes as they are.
TEST(report, AFileGetsNoNewlineAtTheEnd) {
    console con;
    report rep{con.stream()};
    say_text(rep, "Font had 3 characters altogether");
    end_line_on_terminal(rep);
    flush_report(rep);
    EXPECT_EQ(con.text(), "Font had 3 characters altogether");
}

}  // namespace
