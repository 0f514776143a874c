// The cases that every program writing through the output unit shares, run
// for each of them: the converter's PXL font and pxlshow's PNG sheet.  On
// the real executables in a private temporary directory: a replaced output
// appears whole or not at all and keeps its mode; devices and FIFOs are
// written directly and never removed; a terminal takes nothing; a link, a
// file or a FIFO that another user has planted in a sticky directory
// writable by all is never written through; a full disk or the file-size
// limit leaves the old output as it was; a file with an access control
// list keeps it; a held lock is said aloud, then waited for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "file_life.h"
#include "pseudo_terminal.h"

namespace {

using namespace file_life;

// A program that writes its output through the output unit, and what it
// says about it.
struct writer {
    std::string program;  // as its messages name it
    std::string exe;      // empty when it is not built
    // Makes, in `dir`, what the program reads.
    std::function<void(const temp_dir& dir)> prepare;
    // The arguments that write `out`, a name with its extension.
    std::function<std::vector<std::string>(const std::string& out)> args;
    // What it says when `out` cannot be created, for the system's `reason`.
    std::function<std::string(const std::string& out, const std::string& reason)> refused;
    // The start of what it says when `out` cannot be written.
    std::function<std::string(const std::string& out)> write_failed;
};

void PrintTo(const writer& w, std::ostream* os) { *os << w.program; }

// QUILLMARK and PXLSHOW name other builds to hold to these tests.
std::string built(const char* variable, const std::string& exe) {
    const char* other = std::getenv(variable);
    return other ? other : exe;
}

writer converter_writer() {
    return {"quillmark",
            built("QUILLMARK", QUILLMARK_EXE),
            [](const temp_dir& dir) { dir.write("f.gf", font("cmr10.300gf")); },
            [](const std::string& out) {
                return std::vector<std::string>{"f.gf", out};
            },
            [](const std::string& out, const std::string& reason) {
                return "Cannot create output file " + out + "\n\nquillmark: " + out + ": " + reason +
                       "\nInput file [.gf] = \nNo answer: standard input has ended\n";
            },
            [](const std::string& out) { return " Cannot write output file " + out + "!"; }};
}

writer sheet_writer() {
    return {"pxlshow",
            built("PXLSHOW", PXLSHOW_EXE),
            [](const temp_dir& dir) {
                dir.write("f.gf", font("cmr10.300gf"));
                EXPECT_EQ(run(dir.path(), {"f.gf", "font"}).status, 0);
            },
            [](const std::string& out) {
                return std::vector<std::string>{"--png", out, "font.pxl"};
            },
            [](const std::string& out, const std::string& reason) {
                return "pxlshow: " + out + ": cannot create the sheet\npxlshow: " + out + ": " + reason + "\n";
            },
            [](const std::string& out) { return "pxlshow: " + out + ": cannot write the sheet"; }};
}

class written_output : public ::testing::TestWithParam<writer> {
protected:
    void SetUp() override {
        if (w().exe.empty()) GTEST_SKIP() << w().program << " is not built";
        w().prepare(dir);
        // The whole output, written where nothing stood.
        ASSERT_EQ(write("whole.pxl").status, 0);
        whole = dir.read("whole.pxl");
        ASSERT_GT(whole.size(), 8192u);
        std::filesystem::remove(dir.file("whole.pxl"));
        // The files the test starts with, less those it makes.
        before = entries(dir.path());
    }
    const writer& w() const { return GetParam(); }
    program_result write(const std::string& out, program_options options = {}, const std::string& exe = "") {
        options.err_to_out = true;
        return run_program(command(exe.empty() ? w().exe : exe, w().args(out)), dir.path(), options);
    }
    temp_dir dir;
    bytes whole;
    std::set<std::string> before;
};

TEST_P(written_output, ANewOneTakesTheUmaskAndAReplacedOneItsModeAndANewInode) {
    program_options h;
    h.umask = 027;
    ASSERT_EQ(write("new.pxl", h).status, 0);
    EXPECT_EQ(take(dir.file("new.pxl")).mode & 07777, 0640u);
    dir.write("old.pxl", {1, 2, 3});
    chmod(dir.file("old.pxl").c_str(), 0604);
    snapshot old = take(dir.file("old.pxl"));
    program_result e = write("old.pxl", h);
    EXPECT_EQ(e.status, 0) << e.out;
    snapshot replaced = take(dir.file("old.pxl"));
    EXPECT_EQ(replaced.content, whole);
    EXPECT_EQ(replaced.mode & 07777, 0604u);
    EXPECT_NE(replaced.inode, old.inode) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

TEST_P(written_output, DevicesAndFifosAreWrittenDirectlyAndNeverRemoved) {
    // /dev/full through a link, so that a fault cannot leave a file in /dev.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.pxl").c_str()), 0);
    program_result e = write("full.pxl");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.out.find(w().write_failed("full.pxl")), std::string::npos) << e.out;
    EXPECT_NE(e.out.find(": No space left on device\n"), std::string::npos) << e.out;
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("full.pxl")), "/dev/full");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    ASSERT_EQ(mkfifo(dir.file("fifo.pxl").c_str(), 0644), 0);
    started_program s = start_program(command(w().exe, w().args("fifo.pxl")), dir.path());
    std::ifstream fifo(dir.file("fifo.pxl"), std::ios::binary);
    bytes through{std::istreambuf_iterator<char>(fifo), std::istreambuf_iterator<char>()};
    EXPECT_EQ(finish_program(s).status, 0);
    EXPECT_EQ(through, whole);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.pxl")));
    std::set<std::string> expected = before;
    expected.insert({"fifo.pxl", "full.pxl"});
    EXPECT_EQ(entries(dir.path()), expected);
}

