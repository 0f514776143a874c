#include "support/file_window.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "support/names.h"

namespace {

// Opens a record's name.  The reserved device names are the operating
// system's business, not the file system's: they never reach a regular file
// of that name.
std::FILE* open_name(const std::string& name, const char* mode) {
    if (const reserved_device* dev = device_to_open(name)) {
        return dev->path ? std::fopen(dev->path, mode) : nullptr;
    }
    return std::fopen(name.c_str(), mode);
}

}  // namespace

file_window::~file_window() { fw_close(*this); }

void fw_create(file_window& f, const char* default_name, int elem_size) {
    fw_close(f);
    f.elem_size = static_cast<int16_t>(elem_size);
    f.window.assign(static_cast<std::size_t>(elem_size), 0);
    f.name = default_name;
    f.text_mode = false;
    f.writing = false;
}

void fw_assign(file_window& f, std::string_view name) { f.name = name; }

namespace {

// Forgets the bytes read ahead: the stream's position is then the only one.
void drop_block(file_window& f) { f.next = f.end = f.buffer.get(); }

// After the stream has been positioned: a successful positioning clears the
// stream's end-of-file indicator, and with it the end of the reading, but
// not a read error.
void note_position(file_window& f) { f.ended = feof_unlocked(f.stream) != 0 || ferror_unlocked(f.stream) != 0; }

// Reads one element from the stream into the window, for a record not read
// in blocks.
void get_element(file_window& f) {
    if (f.text_mode || f.elem_size == 1) {
        int c = getc_unlocked(f.stream);
        if (c == EOF) {
            f.ended = true;
        } else {
            f.window[0] = static_cast<unsigned char>(c);
        }
        return;
    }
    // A short read at the end must not disturb the window, so read into a
    // scratch element first.
    std::vector<unsigned char> element(f.window.size());
    if (std::fread(element.data(), element.size(), 1, f.stream) == 1) {
        f.window.swap(element);
    } else {
        f.ended = true;
    }
}

}  // namespace

void fw_refill(file_window& f) {
    // The GF reader's wider reads never test for a stream; a file that could
    // not be reopened must read as an ended one, not crash.
    if (f.stream == nullptr || f.ended) return;
    if (!f.blocks) {
        get_element(f);
        return;
    }
    // A short count is the end of the file or a read error; either ends the
    // reading, and fw_error tells which.
    std::size_t got = std::fread(f.buffer.get(), 1, fw_block_bytes, f.stream);
    // A file read whole stays so while its end gives nothing more.
    if (!f.whole || got != 0) {
        f.whole =
            f.stream_pos == 0 && got < fw_block_bytes && feof_unlocked(f.stream) != 0 && ferror_unlocked(f.stream) == 0;
        f.whole_size = got;
    }
    if (f.stream_pos >= 0) f.stream_pos += static_cast<int64_t>(got);
    if (got == 0) {
        drop_block(f);
        f.ended = true;
        return;
    }
    f.window[0] = f.buffer[0];
    f.next = f.buffer.get() + 1;
    f.end = f.buffer.get() + got;
}

void fw_reset(file_window& f, bool text_mode) {
    f.writing = false;
    fw_close(f);
    // POSIX streams make no difference between text and binary mode.
    f.stream = open_name(f.name, text_mode ? "r" : "rb");
    f.text_mode = text_mode;
    if (f.stream == nullptr) return;
    // Only a regular file is certain to give a whole block without waiting
    // for bytes that may never be asked for.
    struct stat st;
    f.blocks = !text_mode && f.elem_size == 1 && fstat(fileno(f.stream), &st) == 0 && S_ISREG(st.st_mode);
    if (f.blocks) {
        // The record's buffer is the only one the bytes need: the stream
        // passes every read straight to the system.
        std::setvbuf(f.stream, nullptr, _IONBF, 0);
        // Left uninitialized: only the bytes a read has stored are ever looked at.
        if (!f.buffer) f.buffer = std::make_unique_for_overwrite<unsigned char[]>(fw_block_bytes);
        drop_block(f);
        f.stream_pos = 0;
    }
    fw_get(f);
}

void fw_rewrite(file_window& f, bool text_mode) {
    f.writing = true;
    fw_close(f);
    f.stream = open_name(f.name, text_mode ? "w" : "wb");
    f.text_mode = text_mode;
}

