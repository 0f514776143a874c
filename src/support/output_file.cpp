#include "support/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ending_signals.h"
#include "support/font_signature.h"
#include "support/name_walk.h"

namespace {

// Ten letters and digits: 62^10 names, so that parallel runs practically
// never even meet each other's names (O_EXCL makes a meeting harmless).
std::string random_part() {
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t counter = 0;
    unsigned char bytes[10];
    // Linux-only: getrandom, with the clock as the fallback.
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        uint64_t x = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
                     (static_cast<uint64_t>(getpid()) << 44) ^ (++counter * 0x9e3779b97f4a7c15u);
        for (unsigned char& b : bytes) {
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdu;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += digits[b % 62];
    return s;
}

// The null device, which takes every write and keeps nothing.
bool is_null_device(const struct stat& st) {
    struct stat null;
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

bool is_standard_output(const struct stat& st) {
    if (is_null_device(st)) return false;
    struct stat s;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fstat(fd, &s) == 0 && same_file(s, st)) return true;
    }
    return false;
}

// Whether the existing file `fd` begins as a GF file does: pre (247) and
// the identification byte 131.  A file whose first bytes cannot be read
// cannot be told from a font, and is refused as one would be (`error`
// then holds the reason).
enum class head { other, gf_file, unreadable };
head file_head(int dir, const std::string& name, int nofollow, int& error) {
    int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | nofollow);
    if (fd < 0) return error = errno, head::unreadable;
    unsigned char bytes[2] = {};
    ssize_t n;
    while ((n = pread(fd, bytes, 2, 0)) < 0 && errno == EINTR) {
    }
    if (n < 0) error = errno;
    close(fd);
    if (n < 0) return head::unreadable;
    return begins_as_gf(bytes, static_cast<std::size_t>(n)) ? head::gf_file : head::other;
}

bool member_of(gid_t g) {
    if (g == getegid()) return true;
    int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    n = getgroups(n, groups.data());
    for (int i = 0; i < n; ++i) {
        if (groups[static_cast<std::size_t>(i)] == g) return true;
    }
    return false;
}

// Whether the file has an access control list or other extended
// attributes, which a new file would not have: a rename would change who
// may read it.  The security label that the system gives every new file
// by its policy does not count.
bool has_extended_attributes(int fd) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno != ENOTSUP && errno != ENOSYS;
    if (size == 0) return false;
    std::vector<char> names(static_cast<std::size_t>(size) + 1);
    size = flistxattr(fd, names.data(), names.size() - 1);
    if (size < 0) return true;
    for (std::size_t i = 0; i < static_cast<std::size_t>(size);) {
        std::string name(names.data() + i);
        if (name != "security.selinux") return true;
        i += name.size() + 1;
    }
    return false;
}

