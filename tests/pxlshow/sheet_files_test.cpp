// What pxlshow does to the user's files when it writes a --png sheet, beyond
// the cases it shares with the converter (tests/written_outputs_test.cpp):
// a sheet interrupted while it is written leaves the old one as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
