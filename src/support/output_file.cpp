#include "support/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/ending_signals.h"
#include "support/file_window.h"
#include "support/font_signature.h"

namespace {

// Ten letters and digits: 62^10 names, so that parallel runs practically
// never even meet each other's names (O_EXCL makes a meeting harmless).
std::string random_part() {
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t counter = 0;
    unsigned char bytes[10];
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory part of a path, with its final slash ("" for none), and the
// name after it.
std::string dir_part(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string base_part(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a symbolic link holds, at any length the system allows; empty when
// it cannot be read.
std::string read_link(const std::string& path, const struct stat& st) {
    // A link's size may be 0 (those of /proc), or change meanwhile.
    auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size + 1 : 256);
    for (; size <= 4 * std::size_t{PATH_MAX}; size *= 2) {
        std::string buf(size, '\0');
        ssize_t n = readlink(path.c_str(), buf.data(), size);
        if (n < 0) return "";
        if (static_cast<std::size_t>(n) < size) return buf.substr(0, static_cast<std::size_t>(n));
    }
    return "";
}

// A link in a directory that is sticky and writable by all is followed
// only when it belongs to the user or to the directory's owner: anyone can
// place a link there, to any file.
bool may_follow(const std::string& link, const struct stat& st) {
    if (st.st_uid == geteuid()) return true;
    std::string dir = dir_part(link);
    struct stat d;
    if (stat(dir.empty() ? "." : dir.c_str(), &d) != 0) return false;
    bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
    return !shared || d.st_uid == st.st_uid;
}

// The file that writing `path` reaches: its symbolic links followed, a
// relative link counted from the link's own directory.  The target need not
// exist (a dangling link names the file to create).  False after 40 links,
// or at a link that must not be followed.
bool follow_links(std::string& path) {
    for (int i = 0; i < 40; ++i) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!may_follow(path, st)) return false;
        std::string to = read_link(path, st);
        if (to.empty()) return false;
        path = to[0] == '/' ? to : dir_part(path) + to;
    }
    return false;
}

bool is_null_device(const struct stat& st) {
    struct stat null;
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

bool is_standard_output(const struct stat& st) {
    if (is_null_device(st)) return false;
    struct stat s;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fstat(fd, &s) == 0 && same_file(s, st)) return true;
    }
    return false;
}

