#include "support/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

// A link in a directory that is sticky and writable by all is followed
// only when it belongs to the user or to the directory's owner: anyone can
// place a link there, to any file.  `dir` is the link's directory.
bool may_follow(int dir, const struct stat& link) {
    if (link.st_uid == geteuid()) return true;
    struct stat d;
    if (fstat(dir, &d) != 0) return false;
    bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
    return !shared || d.st_uid == link.st_uid;
}

// What a symbolic link holds, at any length the system allows; empty when
// it cannot be read.
std::string read_link(int dir, const std::string& name, const struct stat& st) {
    // A link's size may be 0 (those of /proc), or change meanwhile.
    auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size + 1 : 256);
    for (; size <= 4 * std::size_t{PATH_MAX}; size *= 2) {
        std::string buf(size, '\0');
        ssize_t n = readlinkat(dir, name.c_str(), buf.data(), size);
        if (n < 0) return "";
        if (static_cast<std::size_t>(n) < size) return buf.substr(0, static_cast<std::size_t>(n));
    }
    return "";
}

bool on_proc(int dir) {
    struct statfs fs;
    return fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Where writing a name lands: the directory that holds the file, open, and
// the file's name in it.  `dir_path` names the directory for messages ("" or
// ending in a slash).  A link of /proc that stands for an open file (as
// /dev/stdout does) can only be followed by the system: `through_proc` says
// that the name is such a link, to be opened as it stands.
struct place {
    int dir = -1;
    std::string dir_path;
    std::string base;
    bool through_proc = false;

    place() = default;
    place(const place&) = delete;
    place& operator=(const place&) = delete;
    ~place() {
        if (dir >= 0) close(dir);
    }
    int release() {
        int fd = dir;
        dir = -1;
        return fd;
    }
};

// Walks `path` one component at a time, as the system would to write it,
// and follows every symbolic link on it (of a directory as of the file)
// only where the system would follow it for this user, whatever it is set
// to do: a link planted in a shared sticky directory is refused wherever it
// stands on the path.  Each directory is held open, so the file reached is
// the one that was checked.  The file itself need not exist (a dangling
// link names the file to create).  False after 40 links, at a link that
// must not be followed, or where a directory on the path cannot be reached.
bool reach(const std::string& path, place& at) {
    std::vector<std::string> todo;  // the components still to walk, the next last
    auto push_components = [&todo](const std::string& p) {
        std::vector<std::string> parts;
        for (std::size_t start = 0; start <= p.size();) {
            std::size_t slash = p.find('/', start);
            std::size_t end = slash == std::string::npos ? p.size() : slash;
            if (end > start) parts.push_back(p.substr(start, end - start));
            start = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    auto restart_at_root = [&at]() {
        int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return false;
        close(at.dir);
        at.dir = root;
        at.dir_path = "/";
        return true;
    };
    // A name that ends in a slash names a directory, never a file.
    if (path.empty() || path.back() == '/') return false;
    at.dir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at.dir < 0) return false;
    at.dir_path.clear();
    if (!path.empty() && path[0] == '/' && !restart_at_root()) return false;
    push_components(path);
    int links = 0;
    while (!todo.empty()) {
        std::string name = todo.back();
        todo.pop_back();
        bool last = todo.empty();
        if (name == "." && !last) continue;
        struct stat st;
        if (fstatat(at.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the file itself may be missing: it is the one to create.
            if (!last || errno != ENOENT) return false;
            at.base = name;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40 || !may_follow(at.dir, st)) return false;
            if (on_proc(at.dir)) {
                if (last) {
                    at.base = name;
                    at.through_proc = true;
                    return true;
                }
                // Only the system knows where it leads (/proc/self/cwd/...).
                std::string to = read_link(at.dir, name, st);
                int next = openat(at.dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (next < 0) return false;
                close(at.dir);
                at.dir = next;
                at.dir_path = to.empty() ? "" : to[0] == '/' ? to : at.dir_path + to;
                if (!at.dir_path.empty() && at.dir_path.back() != '/') at.dir_path += '/';
                continue;
            }
            std::string to = read_link(at.dir, name, st);
            if (to.empty()) return false;
            if (to[0] == '/' && !restart_at_root()) return false;
            // A link to a directory with a trailing slash names that
            // directory itself.
            if (last && to.back() == '/') return false;
            push_components(to);
            continue;
        }
        if (last) {
            at.base = name;
            return true;
        }
        int next = openat(at.dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return false;
        close(at.dir);
        at.dir = next;
        at.dir_path += name + "/";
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
bool begins_as_gf(int dir, const std::string& name, int nofollow) {
    int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | nofollow);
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

void forget(output_file& out) {
    if (out.stream) std::fclose(out.stream);
    out.stream = nullptr;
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

// Whether fd is the null device, which takes every write and keeps nothing.
bool is_null_device(int fd) {
    struct stat st, null;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           st.st_rdev == null.st_rdev;
}

// A device, a terminal or a FIFO: written directly, never removed.  The
// null device's stream gets a large buffer, so that a run that discards its
// font makes few calls (bench/README.md): no write to it can fail, so the
// buffer changes nothing else.  Any other keeps the stream's own, which
// decides where a failed write shows.
output_opened direct(output_file& out, int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool null = is_null_device(fd);
    output_opened result = stream_on(out, fd);
    if (result == output_opened::ready && null) {
        if (!out.null_buffer) out.null_buffer = std::make_unique_for_overwrite<char[]>(output_file::null_buffer_bytes);
        std::setvbuf(out.stream, out.null_buffer.get(), _IOFBF, output_file::null_buffer_bytes);
    }
    return result;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A regular file, or a name of none: the temporary beside the file that
// writing the name reaches (`at`).  `fd` is the existing file, open for
// writing (-1 for a new one), whose status is `st`.
output_opened through_temporary(output_file& out, place& at, int fd, const struct stat& st) {
    out.target_fd = fd;
    out.exists = fd >= 0;
    out.target = at.dir_path + at.base;
    out.target_base = at.base;
    if (out.exists) {
        // Only the file that was opened is replaced, not one that took its
        // name meanwhile, nor the file behind a link of /proc.
        struct stat now;
        bool same =
            !at.through_proc && fstatat(at.dir, at.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, st);
        out.copy_in = !same || !rename_keeps_identity(at.dir, at.base, st);
        out.owner = st.st_uid;
        out.group = st.st_gid;
        out.mode = st.st_mode & 07777;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        out.mode = new_file_mode();
    }
    // /proc holds no temporary: the file behind its link is filled.
    int temp = at.through_proc ? (errno = EACCES, -1) : create_temporary(out, open_dir(at.dir), at.dir_path);
    if (temp < 0 && out.exists && (errno == EACCES || errno == EPERM)) {
        // A directory that the user may not write: the existing file is
        // filled from elsewhere.
        const char* tmp = std::getenv("TMPDIR");
        std::string elsewhere = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
        if (elsewhere.back() != '/') elsewhere += '/';
        out.copy_in = true;
        temp = create_temporary(out, open_dir(elsewhere), elsewhere);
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
    // Nothing is opened before every link on the way has been judged; the
    // file reached is then opened in its directory, following no link again.
    place at;
    if (!reach(name, at)) return output_opened::cannot_create;
    const int nofollow = at.through_proc ? 0 : O_NOFOLLOW;
    const char* base = at.base.c_str();
    // Opening it for writing, and nothing more, asks the system whether it
    // may be written.
    int fd = openat(at.dir, base, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | nofollow);
    struct stat st = {};
    if (fd < 0) {
        // A FIFO that nobody reads yet: its writer waits, as any writer does.
        if (errno == ENXIO && fstatat(at.dir, base, &st, nofollow ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            S_ISFIFO(st.st_mode)) {
            fd = openat(at.dir, base, O_WRONLY | O_NOCTTY | O_CLOEXEC | nofollow);
            if (fd < 0) return output_opened::cannot_create;
            if (fstat(fd, &st) == 0 && is_standard_output(st)) return close(fd), output_opened::is_report;
            return direct(out, fd);
        }
        // A directory, a read-only file, a link that took the file's place, ...
        if (errno != ENOENT || at.through_proc) return output_opened::cannot_create;
        return through_temporary(out, at, -1, st);
    }
    if (fstat(fd, &st) != 0) return close(fd), output_opened::cannot_create;
    // A font is never written over, not even when it is also the program's
    // standard output or error.
    if (S_ISREG(st.st_mode)) {
        struct stat in;
        if (input && input->stream && fstat(fileno(input->stream), &in) == 0 && same_file(in, st)) {
            return close(fd), output_opened::is_input;
        }
        if (begins_as_gf(at.dir, at.base, nofollow)) return close(fd), output_opened::is_gf_file;
    }
    if (is_standard_output(st)) return close(fd), output_opened::is_report;
    if (!S_ISREG(st.st_mode)) return direct(out, fd);
    return through_temporary(out, at, fd, st);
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
        // One run at a time fills a file: two copies at once would mix
        // their fonts.  A signal while it waits leaves the target as it is.
        while (flock(out.target_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // No signal ends the run while the target is cut and refilled: it
        // would hold a part, and the handler would remove the whole.  One
        // that comes meanwhile takes effect when the copy is over.
        ending_signals_blocked blocked;
        if (synced(fd) && copy_file(fd, out.target_fd)) {
            done = true;
            unlinkat(out.dir_fd, out.temp_base.c_str(), 0);
            disarm_removal();
            out.temp.clear();
        } else {
            // The target may hold a part now; the temporary holds the whole.
            // A signal that came meanwhile waits for good, so that the
            // program ends with the message that names the temporary.
            out.kept = out.temp;
            disarm_removal();
            blocked.keep_blocked();
        }
    }
    // Every byte is on the disk once done: closing cannot lose one.
    if (stream) std::fclose(stream);
    forget(out);
    return done;
}

void discard_output_file(output_file& out) { forget(out); }
