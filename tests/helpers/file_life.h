// What the end-to-end tests of the files' life share: the real programs
// run in a private temporary directory (run_program.h), the fonts they
// read, a file's bytes and identity to show that it was not touched, the
// temporaries a run may leave, a second user to run as, and a small file
// system to fill.  Each test includes it once.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pxl_reader.h"
#include "read_file.h"
#include "run_program.h"
#include "temp_dir.h"

namespace file_life {

using bytes = std::vector<uint8_t>;

inline bytes font(const std::string& name) { return read_file(std::string(FONTS_DIR) + "/" + name); }

// QUILLMARK names another build of the converter to hold to these tests.
inline std::string converter() {
    const char* exe = std::getenv("QUILLMARK");
    return exe ? exe : QUILLMARK_EXE;
}

inline std::vector<std::string> command(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The converter run in `dir` with standard output and error captured
// together, in order; `exe` when it must be another copy.
inline program_result run(const std::string& dir, const std::vector<std::string>& args, program_options options = {},
                          const std::string& exe = "") {
    options.err_to_out = true;
    return run_program(command(exe.empty() ? converter() : exe, args), dir, options);
}

inline bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A second user to run the converter as, where there is one: root runs it
// as uid 65534 from a copy in the test's directory, which that user can
// reach wherever the checkout lies.  `why_not` says why there is none.
struct second_user {
    uid_t uid = 0;
    std::string exe;
    std::string why_not;
};

inline second_user as_second_user(const temp_dir& dir, const std::string& exe = converter()) {
    second_user u;
    if (geteuid() != 0) {
        u.why_not = "needs root, to run the program as a second user";
        return u;
    }
    struct stat st;
    stat(dir.path().c_str(), &st);
    chmod(dir.path().c_str(), (st.st_mode & 07777) | 0755);
    u.uid = 65534;
    u.exe = reachable_copy(exe, dir.path());
    if (u.exe.empty() || !user_can_reach(u.uid, u.exe)) {
        u.why_not = "uid 65534 cannot reach " + dir.path() + " (is $TMPDIR private?)";
    }
    return u;
}

// A file's bytes and identity, to show that it was not touched.
struct snapshot {
    bytes content;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const snapshot&) const = default;
};

inline snapshot take(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return {read_file(path), st.st_ino, st.st_mode, st.st_uid};
}

inline std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The temporary files in `dir`: hidden, named by the converter.
inline std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : entries(dir)) {
        if (name.rfind(".quillmark-", 0) == 0) found.push_back(dir + "/" + name);
    }
    return found;
}

// A small file system mounted for a scope, where root can mount one.
class small_disk {
public:
    small_disk(const std::string& at, const char* size) : at_(at) {
        std::filesystem::create_directory(at);
        std::string options = std::string("size=") + size;
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_not_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
        }
    }
    ~small_disk() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }

private:
    std::string at_;
    bool mounted_ = false;
    std::string why_not_;
};

// A complete PXL file, by the frame every one has.
inline bool sound_pxl(const bytes& b) { return pxl_reader(b).frame_problem().empty(); }

// The PXL bytes of `gf` converted alone.
inline bytes converted(const bytes& gf) {
    temp_dir d;
    d.write("f.gf", gf);
    program_result e = run(d.path(), {"f.gf", "f"});
    EXPECT_EQ(e.status, 0) << e.out;
    return d.read("f.pxl");
}

}  // namespace file_life
