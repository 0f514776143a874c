// Where pxlshow's bytes come from, read by position: a regular file, or
// bytes already in memory (the fuzz target, the unit tests).
//
// A PXL file is found from its end (the trailer points at the directory,
// the directory at the rasters), so nothing needs the whole file at once:
// each read asks for the few bytes a check or a drawing needs, served from
// one block of the file kept in memory.  Memory therefore stays bounded
// whatever the file's length.  Only regular files are read: a device or a
// pipe has no length to find the trailer by, and /dev/zero would never end.
//
// This unit holds pxlshow's calls to the file system: opening and reading
// a font, and the identity and first bytes of a file that a sheet would be
// written over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pxlshow {

class pxl_input {
public:
    // Bytes in memory, not copied: they must outlive the input.
    pxl_input(const unsigned char* data, size_t size);
    // A file, opened by open().
    pxl_input() = default;
    ~pxl_input();
    pxl_input(const pxl_input&) = delete;
    pxl_input& operator=(const pxl_input&) = delete;

    // Opens `path` for reading.  False, with a message naming the file in
    // `error`, when it cannot be opened or is not a regular file.
    bool open(const char* path, std::string& error);

    // The length in bytes, as found when the input was opened.
    int64_t size() const { return size_; }

    // Reads the `n` bytes at `offset` into `to`.  False, with the reason in
    // error(), when they lie outside the file or cannot be read (a fault of
    // the disk, or a file that has shrunk since it was opened).
    bool read(int64_t offset, size_t n, unsigned char* to);
    const std::string& error() const { return error_; }

private:
    // Keeps the file's bytes from `offset` on: a block, or the `n` asked
    // for when they are more.
    bool fill_block(int64_t offset, size_t n);

    static constexpr size_t block_bytes = 65536;
    const unsigned char* data_ = nullptr;  // bytes in memory, or null for a file
    int fd_ = -1;
    int64_t size_ = 0;
    std::vector<unsigned char> block_;  // the file's bytes from block_at_ on
    int64_t block_at_ = -1;
    std::string error_;
};

// Whether `a` and `b` name one file: the same name, or the same device and
// inode when both exist.
bool same_file(const char* a, const char* b);

// Whether `path` is an existing file that begins as a font does: a PXL
// file's identification word, or the preamble of a GF or PK file.
bool holds_a_font(const char* path);

}  // namespace pxlshow
