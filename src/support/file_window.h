// File windows: a named file opened for reading over a stdio stream, seen
// through a window of one byte.  They only read: the output is written
// through support/output_file.
//
// An open file always has its next unconsumed byte in the window: every
// byte is read one step ahead, so the end of the file is known as soon as
// the last byte has been taken, before anything is read past it.
//
// A regular file is read in blocks into the record's own buffer, and the
// window takes its bytes from there; the bytes held beyond the window can
// be looked at and taken many at a time (fw_held, fw_take), which is how
// the format's readers go fast.  At least fw_least_held bytes are held from
// the window on wherever the file has that many left, so that a reader can
// decode any command of up to that many bytes from memory everywhere but in
// the file's last bytes.  Any other input (a terminal, a pipe, a FIFO) is
// read a byte per call, so that no read waits for bytes the run will not
// consume: only the window is held.  Either way the window, fw_eof, the
// seeks and the size are the same to their callers, and opening never
// waits.
//
// Each record owns its window, its buffer and its stream; the stream is
// closed when the record is reopened, closed, or destroyed.  A record opens
// the name it is given, exactly as given.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The size of a block read: small beside what any font converts to, large
// enough that the reads cost nothing beside the reading of the bytes.
inline constexpr std::size_t fw_block_bytes = 64 * 1024;
// A block and the byte after it.
inline constexpr std::size_t fw_buffer_bytes = fw_block_bytes + 1;

// The bytes that fw_held gives at least, unless the file ends sooner, when
// the file is read in blocks.
inline constexpr std::size_t fw_least_held = 8;

// The byte that follows the held bytes in memory, wherever they end: a
// reader may look one byte past them without counting, and a format can
// make that byte stop it (in GF it is an opcode no command has).
inline constexpr unsigned char fw_after_held = 255;

struct file_window {
    // The window's byte, then the byte that fw_held promises after the held
    // ones: without blocks, the window is all that is held.
    std::array<unsigned char, 2> window{0, fw_after_held};
    std::string name;
    std::FILE* stream = nullptr;
    // The system's reason why the last open failed or a read failed.
    int reason = 0;
    // The file opened (or found) cannot be positioned: a FIFO, a socket or a
    // terminal, which a reader that seeks cannot use.
    bool one_way = false;

    // Reading: `ended` once a read ahead has found no byte (the end of the
    // file, or a read error, which fw_read_failed tells apart).  In block mode
    // the window's byte is held[0] of the buffer's unconsumed bytes
    // [next - 1, end), and the stream stands after `end`.  fw_get takes the
    // next byte from the buffer while next < low; from low on, fewer than
    // fw_least_held bytes would be held, and the next block is read behind
    // the ones not yet consumed.  Once a read has come short (`drained`: the
    // end of the file, or a read error), low is end.  Otherwise next, end
    // and low are equal and every byte comes from the stream.
    bool ended = false;
    bool blocks = false;
    bool drained = false;
    std::unique_ptr<unsigned char[]> buffer;  // fw_buffer_bytes, allocated at the first block read
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
    const unsigned char* low = nullptr;

    file_window() = default;
    file_window(const file_window&) = delete;
    file_window& operator=(const file_window&) = delete;
    ~file_window();
};

// Gives the record its default name (copied unchanged), with no stream.  Any
// stream open before is closed.
void fw_create(file_window& f, const char* default_name);

// Stores `name`, whole, as the record's name.  An open stream is not
// touched: the name is opened by the next fw_reset.
void fw_assign(file_window& f, std::string_view name);

// Opens the record's name for reading and reads ahead.  With
// `seekable_only`, a file that cannot be positioned (one_way) is closed at
// once, with nothing read, and the record has no stream.
void fw_reset(file_window& f, bool seekable_only = false);
void fw_close(file_window& f);

// True when the file can give no more: no stream, or a read ahead that
// found no byte, at the end of the file or after a read error (which
// fw_read_failed then tells apart from the end).
inline bool fw_eof(const file_window& f) { return f.stream == nullptr || f.ended; }

// True when an open stream has met a read error.
inline bool fw_read_failed(const file_window& f) { return f.stream != nullptr && ferror_unlocked(f.stream) != 0; }

// True when the file could not be opened (or was never opened), or its
// stream has met a read error.
inline bool fw_open_or_read_failed(const file_window& f) { return f.stream == nullptr || fw_read_failed(f); }

// Reads ahead when the buffer holds too few bytes: the next block behind
// those held, or the next byte from the stream.
void fw_refill(file_window& f);

// Reads the next byte into the window.  At the end of the file nothing is
// read: the window keeps what it held and fw_eof turns true.
inline void fw_get(file_window& f) {
    if (f.next < f.low) {
        f.window[0] = *f.next++;
    } else {
        fw_refill(f);
    }
}

// The bytes from the window on that the record holds in memory: the
// window's byte first, then those read ahead of it; at least
// fw_least_held of them, or all the file has left.  Empty at the end of the
// file; only the window's byte when the file is not read in blocks.
// The byte after them, data[size], reads fw_after_held.
struct fw_bytes {
    const unsigned char* data;
    std::size_t size;
};
inline fw_bytes fw_held(const file_window& f) {
    if (fw_eof(f)) return {&fw_after_held, 0};
    if (f.blocks) return {f.next - 1, static_cast<std::size_t>(f.end - f.next) + 1};
    return {f.window.data(), 1};
}

// Consumes the first n of the held bytes (1 <= n <= fw_held().size), as n
// calls of fw_get would: the window then holds the next byte, read ahead
// when the held ones are used up.
inline void fw_take(file_window& f, std::size_t n) {
    if (n > 1) {  // only in block mode: otherwise only the window is held
        f.next += n - 1;
        // What the window keeps if the file ends here: the last byte taken.
        f.window[0] = f.next[-1];
    }
    fw_get(f);
}

// Positions the stream at byte k and reads that byte into the window.  A
// position at or past the end, or before the start, leaves the file at its
// end.
void fw_seek(file_window& f, int64_t k);

// The length of the file in bytes.  Leaves the stream at the end of
// the file without refilling the window: seek before reading again.
int64_t fw_size(file_window& f);

// Reads up to n bytes from byte position pos on into buf and returns how
// many were read.  Like fw_size it leaves the window stale: seek before
// reading the window again.
std::size_t fw_read_bytes(file_window& f, int64_t pos, unsigned char* buf, std::size_t n);
