/*
 * Tests the command line from the outside: each test builds small DVI files in a temporary
 * directory, calls run in this process and compares the exit status and the texts on both streams.
 * The tests in the first half get by without METAFONT, because the fonts are put in place
 * beforehand or the run ends before one is made. Those after NEED_MF make real fonts, and are
 * skipped or failed where METAFONT is missing.
 */
#include "pxlfonts/cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"
#include "console.h"
#include "dvi_builder.h"
#include "pseudo_terminal.h"
#include "pxl_reader.h"
#include "read_file.h"
#include "temp_dir.h"

namespace pxlfonts {
namespace {

using testing::dvi_builder;
using testing::dvi_def;

outcome run_with(std::vector<std::string> args) { return run_command(run, "pxlfonts", std::move(args)); }

// PATH for a scope, as a user's shell may have it.
class path_as {
public:
    explicit path_as(const char* path) {
        if (const char* old = std::getenv("PATH"); old != nullptr) old_ = old;
        setenv("PATH", path, 1);
    }
    ~path_as() { setenv("PATH", old_.c_str(), 1); }
    path_as(const path_as&) = delete;
    path_as& operator=(const path_as&) = delete;

private:
    std::string old_;
};

// Sizes are in TeX's scaled points, 65536 to the point: 655360 is 10pt, first as used and then as
// designed.
const dvi_def cmr10{0, 0x4BF16079, 655360, 655360, "cmr10", ""};
// 943718 / 655360 is 1.44. At 300 dpi and a magnification of 1200 that gives 300 * 1.2 * 1.44 =
// 518.4, hence cmr10.518pk below.
const dvi_def cmr10_big{1, 0x4BF16079, 943718, 655360, "cmr10", ""};  // scaled \magstep2
const dvi_def cmmi10{2, 0x0E6B2E0A, 655360, 655360, "cmmi10", ""};

// Each test gets its own fixture and so its own dir. The fonts directory in it is not made here,
// so that tests can see whether run makes it.
class cli : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        dir.write(name, bytes);
        return dir.file(name);
    }
    // A font file already in DIR.
    void place(const std::string& name) { std::ofstream(dir.file("fonts/" + name)) << "a font\n"; }
    std::string fonts() const { return dir.file("fonts"); }
    temp_dir dir;
};

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