// A font is binary data, which a terminal would garble: a terminal is
// refused by its own name and through a link.
TEST_P(written_output, ATerminalIsRefused) {
    pseudo_terminal tty;
    if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_EQ(symlink(tty.name().c_str(), dir.file("tty.pxl").c_str()), 0);
    fcntl(tty.master(), F_SETFL, O_NONBLOCK);
    program_result e = write("tty.pxl");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.out.find("tty.pxl"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("is a terminal"), std::string::npos) << e.out;
    char c;
    EXPECT_LT(read(tty.master(), &c, 1), 1) << "the terminal received bytes";
}

// Links, regular files and FIFOs that another user has placed in a
// directory that is sticky and writable by all (as /tmp) are written
// through nowhere: not to a file, not to a directory on the way, not to a
// device; those of the directory's owner are.
TEST_P(written_output, WhatAnotherUserPlantsInAStickyDirectoryIsNotWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant files as a second user";
    dir.write("victim.pxl", {'m', 'i', 'n', 'e'});
    std::filesystem::create_directory(dir.file("shared"));
    chmod(dir.file("shared").c_str(), 01777);
    ASSERT_EQ(symlink("../victim.pxl", dir.file("shared/to-victim.pxl").c_str()), 0);
    ASSERT_EQ(symlink("../fresh.pxl", dir.file("shared/dangling.pxl").c_str()), 0);
    // A name without an extension is refused as given, not completed to a
    // new file beside the planted link.
    ASSERT_EQ(symlink("../victim.pxl", dir.file("shared/plain").c_str()), 0);
    ASSERT_EQ(symlink("..", dir.file("shared/up").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("shared/null.pxl").c_str()), 0);
    dir.write("shared/planted.pxl", {'t', 'r', 'a', 'p'});
    chmod(dir.file("shared/planted.pxl").c_str(), 0666);
    ASSERT_EQ(mkfifo(dir.file("shared/fifo.pxl").c_str(), 0666), 0);
    const char* planted[] = {"shared/to-victim.pxl", "shared/dangling.pxl", "shared/up",   "shared/null.pxl",
                             "shared/planted.pxl",   "shared/fifo.pxl",     "shared/plain"};
    for (const char* p : planted) ASSERT_EQ(lchown(dir.file(p).c_str(), 65534, 65534), 0) << p;
    // The FIFO is held open for reading, so that a write would not wait.
    int fifo = open(dir.file("shared/fifo.pxl").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    snapshot victim = take(dir.file("victim.pxl"));
    snapshot trap = take(dir.file("shared/planted.pxl"));
    for (const char* out : {"shared/to-victim.pxl", "shared/dangling.pxl", "shared/up/victim.pxl", "shared/null.pxl",
                            "shared/planted.pxl", "shared/fifo.pxl", "shared/plain"}) {
        program_result e = write(out);
        EXPECT_EQ(e.status, 1) << out;
        EXPECT_EQ(e.out, w().refused(out, "Permission denied")) << out;
    }
    char c;
    EXPECT_LT(read(fifo, &c, 1), 1) << "the planted FIFO received bytes";
    close(fifo);
    EXPECT_TRUE(take(dir.file("victim.pxl")) == victim);
    EXPECT_TRUE(take(dir.file("shared/planted.pxl")) == trap);
    EXPECT_FALSE(dir.exists("fresh.pxl"));
    EXPECT_EQ(entries(dir.file("shared")), (std::set<std::string>{"dangling.pxl", "fifo.pxl", "null.pxl", "plain",
                                                                  "planted.pxl", "to-victim.pxl", "up"}));
    EXPECT_EQ(temporaries(dir.file("shared")), std::vector<std::string>{});

    // The directory's owner's own link and file are written.
    ASSERT_EQ(chown(dir.file("shared").c_str(), 65534, 65534), 0);
    EXPECT_EQ(write("shared/to-victim.pxl").status, 0);
    EXPECT_EQ(dir.read("victim.pxl"), whole);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("shared/to-victim.pxl")));
    EXPECT_EQ(write("shared/planted.pxl").status, 0);
    EXPECT_EQ(dir.read("shared/planted.pxl"), whole);
}

