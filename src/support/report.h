// The run's report on the console, and the three ways it speaks: plain
// output, a warning, a fatal message.  Every console byte of a run passes
// through these functions; their texts are the table's (support/messages.h).
//
// A warning is the GF position of the command being interpreted (cmd_pos),
// ": ! ", its text and a newline; the run goes on.  A fatal message is
// printed as it is; the run then ends through abort_run, which unwinds to
// the entry.  Nothing is read, written or printed after a fatal message.
//
// What is said collects in `held` and is handed to the stream, in the order
// said, when the next piece would not fit, before anything formatted, and
// at flush_report; on a terminal every piece is handed over at once.  The
// stream sees the same bytes in the same order, and its own buffering
// decides when they are written, as if each piece had been put by itself:
// whole blocks to a file or a pipe (a hand-over, at most 512 bytes, is
// smaller than the stream's block on such files), each line as it ends on
// a terminal.
//
// On a terminal the report's last line is ended when the run ends, and
// before a line beside it, so that neither the shell's prompt nor that line
// runs on after the closing count or a fatal message; a file or a pipe gets
// the report's bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct report {
    std::FILE* out = stdout;
    int64_t cmd_pos = 0;
    enum class console : unsigned char { unknown, blocks, terminal };
    console kind = console::unknown;  // decided at the first piece said
    std::size_t held_size = 0;
    char held[512]{};
    std::FILE* hints = stderr;  // the lines beside the report: a reason, what to do
    bool line_open = false;     // on a terminal: the last byte handed over was not a newline
};

// Thrown by abort_run and caught only at the entry of a run.
struct run_aborted {};

// Ends the run at once; the caller has printed the fatal message.
[[noreturn]] void abort_run();

// Formatted and plain output to the report.
void say(report& r, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void say_text(report& r, const char* text);
inline void say_char(report& r, char c);

// Prints a number in decimal as "%1ld" would, without formatting.
void say_number(report& r, int64_t v);

// A text of the table (at most 32 characters) and then a number: the
// progress mark of every character.
template <std::size_t N>
inline void say_text_number(report& r, const char (&text)[N], int64_t v);

// One line beside the report, on its own stream: hint_prefix, "NAME: " and
// the formatted text, for what a user needs to act on a failure (the
// system's reason, the option or the program that would help).  The report
// is flushed first, its line ended on a terminal, so that on a shared
// terminal the line follows what was said before it, on a line of its own.
void hint(report& r, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline constexpr char hint_prefix[] = "quillmark: ";

// Hands everything said so far to the stream and flushes it (a prompt
// before its answer is read, the report before the run returns).
void flush_report(report& r);

// Ends the report's last line with a newline if it goes to a terminal and
// the line is open; at the end of a run, before flush_report.
void end_line_on_terminal(report& r);

// Prints cmd_pos, ": ! ", the formatted text and a newline.
void gf_warning(report& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same for a text of the table without arguments (no '%'): the
// duplicate-glyph warning can come with every character.
template <std::size_t N>
inline void gf_warning_text(report& r, const char (&text)[N]);

// Prints a fatal message and ends the run.
[[noreturn]] void fatal(report& r, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void fatal_text(report& r, const char* text);

// The pieces said with every character are stored in the held bytes
// inline, so that a text of the table is copied with its length known (the
// figures: bench/README.md).  What they need is below; it is not for
// callers.
namespace report_detail {

inline constexpr std::size_t capacity = sizeof(report::held);
inline constexpr std::size_t longest_decimal = 20;  // -9223372036854775808
inline constexpr std::size_t longest_text_before_number = 32;

void hand_over(report& r);
// After a piece on a console not yet known to be a file or a pipe.
void hand_over_on_terminal(report& r);
void say_long(report& r, const char* bytes, std::size_t n);
// Stores v in decimal at `at`; returns the end.
char* put_decimal(char* at, int64_t v);

// Where the next n bytes (at most the capacity) go.
inline char* free_space(report& r, std::size_t n) {
    if (r.held_size + n > capacity) hand_over(r);
    return r.held + r.held_size;
}
// The piece stored from free_space's place ends at `end`.
inline void end_piece(report& r, char* end) {
    r.held_size = static_cast<std::size_t>(end - r.held);
    if (r.kind != report::console::blocks) hand_over_on_terminal(r);
}
inline void say_bytes(report& r, const char* bytes, std::size_t n) {
    if (n > capacity) {
        say_long(r, bytes, n);
        return;
    }
    char* at = free_space(r, n);
    std::memcpy(at, bytes, n);
    end_piece(r, at + n);
}

}  // namespace report_detail

inline void say_text(report& r, const char* text) { report_detail::say_bytes(r, text, std::strlen(text)); }

inline void say_char(report& r, char c) {
    char* at = report_detail::free_space(r, 1);
    *at = c;
    report_detail::end_piece(r, at + 1);
}

template <std::size_t N>
inline void say_text_number(report& r, const char (&text)[N], int64_t v) {
    using namespace report_detail;
    static_assert(N - 1 <= longest_text_before_number);
    char* at = free_space(r, longest_text_before_number + longest_decimal);
    std::memcpy(at, text, N - 1);
    end_piece(r, put_decimal(at + N - 1, v));
}

template <std::size_t N>
inline void gf_warning_text(report& r, const char (&text)[N]) {
    using namespace report_detail;
    static_assert(longest_decimal + 4 + N <= capacity);
    char* at = put_decimal(free_space(r, longest_decimal + 4 + N), r.cmd_pos);
    std::memcpy(at, ": ! ", 4);
    std::memcpy(at + 4, text, N - 1);
    at[N + 3] = '\n';
    end_piece(r, at + N + 4);
}
