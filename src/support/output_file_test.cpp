/*
 * Takes output records through opening, writing and commit or discard on real files and devices,
 * then checks the outcome by the directory's names, the target's bytes and status, and the
 * record's fields. The fixture's one record serves a whole test, so a ready opening is ended by a
 * commit or a discard before the next one, while a refused one is simply followed by another. Some
 * tests change what the whole process shares, such as the file mode mask or a standard descriptor,
 * and put it back before they judge the result.
 */
#include "support/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/file_window.h"
#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace {

// Gives bare names, hidden ones included, since the iterator skips only "." and "..". A temporary
// left behind therefore shows as an extra element.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class output : public ::testing::Test {
protected:
    // Without an input descriptor, -1 leaves the output no input file to be compared with.
    output_opened open(const std::string& name, int input_fd = -1) {
        return open_output_file(out, name.c_str(), input_fd);
    }
    // Reports no failure itself: a lost byte shows in the stream's error indicator or at the
    // commit.
    void put(const std::vector<uint8_t>& bytes) { output_put(out, bytes.data(), bytes.size()); }
    temp_dir dir;
    // Declared after `dir`, so destroyed before it: a temporary still held is removed first.
    output_file out;
};

TEST_F(output, TheTargetAppearsWholeAtTheCommitAndNotBefore) {
    dir.write("old.pxl", {1, 2, 3});
    ASSERT_EQ(open(dir.file("old.pxl")), output_opened::ready);
    std::string temp = out.temp;
    // A search from position 0 backwards can match only at the start, so this tests a prefix.
    EXPECT_EQ(temp.rfind(dir.path() + "/.quillmark-", 0), 0u) << temp << ": hidden, beside the target";
    put({9, 8, 7, 6});
    // Puts the bytes in the temporary now. Otherwise they could still sit in the stream's buffer,
    // and the unchanged target below would prove little.
    std::fflush(out.stream);
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "private while it is written";
    EXPECT_EQ(dir.read("old.pxl"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(commit_output_file(out));
    EXPECT_EQ(dir.read("old.pxl"), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.pxl"});
    EXPECT_EQ(out.stream, nullptr);
}

TEST_F(output, DiscardingLeavesTheTargetAsItWas) {
    ASSERT_EQ(open(dir.file("new.pxl")), output_opened::ready);
    put({5});
    discard_output_file(out);
    EXPECT_TRUE(entries(dir.path()).empty());

    dir.write("old.pxl", {1});
    ASSERT_EQ(open(dir.file("old.pxl")), output_opened::ready);
    put({5, 5});
    discard_output_file(out);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.pxl"});
    EXPECT_EQ(dir.read("old.pxl"), std::vector<uint8_t>{1});
}

TEST_F(output, ATemporaryStillHeldGoesWithItsRecord) {
    {
        // A record of its own, because the fixture's would outlive the check below.
        output_file held;
        ASSERT_EQ(open_output_file(held, dir.file("x.pxl").c_str(), -1), output_opened::ready);
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST_F(output, RefusalsAndDirectOutputs) {
    dir.write("in.gf", {247, 131, 0});
    dir.write("other.gf", {247, 131, 5});
    dir.write("pk.pxl", {247, 89, 0});
    // A second name for the input's inode. The file also begins as a GF file, so the result below
    // shows that identity is judged before content.
    ASSERT_EQ(link(dir.file("in.gf").c_str(), dir.file("same.pxl").c_str()), 0);
    std::filesystem::create_directory(dir.file("d.pxl"));
    file_window input;
    fw_create(input, "gffile.dat");
    fw_assign(input, dir.file("in.gf").c_str());
    fw_reset(input);
    // The descriptor is taken from the input's stream next, so a failed opening has to stop the
    // test here.
    ASSERT_FALSE(fw_open_or_read_failed(input));
    const int in = fileno(input.stream);
    EXPECT_EQ(open(dir.file("same.pxl"), in), output_opened::is_input);
    EXPECT_EQ(open(dir.file("other.gf"), in), output_opened::is_gf_file);
    EXPECT_EQ(open(dir.file("d.pxl"), in), output_opened::cannot_create);
    EXPECT_EQ(out.error, EISDIR);
    EXPECT_EQ(open(dir.file("nodir/x.pxl"), in), output_opened::cannot_create);
    EXPECT_EQ(out.error, ENOENT);
    // Begins with 247 as the GF files do, but its second byte is 89 and not 131, so it may be
    // replaced.
    EXPECT_EQ(open(dir.file("pk.pxl"), in), output_opened::ready);
    discard_output_file(out);
    fw_close(input);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"d.pxl", "in.gf", "other.gf", "pk.pxl", "same.pxl"}));

    ASSERT_EQ(open("/dev/null"), output_opened::ready);
    EXPECT_TRUE(out.temp.empty());
    put({1, 2});
    EXPECT_TRUE(commit_output_file(out));
    ASSERT_EQ(open("/dev/full"), output_opened::ready);
    put({1, 2});
    // Two bytes fit in the stream's buffer, so the device refuses them only when the commit
    // flushes.
    EXPECT_FALSE(commit_output_file(out)) << "the bytes the device refused";
}

// The name is opened as it stands: a reserved device name is the caller's to
// translate (the converter's dialogue does), and pxlshow's sheet named NUL is
// a file of that name.
TEST_F(output, AReservedDeviceNameIsAFileOfThatName) {
    {
        cwd_in here(dir);
        // A relative name, resolved against the working directory at the opening.
        ASSERT_EQ(open("NUL"), output_opened::ready);
        EXPECT_FALSE(out.temp.empty()) << "a regular file, not the null device";
        put({1, 2});
        EXPECT_TRUE(commit_output_file(out));
    }
    EXPECT_EQ(dir.read("NUL"), (std::vector<uint8_t>{1, 2}));
}

TEST_F(output, ANewFileGetsItsModeAtTheCommit) {
    mode_t mask = umask(027);
    ASSERT_EQ(open(dir.file("new.pxl")), output_opened::ready);
    put({1});
    EXPECT_TRUE(commit_output_file(out));
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(dir.file("new.pxl").c_str(), &st), 0);
    // 0666 less 027: the group loses its write bit and others lose everything, which leaves 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(output, TheStandardOutputOrErrorIsRefusedButNotTheNullDevice) {
    dir.write("report.pxl", {1});
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        // Empties the streams' buffers first, or pending test output would land in report.pxl once
        // the descriptor leads there.
        std::fflush(nullptr);
        int saved = dup(fd);
        int report = ::open(dir.file("report.pxl").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(report, 0);
        dup2(report, fd);
        close(report);
        // Both results are only stored until the descriptor is restored, since a failure's message
        // could otherwise go to the file or the null device.
        output_opened result = open(dir.file("report.pxl"));
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, fd);
        close(null);
        output_opened null_result = open("/dev/null");
        discard_output_file(out);
        dup2(saved, fd);
        close(saved);
        EXPECT_EQ(result, output_opened::is_report) << fd;
        EXPECT_EQ(null_result, output_opened::ready) << fd;
    }
    // The one byte is still there, so the refusals truncated nothing.
    EXPECT_EQ(dir.read("report.pxl"), std::vector<uint8_t>{1});
}

