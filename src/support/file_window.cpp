#include "support/file_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/names.h"

namespace {

// Opens a record's name for reading without waiting (a FIFO without a
// writer would hold the open forever), and notes a file that cannot be
// positioned, which only a reader that never seeks can use: a FIFO, a
// socket (which cannot be opened at all) or a terminal.  The reserved
// device names are the operating system's business, not the file
// system's: they never reach a regular file of that name.
std::FILE* open_name(file_window& f) {
    const reserved_device* dev = reserved_device_for(f.name);
    if (dev != nullptr && dev->path == nullptr) {
        f.reason = ENODEV;
        return nullptr;
    }
    const char* path = dev ? dev->path : f.name.c_str();
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        f.reason = errno;
        if (errno == ENXIO && stat(path, &st) == 0 && S_ISSOCK(st.st_mode)) f.one_way = true;
        return nullptr;
    }
    f.one_way = fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(fd));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        f.reason = errno;
        close(fd);
    }
    return stream;
}

}  // namespace

file_window::~file_window() { fw_close(*this); }

void fw_create(file_window& f, const char* default_name) {
    fw_close(f);
    f.window[0] = 0;
    f.name = default_name;
}

void fw_assign(file_window& f, std::string_view name) { f.name = name; }

namespace {

// Forgets the bytes read ahead: the stream's position is then the only one.
void drop_block(file_window& f) {
    f.next = f.end = f.low = f.buffer.get();
    f.drained = false;
}

// After the stream has been positioned: a successful positioning clears the
// stream's end-of-file indicator, and with it the end of the reading, but
// not a read error.
void note_position(file_window& f) { f.ended = feof_unlocked(f.stream) != 0 || ferror_unlocked(f.stream) != 0; }

// Reads the next block behind the bytes read ahead and not yet consumed
// (fewer than fw_least_held), which move to the buffer's front, and takes
// the first of them into the window.
void read_block(file_window& f) {
    auto kept = static_cast<std::size_t>(f.end - f.next);
    unsigned char* buffer = f.buffer.get();
    if (kept > 0) std::memmove(buffer, f.next, kept);
    // A short count is the end of the file or a read error; either ends the
    // reading once the bytes held are consumed, and fw_read_failed tells
    // which.
    std::size_t room = fw_block_bytes - kept;
    std::size_t got = f.drained ? 0 : std::fread(buffer + kept, 1, room, f.stream);
    if (got < room && ferror_unlocked(f.stream)) f.reason = errno;
    f.drained = f.drained || got < room;
    f.next = buffer;
    f.end = buffer + kept + got;
    buffer[kept + got] = fw_after_held;
    f.low = f.drained ? f.end : f.end - (fw_least_held - 1);
    if (f.next == f.end) {
        f.ended = true;
        return;
    }
    f.window[0] = *f.next++;
}

}  // namespace

void fw_refill(file_window& f) {
    // The GF reader's wider reads never test for a stream; a file that could
    // not be reopened must read as an ended one, not crash.
    if (f.stream == nullptr || f.ended) return;
    if (f.blocks) {
        read_block(f);
        return;
    }
    int c = getc_unlocked(f.stream);
    if (c == EOF) {
        if (ferror_unlocked(f.stream)) f.reason = errno;
        f.ended = true;
    } else {
        f.window[0] = static_cast<unsigned char>(c);
    }
}

void fw_reset(file_window& f, bool seekable_only) {
    fw_close(f);
    f.reason = 0;
    f.one_way = false;
    f.stream = open_name(f);
    if (f.stream == nullptr) return;
    // Nothing is read from a file that the caller cannot use: its read
    // ahead could wait for a writer or a keystroke.
    if (seekable_only && f.one_way) {
        fw_close(f);
        f.reason = ESPIPE;
        return;
    }
    // Only a regular file is certain to give a whole block without waiting
    // for bytes that may never be asked for.
    struct stat st;
    f.blocks = fstat(fileno(f.stream), &st) == 0 && S_ISREG(st.st_mode);
    if (f.blocks) {
        // The record's buffer is the only one the bytes need: the stream
        // passes every read straight to the system.
        std::setvbuf(f.stream, nullptr, _IONBF, 0);
        // Left uninitialized: only the bytes a read has stored are ever looked at.
        if (!f.buffer) f.buffer = std::make_unique_for_overwrite<unsigned char[]>(fw_buffer_bytes);
        drop_block(f);
    }
    fw_get(f);
}

void fw_close(file_window& f) {
    if (f.stream) {
        std::fclose(f.stream);
        f.stream = nullptr;
    }
    f.ended = false;
    f.blocks = false;
    drop_block(f);
}

void fw_seek(file_window& f, int64_t k) {
    if (f.stream == nullptr) return;
    drop_block(f);
    // The stream refuses a negative position; going to the end instead keeps
    // the promise that such a seek leaves the file at its end.
    if (k < 0 || std::fseek(f.stream, static_cast<long>(k), SEEK_SET) != 0) std::fseek(f.stream, 0, SEEK_END);
    note_position(f);
    fw_get(f);
}

int64_t fw_size(file_window& f) {
    if (f.stream == nullptr) return 0;
    drop_block(f);
    std::fseek(f.stream, 0, SEEK_END);
    note_position(f);
    long end = std::ftell(f.stream);
    return end < 0 ? 0 : end;
}

std::size_t fw_read_bytes(file_window& f, int64_t pos, unsigned char* buf, std::size_t n) {
    if (f.stream == nullptr || pos < 0) return 0;
    drop_block(f);
    bool positioned = std::fseek(f.stream, static_cast<long>(pos), SEEK_SET) == 0;
    note_position(f);
    if (!positioned) return 0;
    std::size_t got = std::fread(buf, 1, n, f.stream);
    note_position(f);
    return got;
}
