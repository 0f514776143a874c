// A whole file's bytes, for the tests and the fuzz harness: one open, its
// size, reads up to it.  A path that names no regular file (none, a
// directory, a FIFO, which is never waited for) reads as no bytes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// Fills `bytes` with the file's bytes, reusing their memory.  False, with
// `bytes` empty, when `path` names no regular file or it cannot be read
// whole.
inline bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (whole) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        whole = done == bytes.size();
    }
    close(fd);
    if (!whole) bytes.clear();
    return whole;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    read_file(path, bytes);
    return bytes;
}