TEST_P(written_output, KeptWhenTheFileSizeLimitIsReached) {
    dir.write("old.pxl", {'o', 'l', 'd'});
    snapshot old = take(dir.file("old.pxl"));
    program_options limited;
    limited.file_size_limit = 4096;  // a part of the output fits
    program_result killed = write("old.pxl", limited);
    EXPECT_EQ(killed.signal, SIGXFSZ) << "status " << killed.status << ": " << killed.out;
    EXPECT_TRUE(take(dir.file("old.pxl")) == old) << "SIGXFSZ";
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{}) << "SIGXFSZ";

    limited.ignored_signals = {SIGXFSZ};  // the write then fails instead
    program_result failed = write("old.pxl", limited);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find(w().write_failed("old.pxl")), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("old.pxl: File too large\n"), std::string::npos) << failed.out;
    EXPECT_TRUE(take(dir.file("old.pxl")) == old) << "EFBIG";
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{}) << "EFBIG";
}

TEST_P(written_output, KeptWhenTheFileSystemIsFull) {
    // Four pages: the old output takes one, the new one needs four.
    small_disk fs(dir.file("disk"), "16k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    dir.write("disk/old.pxl", {'o', 'l', 'd'});
    snapshot kept = take(dir.file("disk/old.pxl"));
    program_result e = write("disk/old.pxl");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.out.find(w().write_failed("disk/old.pxl")), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("disk/old.pxl: No space left on device\n"), std::string::npos) << e.out;
    EXPECT_TRUE(take(dir.file("disk/old.pxl")) == kept);
    EXPECT_EQ(entries(dir.file("disk")), std::set<std::string>{"old.pxl"});
}

