#include "support/messages.h"

#include <cstdarg>
#include <cstring>

// The console's output goes through the stream's unlocked calls (the
// program has one thread).  A warning whose text has no arguments is copied
// into one line and written with one call, since one can come with every
// character (a duplicate glyph, bench/README.md); any other is formatted.
// Both give the same bytes.

void abort_run() { throw run_aborted{}; }

void say(report& r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
}

void say_text(report& r, const char* text) {
    if (text[0] != '\0' && text[1] == '\0') {
        putc_unlocked(text[0], r.out);  // the closing mark of every character
    } else {
        fputs_unlocked(text, r.out);
    }
}

void say_char(report& r, char c) { putc_unlocked(c, r.out); }

void flush_report(report& r) { std::fflush(r.out); }

namespace {

// The decimal digits of v, as "%1ld" prints them, stored so that they end
// at `end`; returns where they begin.
char* digits_before(char* end, int64_t v) {
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) *--end = '-';
    return end;
}

}  // namespace

void say_number(report& r, int64_t v) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* begin = digits_before(end, v);
    fwrite_unlocked(begin, 1, static_cast<std::size_t>(end - begin), r.out);
}

void say_text_number(report& r, const char* text, int64_t v) {
    // A byte at a time: for the few bytes of a progress mark the stream's
    // own put costs less than a write of the line.
    for (const char* c = text; *c != '\0'; ++c) putc_unlocked(*c, r.out);
    char digits[24];
    char* end = digits + sizeof digits;
    for (const char* c = digits_before(end, v); c < end; ++c) putc_unlocked(*c, r.out);
}

namespace {

// The position and ": ! " of a warning, stored so that they end at `text`;
// returns where they begin.
char* warning_head(report& r, char* text) {
    char* begin = digits_before(text - 4, r.cmd_pos);
    std::memcpy(text - 4, ": ! ", 4);
    return begin;
}

}  // namespace

void gf_warning_line(report& r, const char* text, std::size_t length) {
    char line[160];
    char* at = line + 32;
    if (length >= sizeof line - 32) {
        char* begin = warning_head(r, at);
        fwrite_unlocked(begin, 1, static_cast<std::size_t>(at - begin), r.out);
        fwrite_unlocked(text, 1, length, r.out);
        putc_unlocked('\n', r.out);
        return;
    }
    char* begin = warning_head(r, at);
    std::memcpy(at, text, length);
    at[length] = '\n';
    fwrite_unlocked(begin, 1, static_cast<std::size_t>(at + length + 1 - begin), r.out);
}

void gf_warning(report& r, const char* format, ...) {
    std::size_t length = std::strlen(format);
    if (std::memchr(format, '%', length) == nullptr) {
        gf_warning_line(r, format, length);
        return;
    }
    char head[32];
    char* end = head + sizeof head;
    char* begin = warning_head(r, end);
    fwrite_unlocked(begin, 1, static_cast<std::size_t>(end - begin), r.out);
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
    putc_unlocked('\n', r.out);
}

void fatal(report& r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
    abort_run();
}

void fatal_text(report& r, const char* text) {
    say_text(r, text);
    abort_run();
}