// The null device, which no write can fail, and the temporary, the run's
// own file, are written in large blocks; any other device keeps the
// buffering its stream would have, which decides where a failed write
// shows.
TEST_F(output, TheNullDeviceAndTheTemporaryAreWrittenInLargeBlocks) {
    auto plain_size = [](const char* path) {
        std::FILE* plain = std::fopen(path, "wb");
        // The C library allocates a stream's buffer at the first write; asked earlier, the size
        // would be 0.
        std::fputc(1, plain);
        std::size_t size = __fbufsize(plain);
        std::fclose(plain);
        return size;
    };
    ASSERT_EQ(open("/dev/null"), output_opened::ready);
    put(std::vector<uint8_t>(100000, 7));
    EXPECT_GE(__fbufsize(out.stream), std::size_t{64 * 1024});
    EXPECT_TRUE(commit_output_file(out));

    ASSERT_EQ(open(dir.file("font.pxl")), output_opened::ready);
    put({1, 2, 3});
    EXPECT_GE(__fbufsize(out.stream), std::size_t{64 * 1024});
    EXPECT_TRUE(commit_output_file(out));
    EXPECT_EQ(dir.read("font.pxl"), (std::vector<uint8_t>{1, 2, 3}));

    ASSERT_EQ(open("/dev/full"), output_opened::ready);
    put({1});
    EXPECT_EQ(__fbufsize(out.stream), plain_size("/dev/full"));
    EXPECT_FALSE(commit_output_file(out));
    EXPECT_EQ(out.error, ENOSPC);
}

// A terminal, by any name, takes no font.
TEST_F(output, ATerminalIsRefused) {
    pseudo_terminal tty;
    if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal here";
    // The link's own name says nothing of a terminal, so only what it reaches can cause the
    // refusal.
    ASSERT_EQ(symlink(tty.name().c_str(), dir.file("tty.pxl").c_str()), 0);
    EXPECT_EQ(open(tty.name()), output_opened::is_terminal);
    EXPECT_EQ(open(dir.file("tty.pxl")), output_opened::is_terminal);
    EXPECT_EQ(out.stream, nullptr);
}

TEST_F(output, AHardLinkedTargetIsFilledInPlace) {
    dir.write("a.pxl", {1, 2, 3});
    // With two links, a rename over a.pxl would leave b.pxl on the old inode with the old bytes.
    ASSERT_EQ(link(dir.file("a.pxl").c_str(), dir.file("b.pxl").c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat(dir.file("a.pxl").c_str(), &before), 0);
    ASSERT_EQ(open(dir.file("a.pxl")), output_opened::ready);
    EXPECT_TRUE(out.copy_in) << "decided before anything is written";
    put({4, 5});
    EXPECT_TRUE(commit_output_file(out));
    ASSERT_EQ(stat(dir.file("a.pxl").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Two bytes replace three, so the file must be shortened as well: without that, b.pxl would
    // read 4, 5, 3.
    EXPECT_EQ(dir.read("b.pxl"), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.pxl", "b.pxl"}));
}

TEST(standard_descriptors, AClosedOneIsOpenedOnTheNullDevice) {
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    // The lowest free number is now 0, which is the one the next opening gets.
    close(0);
    guard_standard_descriptors();
    struct stat st, null;
    // Compares the device that each node stands for. The order matters: `null` is read only after
    // its stat has succeeded.
    bool open_on_null = fstat(0, &st) == 0 && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
    dup2(saved, 0);
    close(saved);
    EXPECT_TRUE(open_on_null);
}

}  // namespace
