// What pxlshow does to the user's files when it writes a --png sheet, on the
// real executables and a real font in a private temporary directory: the
// sheet is written as the converter's font is, so a sheet that cannot be
// written whole leaves the old one as it was, and no target that is not a
// regular file is ever removed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file_life.h"
#include "gf_builder.h"

namespace {

using namespace file_life;

// PXLSHOW names another build of pxlshow to hold to these tests.
std::string sheet_writer() {
    const char* exe = std::getenv("PXLSHOW");
    return exe ? exe : PXLSHOW_EXE;
}

// A font converted, its sheet drawn, and a decoy at the sheet's name.
class sheet : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(PXLSHOW_EXE).empty()) GTEST_SKIP() << "pxlshow is not built (QUILLMARK_PXLSHOW=OFF)";
        dir.write("f.gf", font("cmr10.300gf"));
        ASSERT_EQ(run(dir.path(), {"f.gf", "font"}).status, 0);
        ASSERT_EQ(show({"--png", "good.png", "font.pxl"}).status, 0);
        good = dir.read("good.png");
        ASSERT_GT(good.size(), 8u);
        dir.write("sheet.png", old);
        decoy = take(dir.file("sheet.png"));
    }
    program_result show(const std::vector<std::string>& args, program_options options = {}) {
        options.err_to_out = true;
        return run_program(command(sheet_writer(), args), dir.path(), options);
    }
    void expect_kept(const std::string& what) {
        EXPECT_TRUE(take(dir.file("sheet.png")) == decoy) << what << ": sheet.png changed";
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{}) << what;
    }
    temp_dir dir;
    bytes good;
    const bytes old = {'o', 'l', 'd', ' ', 's', 'h', 'e', 'e', 't'};
    snapshot decoy;
};

TEST_F(sheet, ReplacesAnOldOneWholeAndKeepsItsMode) {
    chmod(dir.file("sheet.png").c_str(), 0640);
    snapshot before = take(dir.file("sheet.png"));
    program_result e = show({"--png", "sheet.png", "font.pxl"});
    EXPECT_EQ(e.status, 0) << e.out;
    snapshot after = take(dir.file("sheet.png"));
    EXPECT_EQ(after.content, good);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_NE(after.inode, before.inode) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

TEST_F(sheet, DevicesAndFifosAreWrittenDirectlyAndNeverRemoved) {
    ASSERT_EQ(symlink("/dev/full", dir.file("full.png").c_str()), 0);
    program_result e = show({"--png", "full.png", "font.pxl"});
    EXPECT_EQ(e.status, 1) << e.out;
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("full.png")), "/dev/full");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0644), 0);
    started_program s = start_program(command(sheet_writer(), {"--png", "fifo.png", "font.pxl"}), dir.path());
    std::ifstream fifo(dir.file("fifo.png"), std::ios::binary);
    bytes through{std::istreambuf_iterator<char>(fifo), std::istreambuf_iterator<char>()};
    EXPECT_EQ(finish_program(s).status, 0);
    EXPECT_EQ(through, good);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.png")));
    expect_kept("devices");
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"f.gf", "fifo.png", "font.pxl", "full.png", "good.png", "sheet.png"}));
}

// Links that another user has placed in a directory that is sticky and
// writable by all are followed nowhere on the sheet's path: not to the
// sheet, not to a directory on the way, not to a device.
TEST_F(sheet, APlantedLinkInAStickyDirectoryIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as a second user";
    std::filesystem::create_directory(dir.file("shared"));
    chmod(dir.file("shared").c_str(), 01777);
    ASSERT_EQ(symlink("../sheet.png", dir.file("shared/to-sheet.png").c_str()), 0);
    ASSERT_EQ(symlink("..", dir.file("shared/up").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("shared/null.png").c_str()), 0);
    for (const char* link : {"shared/to-sheet.png", "shared/up", "shared/null.png"}) {
        ASSERT_EQ(lchown(dir.file(link).c_str(), 65534, 65534), 0);
    }
    for (const char* name : {"shared/to-sheet.png", "shared/up/sheet.png", "shared/null.png"}) {
        program_result e = show({"--png", name, "font.pxl"});
        EXPECT_EQ(e.status, 1) << name;
        EXPECT_EQ(e.out, "pxlshow: " + std::string(name) + ": cannot create the sheet\npxlshow: " + name +
                             ": Permission denied\n")
            << name;
        expect_kept(name);
    }
    EXPECT_EQ(entries(dir.file("shared")), (std::set<std::string>{"null.png", "to-sheet.png", "up"}));
}