// Whether a new file, made by this run in `dir` and renamed over the
// existing `fd` (named `base` there, with status `st`), would be the same
// file to its users: its only name, an owner and group that the run can
// give it, no access control list or extended attribute, a directory that
// lets the run rename over it, and no file system mounted on it.
bool rename_keeps_identity(int dir, const std::string& base, int fd, const struct stat& st) {
    if (st.st_nlink > 1) return false;
    bool root = geteuid() == 0;
    if (!root && (st.st_uid != geteuid() || !member_of(st.st_gid))) return false;
    if (has_extended_attributes(fd)) return false;
    struct stat d;
    if (fstat(dir, &d) != 0) return false;
    if ((d.st_mode & S_ISVTX) && !root && st.st_uid != geteuid() && d.st_uid != geteuid()) return false;
    if (d.st_dev != st.st_dev) return false;
    // Linux-only: statx tells a file mounted over its name.
    struct statx sx;
    if (statx(dir, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        return false;
    }
    return true;
}

// A directory for the *at calls and for fsync, opened by path or from a
// descriptor of it; one that can be searched but not read still serves the
// calls (fsync then does nothing).
int open_dir(const std::string& dir) {
    const char* path = dir.empty() ? "." : dir.c_str();
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}
int open_dir(int dir) {
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fd = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    return fd;
}

// Creates the private temporary in the directory `dfd` (named `dir`, a
// path ending in a slash, or "", for messages), which it takes over, and
// arms the signal handler on it, with the signals blocked in between, so
// that no signal finds it made and unknown.  Returns its descriptor, or -1.
int create_temporary(output_file& out, int dfd, const std::string& dir) {
    if (dfd < 0) return -1;
    install_ending_handlers();
    for (int tries = 0; tries < 100; ++tries) {
        std::string base = ".quillmark-" + random_part() + ".tmp";
        int fd, error;
        {
            ending_signals_blocked blocked;
            fd = openat(dfd, base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            error = errno;
            if (fd >= 0) arm_removal(dfd, base.c_str());
        }
        if (fd >= 0) {
            out.dir_fd = dfd;
            out.temp_base = base;
            out.temp = dir + base;
            return fd;
        }
        if (error != EEXIST) {
            close(dfd);
            errno = error;
            return -1;
        }
    }
    close(dfd);
    errno = EEXIST;
    return -1;
}

// Closes the stream and every descriptor of the record, removes the
// temporary unless it is kept, and clears the record for its next output.
void close_and_clear(output_file& out) {
    if (out.stream) std::fclose(out.stream);
    out.stream = nullptr;
    if (out.temp_fd >= 0) close(out.temp_fd);
    out.temp_fd = -1;
    if (!out.temp.empty()) {
        // Removed and disarmed at once: the handler must never remove the
        // name after it is gone, when another run may have taken it.
        ending_signals_blocked blocked;
        if (out.kept.empty()) unlinkat(out.dir_fd, out.temp_base.c_str(), 0);
        disarm_removal();
    }
    if (out.dir_fd >= 0) close(out.dir_fd);
    if (out.target_fd >= 0) close(out.target_fd);
    out.dir_fd = out.target_fd = -1;
    out.temp.clear();
    out.temp_base.clear();
    out.target_base.clear();
    out.copy_in = false;
}

// The stream's buffer, for the outputs that can take a large one, so that
// they are written in few calls (bench/README.md): the null device takes
// every write, and the temporary is the run's own file, where a failed
// write (a full disk, the file-size limit) only shows a little later, after
// fewer progress marks, with the same message and the same files left.
// The temporary's buffer is as large as the peak memory allows: the system
// then takes each write in large pages of its cache.
constexpr std::size_t null_buffer_bytes = 64 * 1024;
constexpr std::size_t temporary_buffer_bytes = 512 * 1024;

// Gives the record `stream`, with a buffer of `buffer_bytes` (none: the
// stream's own); a stream that could not be made ends the output.
output_opened give_stream(output_file& out, std::FILE* stream, std::size_t buffer_bytes) {
    if (stream == nullptr) {
        out.error = errno;
        close_and_clear(out);
        return output_opened::cannot_create;
    }
    out.stream = stream;
    if (buffer_bytes > 0) {
        if (!out.buffer || out.buffer_bytes < buffer_bytes) {
            out.buffer = std::make_unique_for_overwrite<char[]>(buffer_bytes);
            out.buffer_bytes = buffer_bytes;
        }
        std::setvbuf(out.stream, out.buffer.get(), _IOFBF, buffer_bytes);
    }
    return output_opened::ready;
}

// The temporary's stream hands its bytes here.  Every byte is written or
// the write fails; the system's reason then stays in out.error, whatever
// the run calls before it checks the output, and nothing more is written
// after a part that was lost.
ssize_t write_temporary(void* cookie, const char* bytes, std::size_t n) {
    output_file& out = *static_cast<output_file*>(cookie);
    if (out.error != 0) return -1;
    for (std::size_t done = 0; done < n;) {
        ssize_t w = write(out.temp_fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            out.error = w < 0 ? errno : EIO;
            return -1;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<ssize_t>(n);
}

output_opened open_temporary_stream(output_file& out, int fd) {
    out.temp_fd = fd;
    // Linux-only: fopencookie.  The stream holds the record, which the run
    // owns and keeps in place until the stream is closed.
    static constexpr cookie_io_functions_t through_unit = {nullptr, write_temporary, nullptr, nullptr};
    return give_stream(out, fopencookie(&out, "wb", through_unit), temporary_buffer_bytes);
}

// A device or a FIFO: written directly, never removed.  Any but the null
// device keeps the stream's own buffer, which decides where a failed write
// shows.
output_opened write_directly(output_file& out, int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st;
    bool null = fstat(fd, &st) == 0 && is_null_device(st);
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return give_stream(out, stream, null ? null_buffer_bytes : 0);
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A regular file, or a name of none: the temporary beside the file that
// the name reaches.  at.fd is the existing file, open for writing (-1 for
// a new one), whose status is at.st.
output_opened write_through_temporary(output_file& out, output_place& at) {
    const bool through_proc = at.what == reached::open_file;
    out.target_fd = at.take_fd();
    out.target_base = at.base;
    if (out.target_fd >= 0) {
        // Only the file that was opened is replaced, not one that took its
        // name meanwhile, nor the file behind a link of /proc.
        struct stat now;
        bool same =
            !through_proc && fstatat(at.dir, at.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, at.st);
        out.copy_in = !same || !rename_keeps_identity(at.dir, at.base, out.target_fd, at.st);
        out.owner = at.st.st_uid;
        out.group = at.st.st_gid;
        out.mode = at.st.st_mode & 07777;
        fcntl(out.target_fd, F_SETFL, fcntl(out.target_fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        out.mode = new_file_mode();
    }
    // /proc holds no temporary: the file behind its link is filled.
    int temp = through_proc ? (errno = EACCES, -1) : create_temporary(out, open_dir(at.dir), at.dir_path);
    if (temp < 0 && out.target_fd >= 0 && (errno == EACCES || errno == EPERM)) {
        // A directory that the user may not write: the existing file is
        // filled from elsewhere.
        const char* tmp = std::getenv("TMPDIR");
        std::string elsewhere = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
        if (elsewhere.back() != '/') elsewhere += '/';
        out.copy_in = true;
        temp = create_temporary(out, open_dir(elsewhere), elsewhere);
    }
    if (temp < 0) {
        out.error = errno;
        close_and_clear(out);
        return output_opened::cannot_create;
    }
    return open_temporary_stream(out, temp);
}

bool synced(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

// Writes the whole of `from` into `to` from its start, cut to that length,
// and on the disk.  While it runs the target holds a part of the font, so
// the copy is made as short as the system allows: inside the kernel where
// it can (a file system may even share the blocks), else in large chunks.
bool copy_file(int from, int to) {
    if (ftruncate(to, 0) != 0) return false;
    off_t at = 0;
    // Linux-only: copy_file_range.
    for (;;) {
        off_t in = at, out = at;
        ssize_t n = copy_file_range(from, &in, to, &out, std::size_t{1} << 30, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return synced(to);
        if (n < 0) {
            // A pair of files that the kernel cannot copy between, before
            // anything was copied: the copy is made here instead.
            if (at == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
            return false;
        }
        at += n;
    }
    static constexpr std::size_t chunk = 1024 * 1024;
    std::vector<char> buf(chunk);
    for (;;) {
        ssize_t n = pread(from, buf.data(), chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = pwrite(to, buf.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            if (w == 0) return errno = EIO, false;
            done += w;
        }
        at += n;
    }
    return synced(to);
}

}  // namespace

output_file::~output_file() { close_and_clear(*this); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

output_opened open_output_at(output_file& out, output_place place, int input_fd) {
    close_and_clear(out);
    out.kept.clear();
    out.error = 0;
    const bool through_proc = place.what == reached::open_file;
    const int nofollow = through_proc ? 0 : O_NOFOLLOW;
    auto cannot_create = [&out](int error) {
        out.error = error;
        return output_opened::cannot_create;
    };
    if (place.what == reached::refused) return cannot_create(place.error);
    if (place.what == reached::nothing) return write_through_temporary(out, place);
    if (place.fd < 0) {
        // A FIFO that nobody reads yet: its writer waits, as any writer does.
        int fd = openat(place.dir, place.base.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | nofollow);
        struct stat st;
        if (fd < 0) return cannot_create(errno);
        if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return close(fd), cannot_create(EINVAL);
        if (is_standard_output(st)) return close(fd), output_opened::is_report;
        return write_directly(out, fd);
    }
    const struct stat& st = place.st;
    // A font is never written over, not even when it is also the program's
    // standard output or error.
    if (S_ISREG(st.st_mode)) {
        struct stat in;
        if (input_fd >= 0 && fstat(input_fd, &in) == 0 && same_file(in, st)) return output_opened::is_input;
        int error = 0;
        switch (file_head(place.dir, place.base, nofollow, error)) {
            case head::gf_file:
                return output_opened::is_gf_file;
            case head::unreadable:
                return cannot_create(error);
            case head::other:
                break;
        }
    }
    if (is_standard_output(st)) return output_opened::is_report;
    // No font onto a terminal: binary bytes there would garble it, and the
    // report is on it too.
    if (place.what == reached::terminal || (through_proc && isatty(place.fd))) return output_opened::is_terminal;
    if (!S_ISREG(st.st_mode)) return write_directly(out, place.take_fd());
    return write_through_temporary(out, place);
}

output_opened open_output_file(output_file& out, const char* name, int input_fd) {
    return open_output_at(out, walk_output_name(name), input_fd);
}

bool commit_output_file(output_file& out) {
    std::FILE* stream = out.stream;
    out.stream = nullptr;
    bool whole = stream != nullptr && std::fflush(stream) == 0 && std::ferror(stream) == 0;
    // The temporary's failed write has left its reason; a direct output's
    // is the last the system gave.
    if (!whole && out.error == 0) out.error = errno;
    if (out.temp.empty()) {
        bool closed = stream != nullptr && std::fclose(stream) == 0;
        if (whole && !closed) out.error = errno;
        return closed && whole;
    }
    int fd = out.temp_fd;
    bool done = false;
    if (whole && !out.copy_in) {
        // The final owner first: changing it may clear the set-id bits again.
        bool owned = out.target_fd < 0 || (out.owner == geteuid() && out.group == getegid()) ||
                     fchown(fd, out.owner, out.group) == 0;
        // On the disk before it takes the font's name, so that not even a
        // crash of the system can leave a part of it under that name.
        if (owned && fchmod(fd, out.mode) == 0 && synced(fd)) {
            ending_signals_blocked blocked;
            done = renameat(out.dir_fd, out.temp_base.c_str(), out.dir_fd, out.target_base.c_str()) == 0;
            if (done) {
                disarm_removal();
                out.temp.clear();
            }
        }
        if (done) synced(out.dir_fd);
        // An owner or a rename that the system refused after all: the
        // existing file is filled instead.
        if (!done && out.target_fd >= 0) out.copy_in = true;
        if (!done && out.target_fd < 0) out.error = errno;
    }
    if (whole && out.copy_in) {
        // One run at a time fills a file: two copies at once would mix
        // their fonts.  A signal while it waits leaves the target as it is.
        if (flock(out.target_fd, LOCK_EX | LOCK_NB) != 0) {
            if (out.before_waiting) out.before_waiting(out);
            while (flock(out.target_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        // No signal ends the run while the target is cut and refilled: it
        // would hold a part, and the handler would remove the whole.  One
        // that comes meanwhile takes effect when the copy is over.  Once
        // the copy is done, the temporary goes with the record below.
        ending_signals_blocked blocked;
        done = synced(fd) && copy_file(fd, out.target_fd);
        if (!done) {
            // The target may hold a part now; the temporary holds the whole.
            // A signal that came meanwhile waits for good, so that the
            // program ends with the message that names the temporary.
            out.error = errno;
            out.kept = out.temp;
            disarm_removal();
            blocked.keep_blocked();
        }
    }
    // Every byte is on the disk once done: closing cannot lose one.
    if (stream) std::fclose(stream);
    close_and_clear(out);
    return done;
}

void discard_output_file(output_file& out) { close_and_clear(out); }
