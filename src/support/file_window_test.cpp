#include "support/file_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace {

// A record opened for reading on `bytes`.
class reading : public ::testing::Test {
protected:
    void open(const std::vector<uint8_t>& bytes) {
        dir.write("f", bytes);
        fw_create(f, "default.dat");
        fw_assign(f, dir.file("f").c_str());
        fw_reset(f);
    }
    temp_dir dir;
    file_window f;
};

TEST_F(reading, EmptyFileOpensAndIsAtItsEndAtOnce) {
    open({});
    EXPECT_FALSE(fw_open_or_read_failed(f));
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(fw_size(f), 0);
}

TEST_F(reading, OneByteFileKeepsItsByteInTheWindowPastTheEnd) {
    open({0x5a});
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 0x5a);
    fw_get(f);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_FALSE(fw_open_or_read_failed(f));
    EXPECT_EQ(f.window[0], 0x5a);
    fw_get(f);  // reading on at the end changes nothing
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(f.window[0], 0x5a);
}

TEST_F(reading, WindowHoldsTheNextElementThroughoutTheFile) {
    open({1, 2, 3});
    std::vector<int> seen;
    while (!fw_eof(f)) {
        seen.push_back(f.window[0]);
        fw_get(f);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(reading, SeekToLastElementToCountAndBeforeTheStart) {
    open({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    EXPECT_EQ(fw_size(f), 10);

    fw_seek(f, 9);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 19);

    fw_seek(f, 10);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_FALSE(fw_open_or_read_failed(f));

    fw_seek(f, 3);  // a seek clears the end again
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 13);

    fw_seek(f, -1);
    EXPECT_TRUE(fw_eof(f));
    fw_seek(f, 0);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 10);

    fw_seek(f, 1000);
    EXPECT_TRUE(fw_eof(f));
}

TEST_F(reading, SizeLeavesTheStreamAtTheEndUntilTheNextSeek) {
    open({7, 8, 9});
    EXPECT_EQ(f.window[0], 7);
    EXPECT_EQ(fw_size(f), 3);
    fw_get(f);  // nothing is left to read after the size
    EXPECT_TRUE(fw_eof(f));
    fw_seek(f, 1);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 8);
}

TEST_F(reading, ReadBytesFromAPosition) {
    open({1, 2, 3, 4, 5, 6});
    unsigned char buf[8] = {};
    EXPECT_EQ(fw_read_bytes(f, 2, buf, 3), 3u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 3), (std::vector<unsigned char>{3, 4, 5}));
    EXPECT_EQ(fw_read_bytes(f, 4, buf, 8), 2u) << "only what the file holds";
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[1], 6);
    EXPECT_EQ(fw_read_bytes(f, 6, buf, 1), 0u);
    EXPECT_EQ(fw_read_bytes(f, -1, buf, 1), 0u);
    fw_seek(f, 0);  // a seek makes the window good again
    EXPECT_EQ(f.window[0], 1);
    EXPECT_FALSE(fw_eof(f));
}