TEST_F(sheet, KeptWhenTheWriteIsCutShort) {
    program_options limited;
    limited.file_size_limit = 4096;  // a part of the sheet fits
    program_result killed = show({"--png", "sheet.png", "font.pxl"}, limited);
    EXPECT_EQ(killed.signal, SIGXFSZ) << "status " << killed.status << ": " << killed.out;
    expect_kept("SIGXFSZ in mid-write");

    limited.ignored_signals = {SIGXFSZ};  // the write then fails instead
    program_result failed = show({"--png", "sheet.png", "font.pxl"}, limited);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out.rfind("pxlshow: sheet.png: cannot write the sheet", 0), 0u) << failed.out;
    expect_kept("EFBIG");
}

TEST_F(sheet, KeptWhenTheFileSystemIsFull) {
    small_disk fs(dir.file("disk"), "16k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    ASSERT_GT(good.size(), 16384u) << "a sheet that fits the small disk";
    std::filesystem::copy_file(dir.file("sheet.png"), dir.file("disk/sheet.png"));
    snapshot kept = take(dir.file("disk/sheet.png"));
    program_result e = show({"--png", "disk/sheet.png", "font.pxl"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out.rfind("pxlshow: disk/sheet.png: cannot write the sheet", 0), 0u) << e.out;
    EXPECT_TRUE(take(dir.file("disk/sheet.png")) == kept);
    EXPECT_EQ(entries(dir.file("disk")), std::set<std::string>{"sheet.png"});
}

// A sheet of noise, slow to draw and to compress: long enough to be
// interrupted while its temporary exists.
bytes noisy_font() {
    gf_builder gf;
    gf.pre("noise");
    uint32_t x = 12345;
    for (int code = 0; code < 128; ++code) {
        std::vector<std::string> rows(218, std::string(300, '.'));
        for (std::string& row : rows) {
            for (char& c : row) {
                x = x * 1103515245u + 12345u;
                c = (x >> 16) & 1 ? '#' : '.';
            }
        }
        gf.glyph(code, -49, 147, rows);
        gf.tfm(code, 1 << 20);
    }
    gf.postamble();
    return gf.bytes;
}

TEST_F(sheet, KeptWhenInterruptedWhileItIsWritten) {
    dir.write("noise.gf", noisy_font());
    ASSERT_EQ(run(dir.path(), {"noise.gf", "noise"}).status, 0);
    // The signal must find the temporary there; the sheet may be written
    // before it can, and then the run is tried again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        started_program s = start_program(command(sheet_writer(), {"--png", "sheet.png", "noise.pxl"}), dir.path());
        bool seen = false;
        for (int tries = 0; tries < 100000 && !seen; ++tries) {
            seen = !temporaries(dir.path()).empty();
            siginfo_t info = {};
            if (!seen &&
                (waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0))
                break;
        }
        if (seen) kill(s.pid, SIGINT);
        program_result e = finish_program(s);
        if (!seen) {
            EXPECT_EQ(e.status, 0) << e.out;
            dir.write("sheet.png", old);
            decoy = take(dir.file("sheet.png"));
            continue;
        }
        EXPECT_EQ(e.signal, SIGINT) << "status " << e.status << ": " << e.out;
        expect_kept("SIGINT");
        return;
    }
    GTEST_SKIP() << "every sheet was written before a signal could reach it";
}

}  // namespace
