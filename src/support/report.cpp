#include "support/report.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

// The stream is called without its lock, the program having one thread.

void abort_run() { throw run_aborted{}; }

namespace report_detail {

void hand_over(report& r) {
    if (r.held_size != 0) fwrite_unlocked(r.held, 1, r.held_size, r.out);
    r.held_size = 0;
}

namespace {

// Whether the report goes to a terminal is decided as the stream decides
// to write it line by line, errno kept as if nothing had been asked.
bool on_terminal(report& r) {
    if (r.kind == report::console::unknown) {
        int saved = errno;
        int fd = fileno(r.out);
        r.kind = fd >= 0 && isatty(fd) != 0 ? report::console::terminal : report::console::blocks;
        errno = saved;
    }
    return r.kind == report::console::terminal;
}

}  // namespace

// A terminal is handed every piece at once.
void hand_over_on_terminal(report& r) {
    if (!on_terminal(r)) return;
    if (r.held_size != 0) r.line_open = r.held[r.held_size - 1] != '\n';
    hand_over(r);
}

void say_long(report& r, const char* bytes, std::size_t n) {
    hand_over(r);
    fwrite_unlocked(bytes, 1, n, r.out);
    if (on_terminal(r)) r.line_open = bytes[n - 1] != '\n';
}

namespace {

// 10 to the power k, for k from 0 to 19.
constexpr std::array<uint64_t, 20> powers_of_10 = [] {
    std::array<uint64_t, 20> p{};
    uint64_t x = 1;
    for (uint64_t& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

// The digits of every number from 0 to 99, two each: digits are stored two
// at a time, since positions have six to eight of them.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> d{};
    for (std::size_t k = 0; k < 100; ++k) {
        d[2 * k] = static_cast<char>('0' + k / 10);
        d[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return d;
}();

}  // namespace

char* put_decimal(char* at, int64_t v) {
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (v < 0) *at++ = '-';
    // The digits' count: 1233 / 4096 is just above log10(2), so that the
    // estimate from the bits is the count or one more.
    uint64_t x = magnitude | 1;
    auto estimate = static_cast<std::size_t>(std::bit_width(x) * 1233 >> 12);
    char* end = at + estimate + 1 - (x < powers_of_10[estimate]);
    char* p = end;
    for (; magnitude >= 100; magnitude /= 100) {
        p -= 2;
        std::memcpy(p, &digit_pairs[2 * (magnitude % 100)], 2);
    }
    if (magnitude >= 10) {
        std::memcpy(p - 2, &digit_pairs[2 * magnitude], 2);
    } else {
        p[-1] = static_cast<char>('0' + magnitude);
    }
    return end;
}

}  // namespace report_detail

using namespace report_detail;

namespace {

// Formatted output goes to the stream itself, after what is held; on a
// terminal it is formatted here first, so that its last byte is known.
void say_formatted(report& r, const char* format, va_list args) {
    hand_over(r);
    if (!on_terminal(r)) {
        std::vfprintf(r.out, format, args);
        return;
    }
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (n <= 0) return;
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    fwrite_unlocked(text.data(), 1, static_cast<std::size_t>(n), r.out);
    r.line_open = text[static_cast<std::size_t>(n) - 1] != '\n';
}

// Says cmd_pos and ": ! ", the head of every warning.
void say_warning_head(report& r) {
    char* at = put_decimal(free_space(r, longest_decimal + 4), r.cmd_pos);
    std::memcpy(at, ": ! ", 4);
    end_piece(r, at + 4);
}

}  // namespace

void say(report& r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_formatted(r, format, args);
    va_end(args);
}

void say_number(report& r, int64_t v) { end_piece(r, put_decimal(free_space(r, longest_decimal), v)); }

void flush_report(report& r) {
    hand_over(r);
    std::fflush(r.out);
}

void end_line_on_terminal(report& r) {
    if (r.kind == report::console::terminal && r.line_open) say_char(r, '\n');
}

void hint(report& r, const char* name, const char* format, ...) {
    end_line_on_terminal(r);
    flush_report(r);
    std::fprintf(r.hints, "%s%s: ", hint_prefix, name);
    va_list args;
    va_start(args, format);
    std::vfprintf(r.hints, format, args);
    va_end(args);
    std::fputc('\n', r.hints);
    std::fflush(r.hints);
}

void gf_warning(report& r, const char* format, ...) {
    say_warning_head(r);
    // A text without arguments is stored as it is, unformatted.
    std::size_t length = std::strlen(format);
    if (std::memchr(format, '%', length) == nullptr) {
        say_bytes(r, format, length);
    } else {
        va_list args;
        va_start(args, format);
        say_formatted(r, format, args);
        va_end(args);
    }
    say_char(r, '\n');
}

void fatal(report& r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_formatted(r, format, args);
    va_end(args);
    abort_run();
}

void fatal_text(report& r, const char* text) {
    say_text(r, text);
    abort_run();
}