// A file longer than two blocks, its third block cut short: every byte
// differs from its neighbours, so that a byte from the wrong place shows.
std::vector<uint8_t> blocks_of_bytes() {
    std::vector<uint8_t> bytes(2 * fw_block_bytes + 10);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// The held bytes are the file's, and the byte after them reads
// fw_after_held, wherever they end.
TEST_F(reading, HeldBytesAndTheWindowAcrossBlocksToAnEndInsideOne) {
    const std::vector<uint8_t> bytes = blocks_of_bytes();
    open(bytes);
    // Takes of every size from 1 to what is held, so that the takes end
    // anywhere in a block and on its last byte.
    std::size_t pos = 0, step = 0;
    while (!fw_eof(f)) {
        ASSERT_EQ(f.window[0], bytes[pos]) << "at " << pos;
        fw_bytes held = fw_held(f);
        ASSERT_GE(held.size, std::min(fw_least_held, bytes.size() - pos)) << "at " << pos;
        ASSERT_LE(pos + held.size, bytes.size());
        ASSERT_EQ(std::vector<uint8_t>(held.data, held.data + held.size),
                  std::vector<uint8_t>(bytes.begin() + static_cast<long>(pos),
                                       bytes.begin() + static_cast<long>(pos + held.size)))
            << "at " << pos;
        ASSERT_EQ(held.data[held.size], fw_after_held) << "at " << pos;
        std::size_t n = std::min(held.size, 1 + step++ % 4099);
        if (step % 3 == 0) {
            for (std::size_t i = 0; i < n; ++i) fw_get(f);
        } else {
            fw_take(f, n);
        }
        pos += n;
    }
    EXPECT_EQ(pos, bytes.size());
    EXPECT_EQ(f.window[0], bytes.back()) << "the window keeps the last byte";
    EXPECT_EQ(fw_held(f).size, 0u);
    EXPECT_EQ(fw_held(f).data[0], fw_after_held);
    EXPECT_FALSE(fw_open_or_read_failed(f));
    fw_get(f);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(f.window[0], bytes.back());
}

// The promise to the format's readers: fw_least_held bytes from the window
// on, wherever the file has that many left, so that a command of up to that
// many bytes is decoded from memory across the boundaries of the blocks.
TEST_F(reading, AtLeastTheLeastHeldBytesAreHeldUntilTheFileHasFewerLeft) {
    const std::vector<uint8_t> bytes = blocks_of_bytes();
    auto held_is_the_file = [&](std::size_t pos, const char* what) {
        fw_bytes held = fw_held(f);
        ASSERT_GE(held.size, std::min(fw_least_held, bytes.size() - pos)) << what << " " << pos;
        ASSERT_LE(pos + held.size, bytes.size()) << what << " " << pos;
        EXPECT_TRUE(std::equal(held.data, held.data + held.size, bytes.begin() + static_cast<long>(pos)))
            << what << " " << pos;
        EXPECT_EQ(held.data[held.size], fw_after_held) << what << " " << pos;
    };
    // Up to just short of the end of the first block, by one take and by
    // reads of a byte; then on across the boundary a byte at a time.
    for (std::size_t left = 0; left <= fw_least_held + 1; ++left) {
        std::size_t pos = fw_block_bytes - left;
        open(bytes);
        fw_take(f, pos);
        held_is_the_file(pos, "taken up to");
        open(bytes);
        fw_take(f, pos - 1);
        fw_get(f);
        held_is_the_file(pos, "read up to");
        for (std::size_t i = 1; i <= 2 * fw_least_held; ++i) {
            fw_get(f);
            held_is_the_file(pos + i, "then read up to");
        }
    }
    // The last bytes of the file: all of them, however few.
    open(bytes);
    for (std::size_t left = 1; left <= fw_least_held + 1; ++left) {
        fw_seek(f, static_cast<int64_t>(bytes.size() - left));
        EXPECT_EQ(fw_held(f).size, left);
        held_is_the_file(bytes.size() - left, "seek to");
    }
}

TEST_F(reading, TakingAWholeBlockReadsTheNextOneAhead) {
    const std::vector<uint8_t> bytes = blocks_of_bytes();
    open(bytes);
    EXPECT_EQ(fw_held(f).size, fw_block_bytes);
    fw_take(f, fw_block_bytes);
    EXPECT_EQ(f.window[0], bytes[fw_block_bytes]);
    EXPECT_EQ(fw_held(f).size, fw_block_bytes);
    fw_take(f, fw_block_bytes);
    EXPECT_EQ(fw_held(f).size, 10u) << "the end of the file inside the third block";
    fw_take(f, 10);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_EQ(f.window[0], bytes.back());
}

TEST_F(reading, SeeksIntoAndOutOfBlocks) {
    const std::vector<uint8_t> bytes = blocks_of_bytes();
    const int64_t block = static_cast<int64_t>(fw_block_bytes), size = static_cast<int64_t>(bytes.size());
    open(bytes);
    EXPECT_EQ(fw_size(f), size);
    // Forwards and backwards, to both sides of each boundary and into the
    // block being read; the end and outside the file in between.
    const int64_t positions[] = {block - 1, block,     3,  block + 1, 2 * block - 1, size - 1,   size, 0,
                                 2 * block, block / 2, -1, block + 5, block + 4,     size + 100, 1};
    for (int64_t pos : positions) {
        fw_seek(f, pos);
        if (pos < 0 || pos >= size) {
            EXPECT_TRUE(fw_eof(f)) << "position " << pos;
            EXPECT_EQ(fw_held(f).size, 0u) << "position " << pos;
            continue;
        }
        ASSERT_FALSE(fw_eof(f)) << "position " << pos;
        EXPECT_EQ(f.window[0], bytes[static_cast<std::size_t>(pos)]) << "position " << pos;
        EXPECT_EQ(fw_held(f).data[0], f.window[0]) << "position " << pos;
        // A few bytes on, across the next boundary where there is one.
        for (int64_t i = 1; i < 3 && pos + i < size; ++i) {
            fw_get(f);
            EXPECT_EQ(f.window[0], bytes[static_cast<std::size_t>(pos + i)]) << "position " << pos << " + " << i;
        }
    }
}

TEST_F(reading, ReadBytesAndSizeInTheMiddleOfABlockNeedASeek) {
    const std::vector<uint8_t> bytes = blocks_of_bytes();
    open(bytes);
    fw_take(f, 100);
    unsigned char buf[4];
    EXPECT_EQ(fw_read_bytes(f, static_cast<int64_t>(fw_block_bytes) - 2, buf, 4), 4u);
    EXPECT_EQ(buf[0], bytes[fw_block_bytes - 2]);
    EXPECT_EQ(buf[3], bytes[fw_block_bytes + 1]);
    EXPECT_FALSE(fw_eof(f));
    fw_seek(f, 100);
    EXPECT_EQ(f.window[0], bytes[100]);
    fw_size(f);
    fw_get(f);  // the size left the stream at the end, not in the block
    EXPECT_TRUE(fw_eof(f));
}

TEST_F(reading, ResetUnderANameThatCannotBeOpenedClosesTheEarlierStream) {
    open({1, 2, 3});
    ASSERT_NE(f.stream, nullptr);
    int fd = fileno(f.stream);
    fw_assign(f, dir.file("missing").c_str());
    fw_reset(f);
    EXPECT_EQ(f.stream, nullptr);
    EXPECT_TRUE(fw_open_or_read_failed(f));
    EXPECT_TRUE(fw_eof(f));
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the earlier stream's descriptor is still open";
    EXPECT_EQ(errno, EBADF);
}

TEST_F(reading, AssignOnAnOpenRecordTakesEffectAtTheNextReset) {
    dir.write("b", {0xbb, 0xbc});
    open({0xaa, 0xab, 0xac});
    fw_get(f);
    cwd_in here(dir);
    fw_assign(f, "b");
    EXPECT_EQ(f.name, "b");
    EXPECT_EQ(f.window[0], 0xab);  // still reading the first file
    fw_get(f);
    EXPECT_EQ(f.window[0], 0xac);
    EXPECT_EQ(fw_size(f), 3);
    fw_reset(f);
    EXPECT_EQ(f.window[0], 0xbb);
    EXPECT_EQ(fw_size(f), 2);
}

// A pipe is read a byte per call: the window must be filled from what the
// writer has sent, however little, and nothing be asked of it beyond the
// byte read ahead.  The writer sends its last byte only once the reader
// holds the third; a reader that waited for a block would see the writer
// give up, close the pipe, and the last byte never come.
TEST(file_window, APipeIsReadWithoutWaitingForBytesNotAskedFor) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "\x01\x02\x03", 3), 3);
    std::mutex mutex;
    std::condition_variable changed;
    bool third_held = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::seconds(30), [&] { return third_held; })) {
            EXPECT_EQ(write(fds[1], "\x04", 1), 1);
        }
        close(fds[1]);
    });
    file_window f;
    fw_create(f, "x");
    fw_assign(f, ("/dev/fd/" + std::to_string(fds[0])).c_str());
    fw_reset(f);
    EXPECT_FALSE(fw_open_or_read_failed(f));
    EXPECT_EQ(f.window[0], 1);
    EXPECT_EQ(fw_held(f).size, 1u) << "only the window is held";
    EXPECT_EQ(fw_held(f).data[0], 1);
    EXPECT_EQ(fw_held(f).data[1], fw_after_held);
    fw_get(f);
    EXPECT_EQ(f.window[0], 2);
    fw_take(f, 1);
    EXPECT_EQ(f.window[0], 3);
    {
        std::lock_guard<std::mutex> lock(mutex);
        third_held = true;
    }
    changed.notify_one();
    fw_get(f);
    EXPECT_FALSE(fw_eof(f));
    EXPECT_EQ(f.window[0], 4) << "the writer gave up waiting";
    fw_get(f);
    EXPECT_TRUE(fw_eof(f));
    EXPECT_FALSE(fw_open_or_read_failed(f));
    EXPECT_EQ(f.window[0], 4);
    writer.join();
    fw_close(f);
    close(fds[0]);
}

