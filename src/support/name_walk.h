// What an output's name reaches, found by one walk of it: the only place
// that looks at the file system for the output's name.  The dialogue asks
// it whether a name is written as given (a device, a FIFO, a terminal, a
// file the process has open) or completed with an extension; the output
// unit (support/output_file) then writes to what the same walk found.
//
// The name is walked a directory at a time, as the system would walk it to
// write it, each directory held open, so that the file reached is the one
// that was judged.  Symbolic links are followed as the system follows them
// for this user, and beyond the system's rules, whatever it is set to do,
// a directory that is sticky and writable by all (as /tmp) is trusted only
// for what its users own: a symbolic link there, wherever it stands on the
// path, and a regular file or FIFO there as the last component, must belong
// to the user or to the directory's owner.  Anyone can plant a link, a file
// or a FIFO in such a directory, and whatever is written into it is theirs.
//
// The file reached is then opened for writing as it stands, without
// creating or truncating anything and without waiting, so that the system
// itself decides whether it may be written (its permissions, a read-only
// file system) and the opened descriptor tells a terminal from another
// device.  A FIFO that nobody reads yet cannot be opened so: it is found,
// not opened, and its writer waits later, as any writer does.
//
// Also here: the system's limits on a name's length, for the input as for
// the output.
//
// The Linux-only calls of the files' support (/proc, statfs's magic
// numbers, statx's mount root, getrandom, the raw signal calls) are each
// marked "Linux-only:" in a comment, so that a port finds them all.
#pragma once

#include <sys/stat.h>

#include <string>

enum class reached {
    nothing,    // no file: it would be made as `base` in `dir`
    regular,    // a regular file
    device,     // a device other than a terminal
    fifo,       // a FIFO
    terminal,   // a terminal
    open_file,  // a link of /proc for a file this process has open (/dev/stdout), opened as it stands
    refused,    // cannot be written: `error` says why
};

// The end of a walk.  It owns the directory and the descriptor.
struct output_place {
    reached what = reached::refused;
    int error = 0;         // the system's reason when refused, or when the open failed
    int dir = -1;          // the directory that holds the last component, open
    std::string dir_path;  // that directory for messages: "" or ending in a slash
    std::string base;      // the last component in `dir`
    int fd = -1;           // the file, open for writing, when it exists and could be opened so
    bool planted = false;  // refused for what another user placed in a shared sticky directory
    struct stat st = {};   // the file's status, when it exists

    output_place() = default;
    output_place(output_place&& other) noexcept;
    output_place& operator=(output_place&& other) noexcept;
    output_place(const output_place&) = delete;
    output_place& operator=(const output_place&) = delete;
    ~output_place();

    // Hands over the open file: the place then holds none.
    int take_fd() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Walks `name` and opens what it reaches (see above).  To `probe` a name is
// to ask only what it reaches: a regular file is then not opened, so that
// nothing sees it opened for writing.
output_place walk_output_name(const std::string& name, bool probe = false);

// True when a name reaches a file that is written as named, not replaced:
// a device, a FIFO, a terminal, or a file the process has open.  A name
// refused for what another user planted on its way is taken as named too,
// so that it is refused as given rather than completed to another name.
bool written_as_named(const output_place& at);

// True when the system would refuse the name for its length: the whole path
// reaches PATH_MAX, or a component is longer than its file system allows
// (pathconf's NAME_MAX, where the directory can be asked, else NAME_MAX), or
// looking the name up fails with ENAMETOOLONG.
bool name_too_long(const std::string& name);
