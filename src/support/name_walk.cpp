#include "support/name_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

// A directory that is sticky and writable by all: anyone may place a name
// in it, which only its owner may take away.
bool shared_sticky(const struct stat& dir) { return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0; }

// What stands in such a directory is trusted only when it belongs to the
// user or to the directory's owner: anyone else may have put it there, to
// lead the run's writes where they choose or to receive them.
bool trusted_in(int dir, const struct stat& st) {
    if (st.st_uid == geteuid()) return true;
    struct stat d;
    if (fstat(dir, &d) != 0) return false;
    return !shared_sticky(d) || d.st_uid == st.st_uid;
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

// Linux-only: /proc's links stand for open files, which only the system
// can follow.
bool on_proc(int dir) {
    struct statfs fs;
    return fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// What was reached cannot be written, for the system's reason `error`, or
// for what another user `planted` in a shared sticky directory.
void refuse(output_place& at, int error, bool planted = false) {
    at.what = reached::refused;
    at.error = error;
    at.planted = planted;
}

// The walk's state: the place it has reached so far, and the components
// still to walk, the next last.
struct walk {
    output_place& at;
    std::vector<std::string> todo;
    int links = 0;

    void push_components(const std::string& p) {
        std::vector<std::string> parts;
        for (std::size_t start = 0; start <= p.size();) {
            std::size_t slash = p.find('/', start);
            std::size_t end = slash == std::string::npos ? p.size() : slash;
            if (end > start) parts.push_back(p.substr(start, end - start));
            start = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    }
    void move_to(int next) {
        if (at.dir >= 0) close(at.dir);
        at.dir = next;
    }
    bool restart_at_root() {
        int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return fail(errno);
        move_to(root);
        // The path for messages starts again at the root.
        at.dir_path.assign(1, '/');
        return true;
    }
    bool fail(int error) {
        refuse(at, error);
        return false;
    }
    bool planted() {
        refuse(at, EACCES, true);
        return false;
    }
    // The last component reached: `name` in at.dir, with its status in at.st
    // when it exists.
    bool reach_last(const std::string& name, reached what) {
        at.base = name;
        at.what = what;
        return true;
    }

    // Walks every component, following every symbolic link only where the
    // system would follow it for this user and where it is trusted.  False
    // after 40 links, at a link that must not be followed, or where a
    // directory on the path cannot be reached.
    bool run(const std::string& path) {
        // A name that ends in a slash names a directory, never a file.
        if (path.empty()) return fail(ENOENT);
        if (path.back() == '/') return fail(EISDIR);
        int cwd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (cwd < 0) return fail(errno);
        move_to(cwd);
        at.dir_path.clear();
        if (path[0] == '/' && !restart_at_root()) return false;
        push_components(path);
        while (!todo.empty()) {
            std::string name = todo.back();
            todo.pop_back();
            bool last = todo.empty();
            if (name == "." && !last) continue;
            struct stat st;
            if (fstatat(at.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Only the file itself may be missing: it is the one to create.
                if (!last || errno != ENOENT) return fail(errno);
                return reach_last(name, reached::nothing);
            }
            if (S_ISLNK(st.st_mode)) {
                if (++links > 40) return fail(ELOOP);
                if (!trusted_in(at.dir, st)) return planted();
                if (on_proc(at.dir)) {
                    if (last) {
                        at.st = st;
                        return reach_last(name, reached::open_file);
                    }
                    // Only the system knows where it leads (/proc/self/cwd/...).
                    std::string to = read_link(at.dir, name, st);
                    int next = openat(at.dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                    if (next < 0) return fail(errno);
                    move_to(next);
                    at.dir_path = to.empty() ? "" : to[0] == '/' ? to : at.dir_path + to;
                    if (!at.dir_path.empty() && at.dir_path.back() != '/') at.dir_path += '/';
                    continue;
                }
                std::string to = read_link(at.dir, name, st);
                if (to.empty()) return fail(errno != 0 ? errno : ENOENT);
                if (to[0] == '/' && !restart_at_root()) return false;
                // A link to a directory with a trailing slash names that
                // directory itself.
                if (last && to.back() == '/') return fail(EISDIR);
                push_components(to);
                continue;
            }
            if (last) {
                at.st = st;
                return reach_last(name, reached::regular);
            }
            int next = openat(at.dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) return fail(errno);
            move_to(next);
            at.dir_path += name + "/";
        }
        return fail(ENOENT);
    }
};

// Opens the file reached for writing, as it stands, and says what it is.
void open_reached(output_place& at, bool probe) {
    const bool through_proc = at.what == reached::open_file;
    const int nofollow = through_proc ? 0 : O_NOFOLLOW;
    if (!through_proc) {
        if (S_ISDIR(at.st.st_mode)) return refuse(at, EISDIR);
        if ((S_ISREG(at.st.st_mode) || S_ISFIFO(at.st.st_mode)) && !trusted_in(at.dir, at.st)) {
            return refuse(at, EACCES, true);
        }
        if (probe && S_ISREG(at.st.st_mode)) return;
    }
    at.fd = openat(at.dir, at.base.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | nofollow);
    if (at.fd < 0) {
        int error = errno;
        // A FIFO that nobody reads yet: found, not opened.
        struct stat st;
        if (error == ENXIO && fstatat(at.dir, at.base.c_str(), &st, nofollow ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            S_ISFIFO(st.st_mode) && (through_proc || trusted_in(at.dir, st))) {
            at.st = st;
            if (!through_proc) at.what = reached::fifo;
            return;
        }
        // A read-only file, a link that took the file's place, ...
        return refuse(at, error);
    }
    if (fstat(at.fd, &at.st) != 0) return refuse(at, errno);
    if (through_proc) return;
    // What was opened decides: another file may have taken the name since
    // it was looked at.
    if ((S_ISREG(at.st.st_mode) || S_ISFIFO(at.st.st_mode)) && !trusted_in(at.dir, at.st)) {
        refuse(at, EACCES, true);
    } else if (S_ISREG(at.st.st_mode)) {
        at.what = reached::regular;
    } else if (isatty(at.fd)) {
        at.what = reached::terminal;
    } else if (S_ISCHR(at.st.st_mode) || S_ISBLK(at.st.st_mode)) {
        at.what = reached::device;
    } else if (S_ISFIFO(at.st.st_mode)) {
        at.what = reached::fifo;
    } else {
        refuse(at, EINVAL);
    }
    if (at.what == reached::refused) {
        close(at.fd);
        at.fd = -1;
    }
}

}  // namespace

output_place::output_place(output_place&& other) noexcept { *this = std::move(other); }

output_place& output_place::operator=(output_place&& other) noexcept {
    if (this == &other) return *this;
    if (dir >= 0) close(dir);
    if (fd >= 0) close(fd);
    what = other.what;
    error = other.error;
    dir = std::exchange(other.dir, -1);
    dir_path = std::move(other.dir_path);
    base = std::move(other.base);
    fd = std::exchange(other.fd, -1);
    planted = other.planted;
    st = other.st;
    return *this;
}

output_place::~output_place() {
    if (dir >= 0) close(dir);
    if (fd >= 0) close(fd);
}

output_place walk_output_name(const std::string& name, bool probe) {
    output_place at;
    walk w{at, {}, 0};
    if (w.run(name) && at.what != reached::nothing) open_reached(at, probe);
    return at;
}

bool written_as_named(const output_place& at) {
    switch (at.what) {
        case reached::device:
        case reached::fifo:
        case reached::terminal:
        case reached::open_file:
            return true;
        case reached::refused:
            // A device that cannot be opened is still no file to complete
            // with an extension.
            return at.planted || S_ISCHR(at.st.st_mode) || S_ISBLK(at.st.st_mode) || S_ISFIFO(at.st.st_mode);
        default:
            return false;
    }
}

bool name_too_long(const std::string& name) {
    // PATH_MAX counts the terminator.
    if (name.size() >= PATH_MAX) return true;
    for (std::size_t start = 0; start < name.size();) {
        std::size_t slash = name.find('/', start);
        std::size_t end = slash == std::string::npos ? name.size() : slash;
        // Every file system takes components of the POSIX minimum.
        if (end - start > _POSIX_NAME_MAX) {
            std::string dir = start == 0 ? std::string(".") : name.substr(0, start);
            errno = 0;
            long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
            if (limit <= 0) limit = NAME_MAX;
            if (end - start > static_cast<std::size_t>(limit)) return true;
        }
        start = end + 1;
    }
    struct stat st;
    return stat(name.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}