// Files that cannot be positioned are marked so, and a reader that must
// seek has them closed before anything is read: a FIFO without a writer, a
// terminal.  A regular file is not one.
TEST(file_window, AFifoOrATerminalIsMarkedOneWayAndOpensWithoutWaiting) {
    temp_dir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    dir.write("regular", {1});
    std::vector<std::string> one_way = {dir.file("fifo")};
    pseudo_terminal tty;
    if (tty.open()) one_way.push_back(tty.name());
    file_window f;
    for (const std::string& name : one_way) {
        fw_create(f, "x");
        fw_assign(f, name);
        fw_reset(f, true);
        EXPECT_TRUE(f.one_way) << name;
        EXPECT_EQ(f.stream, nullptr) << name << ": nothing is read from it";
        EXPECT_EQ(f.reason, ESPIPE) << name;
    }
    fw_assign(f, dir.file("regular"));
    fw_reset(f);
    EXPECT_FALSE(f.one_way);
    fw_assign(f, dir.file("missing"));
    fw_reset(f);
    EXPECT_FALSE(f.one_way);
    EXPECT_EQ(f.reason, ENOENT);
}

TEST(file_window, CreateKeepsTheDefaultNameUnnormalized) {
    file_window f;
    fw_create(f, "a-rather-long-default.dat");
    EXPECT_EQ(f.name, "a-rather-long-default.dat");
    EXPECT_EQ(f.stream, nullptr);
    EXPECT_TRUE(fw_open_or_read_failed(f));
    EXPECT_TRUE(fw_eof(f));
}

