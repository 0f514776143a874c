#include "support/messages.h"

#include <cstdarg>

void abort_run() { throw run_aborted{}; }

void say(report& r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
}

void say_text(report& r, const char* text) { std::fputs(text, r.out); }

void say_char(report& r, char c) { std::fputc(c, r.out); }

void flush_report(report& r) { std::fflush(r.out); }

void say_number(report& r, int64_t v) {
    char digits[24];
    int i = sizeof digits;
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        digits[--i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) digits[--i] = '-';
    std::fwrite(digits + i, 1, sizeof digits - static_cast<std::size_t>(i), r.out);
}

void gf_warning(report& r, const char* format, ...) {
    std::fprintf(r.out, "%ld: ! ", static_cast<long>(r.cmd_pos));
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
    std::fputc('\n', r.out);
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
