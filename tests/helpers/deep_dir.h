// A directory whose files may lie deeper than PATH_MAX below the root:
// every access walks to the file's directory one component at a time, and
// everything in it is removed so when the object goes.  It is a private
// temporary directory of its own, or an existing directory given by its
// path.  chain() gives a relative path of directories of a given length,
// for the names that are longer than the system takes in one piece.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"

class deep_dir {
public:
    using bytes = std::vector<uint8_t>;

    deep_dir() : own_(std::in_place), path_(own_->path()), root_(open_root(path_)) {}
    explicit deep_dir(const std::string& base) : path_(base), root_(open_root(path_)) {}
    ~deep_dir() {
        if (root_ < 0) return;
        remove_contents(root_);
        close(root_);
    }
    deep_dir(const deep_dir&) = delete;
    deep_dir& operator=(const deep_dir&) = delete;

    const std::string& path() const { return path_; }

    // A relative path of `length` characters: directories of at most 200
    // characters each, none of them empty.
    static std::string chain(std::size_t length) {
        std::string path;
        while (path.size() < length) {
            std::size_t left = length - path.size() - (path.empty() ? 0 : 1);
            std::string c(std::min<std::size_t>(left, 200), 'd');
            if (left - c.size() == 1) c.pop_back();  // no component of length 0 after it
            path += (path.empty() ? "" : "/") + c;
        }
        return path;
    }

    // Makes every directory on the way to `name`; false when one cannot be
    // made.
    bool make_dirs(const std::string& name) const {
        std::string leaf;
        int fd = walk(name, leaf, true);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    void write(const std::string& name, const bytes& b) const {
        std::string leaf;
        int d = walk(name, leaf, true);
        ASSERT_GE(d, 0) << name;
        int fd = openat(d, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        close(d);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
        close(fd);
    }
    // The file's bytes, or nothing when it is not there.
    std::optional<bytes> read(const std::string& name) const {
        std::string leaf;
        int d = walk(name, leaf, false);
        if (d < 0) return std::nullopt;
        int fd = openat(d, leaf.c_str(), O_RDONLY | O_CLOEXEC);
        close(d);
        if (fd < 0) return std::nullopt;
        bytes b;
        unsigned char chunk[65536];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) b.insert(b.end(), chunk, chunk + n);
        close(fd);
        return b;
    }
    // Every file under the directory, by its name from there.
    std::set<std::string> files() const { return list(root_, ""); }

private:
    static int open_root(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

    // A descriptor of the directory that holds `name`, its last component
    // in `leaf`; -1 when a directory is missing and not to be made.
    int walk(const std::string& name, std::string& leaf, bool make) const {
        int fd = dup(root_);
        std::size_t start = 0;
        for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
            std::string part = name.substr(start, slash - start);
            if (make) mkdirat(fd, part.c_str(), 0755);
            int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            if (next < 0) return -1;
            fd = next;
        }
        leaf = name.substr(start);
        return fd;
    }
    // A descriptor of its own for reading a directory: a copy would share
    // the position of the directory read before.
    static int reopen(int fd) { return openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
    static std::set<std::string> list(int fd, const std::string& prefix) {
        std::set<std::string> names;
        DIR* d = fdopendir(reopen(fd));
        if (d == nullptr) return names;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                std::set<std::string> inner = list(sub, prefix + n + "/");
                names.insert(inner.begin(), inner.end());
                close(sub);
            } else {
                names.insert(prefix + n);
            }
        }
        closedir(d);
        return names;
    }
    static void remove_contents(int fd) {
        DIR* d = fdopendir(reopen(fd));
        if (d == nullptr) return;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                remove_contents(sub);
                close(sub);
                unlinkat(fd, n.c_str(), AT_REMOVEDIR);
            } else {
                unlinkat(fd, n.c_str(), 0);
            }
        }
        closedir(d);
    }

    std::optional<temp_dir> own_;
    std::string path_;
    int root_;
};