TEST(file_window, AssignKeepsTheNameAsGivenAtAnyLength) {
    file_window f;
    fw_create(f, "x");
    fw_assign(f, "my font.300gf");
    EXPECT_EQ(f.name, "my font.300gf");
    std::string source;
    while (source.size() < 5000) source += "ab/";
    fw_assign(f, source);
    EXPECT_EQ(f.name, source);
}

// A name of 200 characters opens that file, not the one under its first
// 128 characters.
TEST(file_window, LongNamesOpenTheirOwnFile) {
    temp_dir dir;
    cwd_in here(dir);
    std::string name(200, 'n');
    dir.write(name, {0x61});
    dir.write(name.substr(0, 128), {0x62});
    file_window f;
    fw_create(f, "x");
    fw_assign(f, name);
    fw_reset(f);
    ASSERT_FALSE(fw_open_or_read_failed(f));
    EXPECT_EQ(f.window[0], 0x61);
}

TEST(file_window, ReservedDeviceNamesOpenTheirDevicesOrNothing) {
    temp_dir dir;
    cwd_in here(dir);  // where a file of such a name would appear
    file_window f;
    fw_create(f, "x");
    fw_assign(f, "nul");
    fw_reset(f);
    EXPECT_FALSE(fw_open_or_read_failed(f)) << "NUL is the null device";
    EXPECT_TRUE(fw_eof(f));
    fw_assign(f, "NUL");
    fw_reset(f);
    EXPECT_FALSE(fw_open_or_read_failed(f));
    fw_close(f);
    EXPECT_NE(access("NUL", F_OK), 0) << "a file named NUL was created";

    for (const char* name : {"PRN", "aux", "LPT1", "lpt3", "COM1", "com4"}) {
        fw_assign(f, name);
        fw_reset(f);
        EXPECT_TRUE(fw_open_or_read_failed(f)) << name << " has no device here";
        EXPECT_NE(access(name, F_OK), 0) << "a file named " << name << " was created";
    }
}

}  // namespace
