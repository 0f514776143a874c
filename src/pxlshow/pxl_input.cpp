/*
 * Serves byte ranges of a font by position, from memory or from a file, and answers two questions
 * about files on disk. open() accepts regular files only and fixes the length; read() checks a
 * range against that length, then copies from the caller's bytes or from the one cached block,
 * which fill_block() replaces when the range is not wholly inside it. open() must succeed before a
 * file is read. A failed read leaves its reason in error_.
 */
#include "pxlshow/pxl_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/font_signature.h"
#include "support/output_file.h"

namespace pxlshow {
namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

std::string not_regular(const char* path, mode_t mode) {
    return std::string(path) + " is " + kind_of(mode) + ", not a regular file; pxlshow reads only regular files";
}

// Reads up to `n` bytes at `offset`; the count read, or -1 with errno set.
int64_t read_at(int fd, int64_t offset, size_t n, unsigned char* to) {
    size_t got = 0;
    // pread may return fewer bytes than asked or be interrupted, so it is repeated; 0 means the
    // end of the file, and the short count tells the caller.
    while (got < n) {
        const ssize_t r = pread(fd, to + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

}  // namespace

pxl_input::pxl_input(const unsigned char* data, size_t size) : data_(data), size_(static_cast<int64_t>(size)) {}

pxl_input::~pxl_input() {
    if (fd_ >= 0) close(fd_);
}

bool pxl_input::open(const char* path, std::string& error) {
    // Looked at before it is opened, so that no device is opened at all;
    // and again once open, for the file actually read.
    struct stat st;
    if (stat(path, &st) != 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = not_regular(path, st.st_mode);
        return false;
    }
    // O_NONBLOCK keeps the call from waiting for a writer if a pipe has taken the name since
    // stat().
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    // When fstat fails, `st` still holds the regular mode from stat(), which is how the message is
    // chosen. The message is built before close(), which may change errno.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISREG(st.st_mode) ? std::string("cannot read ") + path + ": " + std::strerror(errno)
                                    : not_regular(path, st.st_mode);
        close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    return true;
}

bool pxl_input::fill_block(int64_t offset, size_t n) {
    block_.resize(static_cast<size_t>(std::min<int64_t>(std::max(block_bytes, n), size_ - offset)));
    const int64_t got = read_at(fd_, offset, block_.size(), block_.data());
    if (got < 0) {
        error_ = std::strerror(errno);
        // The buffer was resized and may be partly overwritten, so it must not count as cached.
        block_at_ = -1;
        return false;
    }
    block_.resize(static_cast<size_t>(got));
    block_at_ = offset;
    return true;
}

bool pxl_input::read(int64_t offset, size_t n, unsigned char* to) {
    if (offset < 0 || offset > size_ || static_cast<int64_t>(n) > size_ - offset) {
        error_ = "the bytes asked for lie outside the file";
        return false;
    }
    if (data_ != nullptr) {
        if (n > 0) std::memcpy(to, data_ + offset, n);
        return true;
    }
    const int64_t end = offset + static_cast<int64_t>(n);
    // After a read at 0 of a long file the block holds bytes 0 to 65535, so 8 bytes at 65532 run
    // past it and refill it from 65532.
    const bool cached = block_at_ >= 0 && offset >= block_at_ && end <= block_at_ + static_cast<int64_t>(block_.size());
    if (!cached) {
        if (!fill_block(offset, n)) return false;
        if (end > block_at_ + static_cast<int64_t>(block_.size())) {
            error_ = "the file has become shorter";
            return false;
        }
    }
    if (n > 0) std::memcpy(to, block_.data() + (offset - block_at_), n);
    return true;
}

bool same_file(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return true;
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && ::same_file(sa, sb);
}

bool holds_a_font(const char* path) {
    pxl_input in;
    std::string error;
    if (!in.open(path, error)) return false;
    unsigned char head[4] = {};
    // A file shorter than 4 bytes is read only to its length, since read() refuses a range that
    // passes the end.
    const auto size = static_cast<std::size_t>(std::min<int64_t>(in.size(), sizeof head));
    if (!in.read(0, size, head)) return false;
    return begins_as_pxl(head, size) || begins_as_gf(head, size) || begins_as_pk(head, size);
}

}  // namespace pxlshow
