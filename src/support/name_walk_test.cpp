#include "support/name_walk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace {

// Names at and beyond the system's limits, built in a private directory:
// a component of NAME_MAX characters is a name, one more is not; a path of
// PATH_MAX - 1 characters is a name, PATH_MAX is not.
TEST(name_too_long, FollowsTheSystemsLimitsOfComponentAndPath) {
    temp_dir dir;
    cwd_in here(dir);
    long name_max = pathconf(".", _PC_NAME_MAX);
    ASSERT_GT(name_max, 0);
    const auto component = static_cast<std::size_t>(name_max);
    EXPECT_FALSE(name_too_long(std::string(component, 'c')));
    EXPECT_TRUE(name_too_long(std::string(component + 1, 'c')));
    EXPECT_FALSE(name_too_long("sub/" + std::string(component, 'c')));
    EXPECT_TRUE(name_too_long(std::string(component + 1, 'c') + "/x"));
    EXPECT_TRUE(name_too_long("missing/" + std::string(component + 1, 'c')));
    EXPECT_FALSE(name_too_long(std::string(300, 'd').insert(150, "/")));

    // A path of short components: only its whole length counts.
    std::string path;
    while (path.size() < PATH_MAX - 1) path += "d/";
    path.resize(PATH_MAX - 1);
    EXPECT_FALSE(name_too_long(path));
    EXPECT_TRUE(name_too_long(path + "x"));
    for (const char* name : {"", "nul", "cmr10.300gf", "/", "a//b"}) EXPECT_FALSE(name_too_long(name)) << name;
}

struct reach_case {
    const char* name;
    reached what;
    bool as_named;
};

// What each kind of name reaches, its links followed, and whether it is
// written as named.
TEST(walk_output_name, SaysWhatTheNameReaches) {
    temp_dir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null-link").c_str()), 0);
    ASSERT_EQ(symlink("fifo", dir.file("fifo-link").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir.file("dangling").c_str()), 0);
    dir.write("regular", {1, 2});
    ASSERT_EQ(symlink("regular", dir.file("regular-link").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0700), 0);
    const bool proc = access("/proc/self/fd/0", F_OK) == 0;
    if (proc) {
        ASSERT_EQ(symlink("/proc/self/fd/2", dir.file("error-link").c_str()), 0);
        ASSERT_EQ(symlink("error-link", dir.file("link-to-link").c_str()), 0);
    }
    const reach_case cases[] = {
        {"fifo", reached::fifo, true},
        {"fifo-link", reached::fifo, true},
        {"null-link", reached::device, true},
        {"regular", reached::regular, false},
        {"regular-link", reached::regular, false},
        {"dangling", reached::nothing, false},
        {"missing", reached::nothing, false},
        {"directory", reached::refused, false},
        {"missing-dir/x", reached::refused, false},
        {"regular/x", reached::refused, false},
    };
    for (const reach_case& c : cases) {
        output_place at = walk_output_name(dir.file(c.name));
        EXPECT_EQ(at.what, c.what) << c.name;
        EXPECT_EQ(written_as_named(at), c.as_named) << c.name;
    }
    // A probe opens no regular file: nothing sees it opened for writing.
    output_place probed = walk_output_name(dir.file("regular"), true);
    EXPECT_EQ(probed.what, reached::regular);
    EXPECT_EQ(probed.fd, -1);
    EXPECT_GE(walk_output_name(dir.file("regular")).fd, 0);
    output_place dangling = walk_output_name(dir.file("dangling"));
    EXPECT_EQ(dangling.base, "missing") << "the file a dangling link names is the one to create";
    EXPECT_EQ(walk_output_name("/dev/null").what, reached::device);
    if (proc) {
        for (const char* name : {"error-link", "link-to-link"}) {
            output_place at = walk_output_name(dir.file(name));
            EXPECT_EQ(at.what, reached::open_file) << name;
            EXPECT_TRUE(written_as_named(at)) << name;
        }
        EXPECT_EQ(walk_output_name("/proc/self/fd/1").what, reached::open_file);
    }
}

// A terminal is told by the descriptor opened, whatever name reaches it.
TEST(walk_output_name, TellsATerminal) {
    pseudo_terminal tty;
    if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal here";
    temp_dir dir;
    ASSERT_EQ(symlink(tty.name().c_str(), dir.file("tty-link").c_str()), 0);
    for (const std::string& name : {tty.name(), dir.file("tty-link")}) {
        output_place at = walk_output_name(name);
        EXPECT_EQ(at.what, reached::terminal) << name;
        EXPECT_TRUE(written_as_named(at)) << name;
    }
}

}  // namespace