void fw_adopt_output(file_window& f, std::FILE* stream) {
    fw_close(f);
    f.stream = stream;
    f.writing = true;
    f.text_mode = false;
}

std::FILE* fw_release_output(file_window& f) {
    std::FILE* stream = f.stream;
    f.stream = nullptr;
    fw_close(f);
    return stream;
}

void fw_flush(file_window& f) {
    if (f.stream) std::fflush(f.stream);
}

void fw_close(file_window& f) {
    if (f.stream) {
        std::fclose(f.stream);
        f.stream = nullptr;
    }
    f.ended = false;
    f.blocks = false;
    f.whole = false;
    f.stream_pos = -1;
    drop_block(f);
}

namespace {

// The whole file is in the buffer and the stream has met no error: what the
// stream would give is known without asking it.
bool from_memory(const file_window& f) { return f.whole && ferror_unlocked(f.stream) == 0; }

}  // namespace

void fw_put_slow(file_window& f) {
    if (f.text_mode) {
        putc_unlocked(f.window[0], f.stream);
    } else {
        std::fwrite(f.window.data(), f.window.size(), 1, f.stream);
    }
}

void fw_put_bytes(file_window& f, const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    std::fwrite(bytes, 1, n, f.stream);
    f.window[0] = bytes[n - 1];
}

void fw_seek(file_window& f, int64_t k) {
    if (f.stream == nullptr) return;
    if (!f.writing && from_memory(f)) {
        // As after the stream's seek: the reading goes on from byte k, or
        // has ended when k is not in the file.  The stream stays at the
        // file's end, where a read finds nothing as it would past k's end.
        auto size = static_cast<int64_t>(f.whole_size);
        drop_block(f);
        f.ended = false;
        if (k >= 0 && k < size) {
            f.next = f.buffer.get() + k;
            f.end = f.buffer.get() + size;
            fw_get(f);
        } else {
            f.ended = true;
        }
        return;
    }
    drop_block(f);
    int64_t byte = k * f.elem_size;
    // The stream refuses a negative position; going to the end instead keeps
    // the promise that such a seek leaves the file at its end.
    if (k < 0 || std::fseek(f.stream, static_cast<long>(byte), SEEK_SET) != 0) {
        std::fseek(f.stream, 0, SEEK_END);
        f.stream_pos = -1;
    } else {
        f.stream_pos = byte;
    }
    note_position(f);
    if (!f.writing) fw_get(f);
}

int64_t fw_size(file_window& f) {
    if (f.stream == nullptr) return 0;
    if (from_memory(f)) {
        // As after the stream's seek to its end: nothing held, not ended.
        drop_block(f);
        f.ended = false;
        return static_cast<int64_t>(f.whole_size) / f.elem_size;
    }
    drop_block(f);
    std::fseek(f.stream, 0, SEEK_END);
    note_position(f);
    long end = std::ftell(f.stream);
    f.stream_pos = end;
    return end < 0 ? 0 : end / f.elem_size;
}

std::size_t fw_read_bytes(file_window& f, int64_t pos, unsigned char* buf, std::size_t n) {
    if (f.stream == nullptr || pos < 0) return 0;
    if (from_memory(f)) {
        // As the stream's read: the end is met only by asking past it.
        auto size = static_cast<int64_t>(f.whole_size);
        drop_block(f);
        std::size_t got = pos < size ? std::min(n, static_cast<std::size_t>(size - pos)) : 0;
        if (got > 0) std::memcpy(buf, f.buffer.get() + pos, got);
        f.ended = n > got;
        // The next read goes on after the bytes given, as the stream's would.
        if (pos + static_cast<int64_t>(got) < size) {
            f.next = f.buffer.get() + pos + got;
            f.end = f.buffer.get() + size;
        }
        return got;
    }
    drop_block(f);
    bool positioned = std::fseek(f.stream, static_cast<long>(pos), SEEK_SET) == 0;
    note_position(f);
    f.stream_pos = positioned ? pos : -1;
    if (!positioned) return 0;
    std::size_t got = std::fread(buf, 1, n, f.stream);
    note_position(f);
    if (got > 0) f.stream_pos += static_cast<int64_t>(got);
    return got;
}