// An existing output whose first bytes cannot be read cannot be told from
// a GF file, and is refused as one would be.  Root reads any file: it runs
// the program as a second user, whose file cannot be read.
TEST_P(written_output, AnOutputWhoseFirstBytesCannotBeReadIsRefused) {
    program_options as;
    std::string exe;
    dir.write("wo.pxl", {247, 131, 1});
    if (geteuid() == 0) {
        // What the program reads, readable by all; the directory, writable.
        for (const std::string& name : entries(dir.path())) chmod(dir.file(name).c_str(), 0644);
        chmod(dir.path().c_str(), 0777);
        second_user other = as_second_user(dir, w().exe);
        if (!other.why_not.empty()) GTEST_SKIP() << other.why_not;
        as.user = other.uid;
        exe = other.exe;
        ASSERT_EQ(chown(dir.file("wo.pxl").c_str(), other.uid, other.uid), 0);
    }
    chmod(dir.file("wo.pxl").c_str(), 0200);
    snapshot old = take(dir.file("wo.pxl"));
    program_result e = write("wo.pxl", as, exe);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, w().refused("wo.pxl", "Permission denied"));
    EXPECT_TRUE(take(dir.file("wo.pxl")) == old);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// An access control list in the system's own form: version 2, then the
// entries (tag, permissions, id) in the order of their tags.
bytes access_list(std::initializer_list<std::array<uint32_t, 3>> entries) {
    bytes b = {2, 0, 0, 0};
    for (const auto& [tag, perm, id] : entries) {
        for (uint32_t v : {tag, perm}) b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id >> (8 * i)));
    }
    return b;
}

bytes attribute(const std::string& path, const char* name) {
    bytes b(4096);
    ssize_t n = getxattr(path.c_str(), name, b.data(), b.size());
    b.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return b;
}

// A file with an access control list or an extended attribute keeps them,
// and with them its identity: a new file renamed over it would lack them,
// and the list's mask would then be its group's permissions.
TEST_P(written_output, AnAccessListOrAnExtendedAttributeIsKept) {
    constexpr uint32_t none = 0xffffffff;
    // user::rw- user:65534:rw- group::--- mask::rw- other::---
    const bytes acl =
        access_list({{0x01, 6, none}, {0x02, 6, 65534}, {0x04, 0, none}, {0x10, 6, none}, {0x20, 0, none}});
    struct attribute_case {
        const char* out;
        const char* name;
        bytes value;
    };
    const attribute_case cases[] = {
        {"listed.pxl", "system.posix_acl_access", acl},
        {"noted.pxl", "user.origin", {'m', 'f'}},
    };
    for (const attribute_case& c : cases) {
        std::string target = dir.file(c.out);
        dir.write(c.out, {1});
        chmod(target.c_str(), 0660);
        if (setxattr(target.c_str(), c.name, c.value.data(), c.value.size(), 0) != 0) {
            GTEST_SKIP() << "cannot set " << c.name << " here (" << std::strerror(errno) << ")";
        }
        snapshot old = take(target);
        program_result e = write(c.out);
        EXPECT_EQ(e.status, 0) << c.name << ": " << e.out;
        snapshot now = take(target);
        EXPECT_EQ(now.content, whole) << c.name;
        EXPECT_EQ(now.inode, old.inode) << c.name;
        EXPECT_EQ(now.mode, old.mode) << c.name;
        EXPECT_EQ(attribute(target, c.name), c.value) << c.name;
    }
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// A lock that another program holds on an output filled in place, even a
// reader's shared one, is waited for, and the wait is said on standard
// error before it begins; the run then ends as ever.
TEST_P(written_output, AHeldLockIsSaidAloudThenWaitedFor) {
    dir.write("linked.pxl", {1});
    ASSERT_EQ(link(dir.file("linked.pxl").c_str(), dir.file("other-name.pxl").c_str()), 0);
    int held = open(dir.file("linked.pxl").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    started_program s = start_program(command(w().exe, w().args("linked.pxl")), dir.path());
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(s.err, &c, 1) == 1) said += c;
    EXPECT_EQ(said, w().program + ": linked.pxl: waiting for another program's lock on it\n");
    EXPECT_EQ(dir.read("linked.pxl"), bytes{1}) << "filled while the lock was held";
    close(held);
    program_result e = finish_program(s);
    EXPECT_EQ(e.status, 0) << e.out << e.err;
    EXPECT_EQ(dir.read("other-name.pxl"), whole);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(each_writer, written_output, ::testing::Values(converter_writer(), sheet_writer()),
                         [](const auto& test) { return test.param.program; });

}  // namespace
