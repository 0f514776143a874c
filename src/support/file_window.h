// File windows: a named file of fixed-size elements, opened over a stdio
// stream, seen through a window of exactly one element.
//
// A file open for reading always has its next unconsumed element in the
// window: every element is read one step ahead, so the end of the file is
// known as soon as the last element has been taken, before anything is read
// past it.  A file open for writing has the caller store an element in the
// window and write it with fw_put.
//
// Each record owns its window and its stream; the stream is closed when the
// record is reopened, closed, or destroyed.  A record opens the name it is
// given; normalize_name gives the 8.3 form of a name for the dialogue's
// fallback.  This unit also holds the two routines that read the dialogue's
// answers from standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Room for the longest name a record carries: 128 characters and the
// terminator.
inline constexpr int fw_name_capacity = 128;

struct file_window {
    std::vector<unsigned char> window;  // one element of elem_size bytes
    char name[fw_name_capacity + 1] = {};
    std::FILE* stream = nullptr;
    int16_t elem_size = 1;
    bool text_mode = false;
    bool writing = false;

    file_window() = default;
    file_window(const file_window&) = delete;
    file_window& operator=(const file_window&) = delete;
    ~file_window();
};

// Gives the record its default name (copied unchanged) and element size, with
// no stream.  Any stream open before is closed.
void fw_create(file_window& f, const char* default_name, int elem_size);

// Cuts `name` at `capacity` when capacity >= 0 (a terminator is stored there,
// in the caller's buffer), then stores it as the record's name, at most 128
// characters.  An open stream is not touched.
void fw_assign(file_window& f, char* name, int capacity);

// fw_assign without a capacity, for names that are not the caller's buffer.
void fw_assign_exact(file_window& f, const char* name);

void fw_reset(file_window& f, bool text_mode);    // open for reading, read ahead
void fw_rewrite(file_window& f, bool text_mode);  // create or truncate for writing
void fw_close(file_window& f);

// True when the file can give no more: no stream, its end, or a read error
// (which fw_error then tells apart from the end).
inline bool fw_eof(const file_window& f) {
    return f.stream == nullptr || feof_unlocked(f.stream) != 0 || ferror_unlocked(f.stream) != 0;
}

inline bool fw_error(const file_window& f) {
    return f.stream == nullptr || ferror_unlocked(f.stream) != 0;
}

void fw_get_slow(file_window& f);
void fw_put_slow(file_window& f);

// Reads the next element into the window.  At the end of the file nothing is
// read: the window keeps what it held and the end-of-file indicator is set.
inline void fw_get(file_window& f) {
    // The GF reader's wider reads never test for a stream; a file that could
    // not be reopened must read as an ended one, not crash.
    if (f.stream == nullptr) return;
    if (f.elem_size == 1) {
        int c = getc_unlocked(f.stream);
        if (c != EOF) f.window[0] = static_cast<unsigned char>(c);
    } else {
        fw_get_slow(f);
    }
}

// Writes the element held in the window.  A failure only sets the stream's
// error indicator.
inline void fw_put(file_window& f) {
    if (f.elem_size == 1) {
        putc_unlocked(f.window[0], f.stream);
    } else {
        fw_put_slow(f);
    }
}

// fw_put for a record of one-byte elements: stores b in the window and
// writes it.
inline void fw_put_byte(file_window& f, unsigned char b) {
    f.window[0] = b;
    putc_unlocked(b, f.stream);
}

// Positions the stream at element k and, for a file open for reading, reads
// that element into the window.  An element at or past the end, or before
// the start, leaves the file at its end.
void fw_seek(file_window& f, int64_t k);

// The length of the file in whole elements.  Leaves the stream at the end of
// the file without refilling the window: seek before reading again.
int64_t fw_size(file_window& f);

// Reads up to n bytes from byte position pos on into buf and returns how
// many were read.  Like fw_size it leaves the window stale: seek before
// reading elements again.
std::size_t fw_read_bytes(file_window& f, int64_t pos, unsigned char* buf, std::size_t n);

// Copies `source` into `dest` (room for capacity - 1 characters) with every
// path component cut to 8 characters and its extension to 3, ending at the
// first blank.
void normalize_name(char* dest, const char* source, int capacity);

// Discards standard input up to and including the next line feed or carriage
// return (only one of a CR LF pair).  Returns at once at the end of input.
void skip_input_line();

// Reads standard input up to, not including, the first line feed or carriage
// return into `buffer`, keeping at most `capacity` characters; the rest of an
// over-long line is consumed, the line end itself stays unread.  Returns
// false when not a single character could be read: the input had ended.
bool read_input_line(char* buffer, int capacity);
