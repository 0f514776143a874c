// A scoped temporary directory: a fresh private directory qmXXXXXX under
// $TMPDIR (/tmp without it), or under the first of the places asked for
// where one can be made, made by mkdtemp and so never shared with another
// test, another run of the suite or another user, and removed with
// everything in it when the object goes, also when a test's assertion has
// failed and left it early.
//
// cwd_in makes a temporary directory the working directory for a scope, for
// the tests whose files have relative names.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "read_file.h"

class temp_dir {
public:
    temp_dir() : temp_dir(std::vector<std::string>{}) {}
    explicit temp_dir(std::vector<std::string> places) {
        const char* base = std::getenv("TMPDIR");
        places.emplace_back(base != nullptr && base[0] == '/' ? base : "/tmp");
        for (const std::string& place : places) {
            std::string templ = place + "/qmXXXXXX";
            if (mkdtemp(templ.data()) != nullptr) {
                path_ = templ;
                return;
            }
        }
        throw std::runtime_error("cannot make a temporary directory under " + places.back() + ": " +
                                 std::strerror(errno));
    }
    ~temp_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (!ec) return;
        // A test may have taken away the permissions that removal needs.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const { return read_file(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

private:
    std::string path_;
};

// The working directory changed to `dir` for the life of the object, and
// changed back after.
class cwd_in {
public:
    explicit cwd_in(const temp_dir& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
    }
    ~cwd_in() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    cwd_in(const cwd_in&) = delete;
    cwd_in& operator=(const cwd_in&) = delete;

private:
    std::filesystem::path old_;
};