// These tests write no a.dvi: each case is refused before a file is opened. The last one gets
// through parse, as 301 lies in range, and stops where run finds no mode for it.
TEST_F(cli, ACommandLineItDoesNotTakeIsAUsageError) {
    const std::vector<usage_case> cases = {
        {"no DVI file", {}, "no DVI file given"},
        {"an unknown option", {"--fast", "a.dvi"}, "unknown option --fast"},
        {"a resolution of 0", {"--dpi", "0", "a.dvi"}, "--dpi takes a resolution from 1 to 1048576, not 0"},
        {"a resolution that is no number", {"--dpi=3OO", "a.dvi"}, "not 3OO"},
        {"no value", {"a.dvi", "--dir"}, "--dir needs a value"},
        {"no jobs", {"--jobs", "0", "a.dvi"}, "--jobs takes a number from 1 to 4096, not 0"},
        {"a mode that is METAFONT code", {"--mode", "cx;end", "a.dvi"}, "--mode takes a METAFONT mode's name"},
        {"--help with more", {"--help", "a.dvi"}, "--help takes no arguments"},
        {"a resolution without a usual mode",
         {"--dpi", "301", "a.dvi"},
         "no METAFONT mode is known for 301 dpi (only for 85, 100, 180, 300, 360, 400, 600, 720, 1200, 1270, "
         "8000): give one with --mode"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome o = run_with(c.args);
        EXPECT_EQ(o.status, exit_usage);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("Usage: pxlfonts [--dpi N]"), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

TEST_F(cli, HelpNamesEveryOptionAndTheManualAgrees) {
    const outcome help = run_with({"--help"});
    EXPECT_EQ(help.status, exit_all_there);
    const std::vector<uint8_t> page = read_file(PXLFONTS_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << PXLFONTS_MAN_PAGE;
    const std::string man(page.begin(), page.end());
    for (const char* option : {"--dpi", "--mode", "--dir", "--jobs", "--force", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
        // roff writes an option's hyphens as \-, so --dpi is looked for as \-\-dpi.
        std::string roff = option;
        roff.replace(0, 2, "\\-\\-");
        EXPECT_NE(man.find(roff), std::string::npos) << option;
    }
    EXPECT_NE(man.find(".BR quillmark (1)"), std::string::npos);
    // Position 0 demands that the page begin with this line, and the version in it ties the page
    // to the release being built.
    EXPECT_EQ(man.find(".TH PXLFONTS 1 \"December 2026\" \"pxlfonts " + std::string(version) + "\" "), 0u);
    EXPECT_EQ(run_with({"--version"}).out, "pxlfonts " + std::string(version) + "\n");
}

// The magnification of 1200 turns 300 dpi into 360. Both files use cmr10 at that size, so the four
// fonts asked for become three on the list, in the order they were first met. With none missing,
// run does not look for mf.
TEST_F(cli, FontsAlreadyThereAreKeptAndTheSecondFileAddsOnlyItsOwn) {
    const std::string a =
        write("a.dvi", dvi_builder().pre(1200).page({cmr10, cmr10_big}).post({cmr10, cmr10_big}).build());
    const std::string b = write("b.dvi", dvi_builder().pre(1200).page({cmr10, cmmi10}).post({cmr10, cmmi10}).build());
    // place needs this directory, since its stream would otherwise fail to open without a word.
    std::filesystem::create_directory(fonts());
    for (const char* name : {"cmr10.360pk", "cmr10.518pk", "cmmi10.360pk"}) place(name);
    const outcome o = run_with({"--dir", fonts(), a, b});
    EXPECT_EQ(o.status, exit_all_there) << o.err;
    EXPECT_EQ(o.out, fonts() + "/cmr10.360pk: already there\n" + fonts() + "/cmr10.518pk: already there\n" + fonts() +
                         "/cmmi10.360pk: already there\n" +
                         "pxlfonts: nothing to make: all 3 fonts are already there\n");
    EXPECT_TRUE(o.err.empty()) << o.err;
    EXPECT_EQ(dir.read("fonts/cmr10.360pk"), std::vector<uint8_t>({'a', ' ', 'f', 'o', 'n', 't', '\n'}));
}

TEST_F(cli, AFileWithoutFontsNeedsNothing) {
    const std::string a = write("a.dvi", dvi_builder().pre().page({}).post({}).build());
    const outcome o = run_with({"--dir", fonts(), a});
    EXPECT_EQ(o.status, exit_all_there);
    EXPECT_EQ(o.out, "pxlfonts: nothing to make: the files use no fonts\n");
    EXPECT_FALSE(dir.exists("fonts"));
}

TEST_F(cli, ARefusedFileSaysWhyAndTheOthersGoOn) {
    dvi_builder cut;
    cut.pre().page({cmmi10}).post({cmmi10});
    std::vector<uint8_t> cut_bytes = cut.build();
    // Ends the file 3 bytes before its first page does, so there is neither a page end nor a
    // postamble to read.
    cut_bytes.resize(cut.page_ends()[0] - 3);
    const std::string good = write("good.dvi", dvi_builder().pre().page({cmr10}).post({cmr10}).build());
    // A GF font begins with the same byte 247 as a DVI file; the second byte, 131 where DVI has 2,
    // tells them apart.
    const std::string gf = write("font.300gf", {247, 131, 0, 0, 0, 0, 0});
    const std::string short_file = write("short.dvi", cut_bytes);
    std::vector<uint8_t> broken = dvi_builder().pre().page({cmr10}).post({cmr10}).build();
    // A DVI file closes with its identification byte and some filler bytes; here four of them
    // follow, so the fifth byte from the end is the identification.
    broken[broken.size() - 5] = 3;
    const std::string broken_file = write("broken.dvi", broken);
    std::filesystem::create_directory(fonts());
    place("cmr10.300pk");
    const outcome o = run_with({"--dir", fonts(), gf, good, short_file, broken_file, dir.file("absent.dvi")});
    // No font failed, yet the status is 1: a refused file counts by itself, though its fonts are
    // not on the list.
    EXPECT_EQ(o.status, exit_missing);
    EXPECT_EQ(o.err, "pxlfonts: " + gf + ": not a DVI file: its identification byte is 131, not 2; nothing is made " +
                         "for it\npxlfonts: " + short_file +
                         ": cut short: it ends in a page; nothing is made for it\n" + "pxlfonts: " + broken_file +
                         ": a broken postamble: the identification byte at its end is "
                         "3, not 2; nothing is made for it\npxlfonts: " +
                         dir.file("absent.dvi") +
                         ": cannot be opened: No such file or directory; nothing is made for it\n");
    EXPECT_EQ(o.out, fonts() + "/cmr10.300pk: already there\npxlfonts: 1 font: 0 made, 1 already there, 0 failed\n");
}

TEST_F(cli, AFontNoFileCanHoldFailsAlone) {
    dvi_def escape = cmr10;
    escape.number = 3;
    // Put into a path after fonts/, this name would lead out of the directory. It is refused
    // before a path is built, so the output shows it as name and resolution.
    escape.name = "../../cmr10";
    dvi_def huge = cmr10;
    huge.number = 4;
    // 300 * 134217727 is about 40 thousand million dpi, far above 1048576. font_resolution gives 0
    // for it, which also keeps this cmr10 apart from the one at 300 dpi.
    huge.scaled = (1 << 27) - 1;
    huge.design = 1;
    const std::string a =
        write("a.dvi", dvi_builder().pre().page({cmr10, escape, huge}).post({cmr10, escape, huge}).build());
    std::filesystem::create_directory(fonts());
    place("cmr10.300pk");
    const outcome o = run_with({"--dir", fonts(), a});
    EXPECT_EQ(o.status, exit_missing);
    EXPECT_EQ(o.out, fonts() +
                         "/cmr10.300pk: already there\n../../cmr10 at 300 dpi: failed: a name that METAFONT "
                         "cannot be given to input\ncmr10 at 0 dpi: failed: its resolution lies beyond 1 to "
                         "1048576 dpi\npxlfonts: 3 fonts: 0 made, 1 already there, 2 failed\n");
}

TEST_F(cli, MissingMetafontIsSaidInOneLine) {
    const std::string a = write("a.dvi", dvi_builder().pre().page({cmr10}).post({cmr10}).build());
    // The temporary directory has no mf in it, and it is the whole PATH until this object goes.
    path_as empty(dir.path().c_str());
    const outcome o = run_with({"--dir", fonts(), a});
    EXPECT_EQ(o.status, exit_missing);
    EXPECT_EQ(o.err, "pxlfonts: METAFONT (mf) is not on PATH: Debian's texlive-binaries has it\n");
    EXPECT_TRUE(o.out.empty()) << o.out;
}

// The tests below run METAFONT itself.
bool have_mf(std::string& reason) {
    if (std::system("command -v mf >/dev/null 2>&1 && kpsewhich cmr10.mf >/dev/null 2>&1") == 0) return true;
    reason =
        "METAFONT (mf) or the Computer Modern sources are missing here (Debian's texlive-binaries and "
        "texlive-base; tools/deps.sh --tex installs them)";
    return false;
}

// A macro, because FAIL and GTEST_SKIP return from the function they stand in, which has to be the
// test itself. Where QUILLMARK_NEED_TEX is 1 a missing METAFONT fails the test, so a run meant to
// cover these tests cannot pass by skipping them.
#define NEED_MF()                                                              \
    do {                                                                       \
        std::string reason;                                                    \
        if (!have_mf(reason)) {                                                \
            const char* need = std::getenv("QUILLMARK_NEED_TEX");              \
            if (need != nullptr && std::string(need) == "1") FAIL() << reason; \
            GTEST_SKIP() << reason;                                            \
        }                                                                      \
    } while (0)

TEST_F(cli, MakesTheFontsAndTheSecondRunMakesNothing) {
    NEED_MF();
    const std::string a = write("a.dvi", dvi_builder().pre(1200).page({cmr10}).post({cmr10}).build());
    const outcome first = run_with({"--dir", fonts(), "--jobs", "2", a});
    EXPECT_EQ(first.status, exit_all_there) << first.out << first.err;
    EXPECT_EQ(first.out, fonts() + "/cmr10.360pk: made\npxlfonts: 1 font: 1 made, 0 already there, 0 failed\n");
    const pxl_reader font(dir.read("fonts/cmr10.360pk"));
    EXPECT_EQ(font.check_sum(), 0x4BF16079);
    EXPECT_EQ(font.mag(), 1800);  // five times 360 dpi
    const outcome second = run_with({"--dir", fonts(), a});
    EXPECT_EQ(second.status, exit_all_there);
    EXPECT_EQ(second.out, fonts() +
                              "/cmr10.360pk: already there\npxlfonts: nothing to make: all 1 font is already "
                              "there\n");
    const outcome forced = run_with({"--dir", fonts(), "--force", a});
    EXPECT_EQ(forced.out, fonts() + "/cmr10.360pk: made\npxlfonts: 1 font: 1 made, 0 already there, 0 failed\n");
    EXPECT_EQ(dir.read("fonts/cmr10.360pk"), font.bytes());
    // A name that no font can be written under fails with the system's
    // reason.
    std::filesystem::remove(dir.file("fonts/cmr10.360pk"));
    std::filesystem::create_directory(dir.file("fonts/cmr10.360pk"));
    // --force is needed to get as far as making the font: without it an entry of that name counts
    // as already there.
    const outcome blocked = run_with({"--dir", fonts(), "--force", a});
    EXPECT_EQ(blocked.status, exit_missing);
    EXPECT_EQ(blocked.out, fonts() + "/cmr10.360pk: failed: cannot create " + fonts() +
                               "/cmr10.360pk: Is a directory\npxlfonts: 1 font: 0 made, 0 already there, 1 failed\n");
}

TEST_F(cli, EachFontThatCannotBeMadeFailsAloneWithItsReason) {
    NEED_MF();
    dvi_def nosource{3, 0, 655360, 655360, "qxnosource", ""};
    dvi_def wrong_sum = cmmi10;
    // The sum no longer fits the font that METAFONT makes, so the comparison has to fail:
    // 0x12345678 is the 305419896 in the message below.
    wrong_sum.check_sum = 0x12345678;
    dvi_def broken{4, 0, 655360, 655360, "qxbroken", ""};
    // METAFONT ends with status 1 after a strange path and still writes the
    // font, which prints as it is.
    dvi_def strange{5, 0, 655360, 655360, "qxstrange", ""};
    // Sources of METAFONT's in the directory pxlfonts starts in.
    std::ofstream(dir.file("qxbroken.mf"))
        << "mode_setup; beginchar(\"A\", 5pt#, 5pt#, 0); draw (0,0)--; endchar; end\n";
    std::ofstream(dir.file("qxstrange.mf"))
        << "mode_setup; beginchar(\"A\", 10pt#, 10pt#, 0); fill (0,0)..(h,h)..(h,0)..(0,h)..cycle; endchar; end\n";
    const std::string a = write("a.dvi", dvi_builder()
                                             .pre()
                                             .page({cmr10, nosource, wrong_sum, broken, strange})
                                             .post({cmr10, nosource, wrong_sum, broken, strange})
                                             .build());
    // run hands the current directory to its jobs, so the two sources written above are found from
    // here; it also lets --dir be relative.
    cwd_in here(dir);
    const outcome o = run_with({"--dir", "fonts", "--jobs", "4", a});
    EXPECT_EQ(o.status, exit_missing);
    // Four jobs at once may finish in any order, so each line is looked for on its own.
    EXPECT_NE(o.out.find("fonts/cmr10.300pk: made\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("fonts/qxnosource.300pk: failed: no METAFONT source qxnosource.mf\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("fonts/cmmi10.300pk: failed: the PXL check sum 195060286 differs from the DVI file's "
                         "305419896\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("fonts/qxbroken.300pk: failed: METAFONT: ! "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("fonts/qxstrange.300pk: made\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("pxlfonts: 5 fonts: 2 made, 0 already there, 3 failed\n"), std::string::npos) << o.out;
    EXPECT_TRUE(dir.exists("fonts/cmr10.300pk"));
    // A failed font must leave nothing under its final name, or the next run would report it as
    // already there.
    EXPECT_FALSE(dir.exists("fonts/cmmi10.300pk"));
    EXPECT_FALSE(dir.exists("fonts/qxbroken.300pk"));
}

// On a terminal, standard error has a progress line, drawn again as each
// font is settled and gone before each line of standard output.
TEST_F(cli, ATerminalShowsTheProgress) {
    NEED_MF();
    pseudo_terminal tty;
    if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    std::FILE* terminal = std::fopen(tty.name().c_str(), "w");
    ASSERT_NE(terminal, nullptr);
    const std::string a = write("a.dvi", dvi_builder().pre().page({cmr10, cmr10_big}).post({cmr10, cmr10_big}).build());
    std::vector<std::string> args = {"pxlfonts", "--dir", fonts(), "--jobs", "1", a};
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    console out;
    EXPECT_EQ(run(static_cast<int>(args.size()), argv.data(), out.stream(), terminal), exit_all_there);
    // With the terminal side closed, read on the master hands over what was written and then fails
    // or gives 0, which ends the loop; left open, it could wait for more.
    std::fclose(terminal);
    std::string shown;
    char chunk[4096];
    for (ssize_t n; (n = read(tty.master(), chunk, sizeof chunk)) > 0;)
        shown.append(chunk, static_cast<std::size_t>(n));
    const std::string erase = "\r\033[K";
    // One draw before the jobs, then an erase and a draw for each of the two fonts, and a last
    // erase before the summary.
    EXPECT_EQ(shown, "\rpxlfonts: 0 of 2 fonts" + erase + "\rpxlfonts: 1 of 2 fonts" + erase +
                         "\rpxlfonts: 2 of 2 fonts" + erase);
    EXPECT_NE(out.text().find("pxlfonts: 2 fonts: 2 made, 0 already there, 0 failed\n"), std::string::npos);
}

// The first run is a usage error though the mode itself exists, and the check comes before a job
// starts; with --dpi 600 the same mode is taken.
TEST_F(cli, AModeForAnotherResolutionIsRefused) {
    NEED_MF();
    const std::string a = write("a.dvi", dvi_builder().pre().page({cmr10}).post({cmr10}).build());
    const outcome o = run_with({"--dir", fonts(), "--mode", "ljfour", a});
    EXPECT_EQ(o.status, exit_usage);
    EXPECT_NE(o.err.find("pxlfonts: the mode ljfour is for 600 dpi, not 300 (--dpi)\n"), std::string::npos) << o.err;
    EXPECT_FALSE(dir.exists("fonts/cmr10.300pk"));
    const outcome right = run_with({"--dir", fonts(), "--mode", "ljfour", "--dpi", "600", a});
    EXPECT_EQ(right.status, exit_all_there) << right.out << right.err;
    EXPECT_TRUE(dir.exists("fonts/cmr10.600pk"));
}

}  // namespace
}  // namespace pxlfonts