// A GF file begins with pre (247) and the identification byte 131.
bool begins_as_gf(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[2] = {};
    bool gf = read(fd, head, 2) == 2 && ::begins_as_gf(head, 2);
    close(fd);
    return gf;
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

// Whether a new file, made by this run in `dir` and renamed over the
// existing `st` (named `base` there), would be the same file to its users:
// its only name, an owner and group that the run can give it, a directory
// that lets the run rename over it, and no file system mounted on it.
bool rename_keeps_identity(int dir, const std::string& base, const struct stat& st) {
    if (st.st_nlink > 1) return false;
    bool root = geteuid() == 0;
    if (!root && (st.st_uid != geteuid() || !member_of(st.st_gid))) return false;
    struct stat d;
    if (fstat(dir, &d) != 0) return false;
    if ((d.st_mode & S_ISVTX) && !root && st.st_uid != geteuid() && d.st_uid != geteuid()) return false;
    if (d.st_dev != st.st_dev) return false;
    struct statx sx;
    if (statx(dir, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        return false;
    }
    return true;
}

// Opens a directory for the *at calls and for fsync; a directory that can
// be searched but not read still serves the calls.
int open_dir(const std::string& dir) {
    const char* path = dir.empty() ? "." : dir.c_str();
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Creates the private temporary in the directory `dir` (a path ending in a
// slash, or "") and arms the signal handler on it, with the signals blocked
// in between, so that no signal finds it made and unknown.  Returns its
// descriptor, or -1.
int create_temporary(output_file& out, const std::string& dir) {
    int dfd = open_dir(dir);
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

void forget(output_file& out) {
    if (out.stream) std::fclose(out.stream);
    out.stream = nullptr;
    if (!out.temp.empty() && out.kept.empty()) unlinkat(out.dir_fd, out.temp_base.c_str(), 0);
    if (!out.temp.empty()) disarm_removal();
    if (out.dir_fd >= 0) close(out.dir_fd);
    if (out.target_fd >= 0) close(out.target_fd);
    out.dir_fd = out.target_fd = -1;
    out.temp.clear();
    out.temp_base.clear();
    out.target.clear();
    out.target_base.clear();
    out.copy_in = false;
    out.exists = false;
}

output_opened stream_on(output_file& out, int fd) {
    out.stream = fdopen(fd, "wb");
    if (out.stream != nullptr) return output_opened::ready;
    close(fd);
    forget(out);
    return output_opened::cannot_create;
}

// A device, a terminal or a FIFO: written directly, never removed.
output_opened direct(output_file& out, int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return stream_on(out, fd);
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A regular file, or a name of none: the temporary beside the file that
// writing the name reaches.  `fd` is the existing file, open for writing
// (-1 for a new one), whose status is `st`.
output_opened through_temporary(output_file& out, const char* name, int fd, const struct stat& st) {
    out.target_fd = fd;
    out.exists = fd >= 0;
    std::string target = name;
    if (!follow_links(target)) return forget(out), output_opened::cannot_create;
    out.target = target;
    out.target_base = base_part(target);
    std::string dir = dir_part(target);
    if (out.exists) {
        // Only the file that was opened is replaced, not one that took its
        // name meanwhile, nor one that a link of /proc seems to name.
        int dfd = open_dir(dir);
        struct stat now;
        bool same =
            dfd >= 0 && fstatat(dfd, out.target_base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, st);
        out.copy_in = !same || !rename_keeps_identity(dfd, out.target_base, st);
        if (dfd >= 0) close(dfd);
        out.owner = st.st_uid;
        out.group = st.st_gid;
        out.mode = st.st_mode & 07777;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        out.mode = new_file_mode();
    }
    int temp = create_temporary(out, dir);
    if (temp < 0 && out.exists && (errno == EACCES || errno == EPERM)) {
        // A directory that the user may not write: the existing file is
        // filled from elsewhere.
        const char* tmp = std::getenv("TMPDIR");
        std::string elsewhere = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
        if (elsewhere.back() != '/') elsewhere += '/';
        out.copy_in = true;
        temp = create_temporary(out, elsewhere);
    }
    if (temp < 0) return forget(out), output_opened::cannot_create;
    return stream_on(out, temp);
}

// Writes the whole of `from` into `to` from its start, cut to that length,
// and on the disk.
bool copy_file(int from, int to) {
    if (ftruncate(to, 0) != 0) return false;
    static constexpr std::size_t chunk = 64 * 1024;
    std::vector<char> buf(chunk);
    for (off_t at = 0;;) {
        ssize_t n = pread(from, buf.data(), chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = pwrite(to, buf.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        at += n;
    }
    return fsync(to) == 0 || errno == EINVAL;
}

bool synced(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

}  // namespace

output_file::~output_file() { forget(*this); }

void guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

output_opened open_output_file(output_file& out, const char* name, const file_window* input) {
    forget(out);
    out.kept.clear();
    // Opening it for writing, and nothing more, asks the system whether it
    // may be written.
    int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st = {};
    if (fd < 0) {
        // A FIFO that nobody reads yet: its writer waits, as any writer does.
        if (errno == ENXIO && stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) {
            fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return output_opened::cannot_create;
            if (fstat(fd, &st) == 0 && is_standard_output(st)) return close(fd), output_opened::is_report;
            return direct(out, fd);
        }
        // A directory, a read-only file, a link the system will not follow, ...
        if (errno != ENOENT) return output_opened::cannot_create;
        return through_temporary(out, name, -1, st);
    }
    if (fstat(fd, &st) != 0) return close(fd), output_opened::cannot_create;
    // A font is never written over, not even when it is also the program's
    // standard output or error.
    if (S_ISREG(st.st_mode)) {
        struct stat in;
        if (input && input->stream && fstat(fileno(input->stream), &in) == 0 && same_file(in, st)) {
            return close(fd), output_opened::is_input;
        }
        if (begins_as_gf(name)) return close(fd), output_opened::is_gf_file;
    }
    if (is_standard_output(st)) return close(fd), output_opened::is_report;
    if (!S_ISREG(st.st_mode)) return direct(out, fd);
    return through_temporary(out, name, fd, st);
}

bool commit_output_file(output_file& out) {
    std::FILE* stream = out.stream;
    out.stream = nullptr;
    bool whole = stream != nullptr && std::fflush(stream) == 0 && std::ferror(stream) == 0;
    if (out.temp.empty()) return stream != nullptr && std::fclose(stream) == 0 && whole;
    int fd = stream ? fileno(stream) : -1;
    bool done = false;
    if (whole && !out.copy_in) {
        // The final owner first: changing it may clear the set-id bits again.
        bool owned =
            !out.exists || (out.owner == geteuid() && out.group == getegid()) || fchown(fd, out.owner, out.group) == 0;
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
        if (!done && out.exists) out.copy_in = true;
    }
    if (whole && out.copy_in) {
        if (synced(fd) && copy_file(fd, out.target_fd)) {
            done = true;  // forget removes the temporary
        } else {
            // The target may hold a part now; the temporary holds the whole.
            out.kept = out.temp;
            disarm_removal();
        }
    }
    // Every byte is on the disk once done: closing cannot lose one.
    if (stream) std::fclose(stream);
    forget(out);
    return done;
}

void discard_output_file(output_file& out) { forget(out); }
