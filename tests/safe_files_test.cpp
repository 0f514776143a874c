// What the converter does to the user's files, on the real executable and
// real fonts in a private temporary directory: a failed, interrupted or
// parallel run never costs a font and never leaves a part of one, whatever
// signal ends it; nobody else can open the font while it is written; the
// output lands exactly where it was named, through the links the system
// would follow; a target that a rename would change keeps its identity;
// the report never goes into the font; and the input read is the file that
// was opened.  The cases that pxlshow's sheet shares with the font are in
// written_outputs_test.cpp, run for both programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "deep_dir.h"
#include "file_life.h"
#include "gf_builder.h"

namespace {

using namespace file_life;

// Starts the converter with its report unread, and waits until its
// temporary in `where` holds 16 KiB: a run with a report larger than a pipe
// holds then stops halfway, in the full pipe, if it is not stopped before.
// The temporary found, or "" when the run ended first.
std::string halfway(started_program& s, const std::string& where) {
    for (int tries = 0; tries < 20000; ++tries) {
        for (const std::string& t : temporaries(where)) {
            struct stat st;
            if (stat(t.c_str(), &st) == 0 && st.st_size >= 16384) return t;
        }
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
            return "";
        }
        usleep(1000);
    }
    return "";
}

// Where a font's postamble starts, from the converter's report.
long postamble_of(const bytes& gf) {
    temp_dir d;
    d.write("f.gf", gf);
    std::string out = run(d.path(), {"f.gf", "nul"}).out;
    std::size_t at = out.find("Postamble starts at byte ");
    return at == std::string::npos ? -1L : std::stol(out.substr(at + 25));
}

// Two fonts in one file, the pointer to post behind the second's post_post
// set to where its post now stands, as a program writing both into one
// file would set it.
bytes concatenated(const bytes& first, bytes second) {
    std::size_t id = second.size() - 1;
    while (second[id] == 223) --id;
    auto pointer = static_cast<uint32_t>(first.size() + static_cast<std::size_t>(postamble_of(second)));
    for (std::size_t i = 0; i < 4; ++i) second[id - 4 + i] = static_cast<uint8_t>(pointer >> (24 - 8 * i));
    bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// A font of `count` characters, each a bar of 100 rows (400 PXL bytes):
// long enough to be caught halfway, with a console report (a progress mark
// and a duplicate's warning each) far larger than a pipe holds.
bytes many_characters(int count) {
    gf_builder gf;
    gf.pre("many");
    std::vector<std::string> bar(100, "#");
    for (int i = 0; i < count; ++i) gf.glyph(65, 0, 99, bar);
    gf.tfm(65, 1 << 20).postamble();
    return gf.bytes;
}

// A directory with the previous font out.pxl, converted from cmr10.118gf.
class previous_font : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("good.gf", font("cmr10.118gf"));
        ASSERT_EQ(run(dir.path(), {"good.gf", "out"}).status, 0);
        before = take(dir.file("out.pxl"));
        ASSERT_TRUE(sound_pxl(before.content));
    }
    void expect_kept(const std::string& what) {
        EXPECT_TRUE(take(dir.file("out.pxl")) == before) << what << ": out.pxl changed";
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{}) << what;
    }
    temp_dir dir;
    snapshot before;
};

// A font of 128 characters of 200 rows of 290 columns: 1,024,000 raster
// bytes, more than the temporary's buffer holds, so that a write fails
// while the characters are converted.
bytes large_font() {
    gf_builder gf;
    gf.pre("large");
    std::vector<std::string> block(200, std::string(290, '#'));
    for (int c = 0; c < 128; ++c) gf.glyph(c, -40, 140, block);
    return gf.postamble().bytes;
}

// A write of the temporary that fails in the middle of a large font: the
// run ends there, after fewer progress marks, with the message and the
// system's reason, and the previous font stays.
TEST_F(previous_font, KeptWhenAWriteFailsInTheMiddleOfALargeFont) {
    dir.write("large.gf", large_font());
    program_options limited;
    limited.file_size_limit = 256 * 1024;
    program_result killed = run(dir.path(), {"large.gf", "out"}, limited);
    EXPECT_EQ(killed.signal, SIGXFSZ) << "status " << killed.status << ": " << killed.out;
    expect_kept("SIGXFSZ");

    limited.ignored_signals = {SIGXFSZ};
    program_result failed = run(dir.path(), {"large.gf", "out"}, limited);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("[0]"), std::string::npos) << failed.out;
    EXPECT_EQ(failed.out.find("[127]"), std::string::npos) << "the failure must show before the last character";
    EXPECT_EQ(failed.out.find("Font had"), std::string::npos) << failed.out;
    EXPECT_TRUE(ends_with(failed.out, "quillmark: out.pxl: File too large\n Cannot write output file out.pxl!"))
        << failed.out;
    expect_kept("EFBIG");

    small_disk fs(dir.file("disk"), "512k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    std::filesystem::copy_file(dir.file("out.pxl"), dir.file("disk/out.pxl"));
    snapshot old = take(dir.file("disk/out.pxl"));
    program_result full = run(dir.path(), {"large.gf", "disk/out"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out.find("[127]"), std::string::npos) << "the failure must show before the last character";
    EXPECT_TRUE(ends_with(full.out,
                          "quillmark: disk/out.pxl: No space left on device\n Cannot write output file disk/out.pxl!"))
        << full.out;
    EXPECT_TRUE(take(dir.file("disk/out.pxl")) == old);
    EXPECT_EQ(entries(dir.file("disk")), std::set<std::string>{"out.pxl"});
}

TEST_F(previous_font, KeptWithItsInodeAfterEveryKindOfFatalError) {
    bytes first_byte_bad = font("cmr10.300gf");
    first_byte_bad[0] = 0;
    bytes pk_like = {247, 89, 3, 'p', 'k', '!', 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0, 0, 245, 246, 246, 246};
    bytes tfm_like = {0, 200, 0, 18, 0, 0, 0, 127, 0, 100, 0, 16, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes truncated = font("cmr10.300gf");
    truncated.resize(truncated.size() / 2);
    bytes two_fonts = concatenated(font("cmr10.118gf"), font("cmsy10.180gf"));
    struct fatal_case {
        const char* what;
        bytes gf;
        const char* message_tail;
    };
    const fatal_case cases[] = {
        {"bad first byte", first_byte_bad, " Bad GF file: First byte isn't start of preamble!!"},
        {"a PK file", pk_like,
         " Bad GF file: ID byte is 245!quillmark: in.gf: this is a PK font; pktogf makes a GF file of it\n"},
        {"a TFM file", tfm_like, " Bad GF file: ID byte is 0!"},
        {"truncated GF file", truncated,
         "!quillmark: in.gf: this GF file ends before its postamble: it is cut short\n"},
        // and then, on standard error, the line that names the option
        {"raster limit", font("cmr10.1600gf"),
         " Pixels beyond top limitquillmark: in.gf: character 65 lies beyond the raster; --large-characters converts "
         "such a font\n"},
        {"two fonts concatenated", two_fonts, ", but the postamble is at byte 14195!"},
    };
    for (const fatal_case& c : cases) {
        dir.write("in.gf", c.gf);
        program_result e = run(dir.path(), {"in.gf", "out.pxl"});
        EXPECT_EQ(e.status, 1) << c.what;
        EXPECT_TRUE(ends_with(e.out, c.message_tail)) << c.what << ": " << e.out;
        EXPECT_EQ(e.out.find("Font had"), std::string::npos) << c.what;
        expect_kept(c.what);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"good.gf", "in.gf", "out.pxl"})) << c.what;
    }
}

// Sends each signal halfway through a run: the run ends by it, and the
// temporary is gone first.
void expect_each_signal_ends_the_run_cleanly(const std::vector<int>& signals, const temp_dir& dir,
                                             const std::function<void(const std::string&)>& expect_kept) {
    for (int sig : signals) {
        std::string name = sigabbrev_np(sig) ? sigabbrev_np(sig) : std::to_string(sig);
        started_program s = start_program(command(converter(), {"big.gf", "out"}), dir.path());
        std::string temp = halfway(s, dir.path());
        EXPECT_NE(temp, "") << name << ": the run ended before it was halfway";
        kill(s.pid, sig);
        program_result e = finish_program(s);
        EXPECT_EQ(e.signal, sig) << name << ": status " << e.status;
        expect_kept(name);
    }
}

// Every signal whose default action ends the process, as a user, a shell
// or the system sends it.
TEST_F(previous_font, KeptWhenAnEndingSignalArrivesHalfway) {
    dir.write("big.gf", many_characters(20000));
    expect_each_signal_ends_the_run_cleanly({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                             SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX,
                                             // the two the C library keeps for itself
                                             32, 33},
                                            dir, [&](const std::string& what) { expect_kept(what); });
}

// The signals of a crash: those a program raises itself, and those of a
// fault.
TEST_F(previous_font, KeptWhenTheRunCrashes) {
    dir.write("big.gf", many_characters(20000));
    expect_each_signal_ends_the_run_cleanly({SIGABRT, SIGILL, SIGSYS, SIGTRAP}, dir,
                                            [&](const std::string& what) { expect_kept(what); });
}

TEST_F(previous_font, KeptWhenTheRunFaults) {
    if (QUILLMARK_SANITIZED) GTEST_SKIP() << "the sanitizers take SIGSEGV, SIGBUS and SIGFPE over to report them";
    dir.write("big.gf", many_characters(20000));
    expect_each_signal_ends_the_run_cleanly({SIGSEGV, SIGBUS, SIGFPE}, dir,
                                            [&](const std::string& what) { expect_kept(what); });
}

TEST_F(previous_font, KeptWhenTheReaderOfTheReportGoesAway) {
    dir.write("big.gf", many_characters(20000));
    program_options gone;
    gone.report_unread = true;  // as `quillmark big.gf out | head -c 0`
    program_result e = run_program(command(converter(), {"big.gf", "out"}), dir.path(), gone);
    EXPECT_EQ(e.signal, SIGPIPE) << "status " << e.status;
    expect_kept("SIGPIPE");
}

TEST(safe_files, TheTemporaryIsPrivateUntilTheFontIsWhole) {
    temp_dir dir;
    dir.write("big.gf", many_characters(20000));
    dir.write("out.pxl", {1, 2, 3});
    chmod(dir.file("out.pxl").c_str(), 0666);
    program_options open_umask;
    open_umask.umask = 0;
    started_program s = start_program(command(converter(), {"big.gf", "out"}), dir.path(), open_umask);
    std::string temp = halfway(s, dir.path());
    ASSERT_NE(temp, "") << "the run ended before it was halfway";
    // Observed from here, another process, while the run writes it.
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    if (geteuid() == 0) {
        chmod(dir.path().c_str(), 0755);
        EXPECT_FALSE(user_can_reach(65534, temp, R_OK)) << "another user can read the temporary";
        EXPECT_FALSE(user_can_reach(65534, temp, W_OK)) << "another user can write the temporary";
    }
    program_result e = finish_program(s);
    EXPECT_EQ(e.status, 0);
    snapshot done = take(dir.file("out.pxl"));
    EXPECT_EQ(done.mode & 07777, 0666u) << "the replaced file's mode, given at the end";
    EXPECT_EQ(done.content, converted(many_characters(20000)));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

TEST(safe_files, OutputThroughALinkReplacesItsTargetAndTheLinkStays) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/real.pxl", {1, 2, 3});
    ASSERT_EQ(symlink("sub/real.pxl", dir.file("out.pxl").c_str()), 0);
    ASSERT_EQ(symlink("sub/fresh.pxl", dir.file("dangling.pxl").c_str()), 0);
    // A target whose path is close to the longest the system takes, too
    // close for the temporary's path beside it.
    deep_dir sub(dir.file("sub"));
    const std::string deep = deep_dir::chain(4080 - 4);
    ASSERT_TRUE(sub.make_dirs(deep + "/far.pxl"));
    ASSERT_EQ(symlink(("sub/" + deep + "/far.pxl").c_str(), dir.file("long.pxl").c_str()), 0);
    for (const char* out : {"out", "dangling", "long"}) {
        program_result e = run(dir.path(), {"a.gf", out});
        EXPECT_EQ(e.status, 0) << out << ": " << e.out;
    }
    bytes expected = converted(font("cmr10.118gf"));
    for (const char* link : {"out.pxl", "dangling.pxl", "long.pxl"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << link;
    }
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("out.pxl")), "sub/real.pxl");
    EXPECT_EQ(dir.read("sub/real.pxl"), expected);
    EXPECT_EQ(dir.read("sub/fresh.pxl"), expected);
    EXPECT_EQ(sub.read(deep + "/far.pxl"), expected);
    EXPECT_EQ(sub.files(), (std::set<std::string>{"fresh.pxl", "real.pxl", deep + "/far.pxl"}));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

TEST(safe_files, TargetsThatCannotBeWrittenAreRefusedAndKept) {
    temp_dir dir;
    chmod(dir.path().c_str(), 0777);  // for the run as the second user
    dir.write("a.gf", font("cmr10.118gf"));
    chmod(dir.file("a.gf").c_str(), 0644);
    dir.write("ro.pxl", {7, 7, 7});
    chmod(dir.file("ro.pxl").c_str(), 0444);
    std::filesystem::create_directory(dir.file("d.pxl"));
    // Root may write the read-only file: the second user may not.
    second_user other = as_second_user(dir);
    program_options as;
    if (other.why_not.empty()) as.user = other.uid;
    for (std::string out : {"ro", "d"}) {
        if (out == "ro" && !other.why_not.empty() && geteuid() == 0) continue;
        snapshot old = take(dir.file(out + ".pxl"));
        program_result e = run(dir.path(), {"a.gf", out}, as, other.exe);
        EXPECT_EQ(e.status, 1) << out;
        const std::string reason = out == "ro" ? "Permission denied" : "Is a directory";
        EXPECT_EQ(e.out, "Cannot create output file " + out + ".pxl\n\nquillmark: " + out + ".pxl: " + reason +
                             "\nInput file [.gf] = \nNo answer: standard input has ended\n")
            << out;
        EXPECT_TRUE(take(dir.file(out + ".pxl")) == old) << out;
    }
    std::set<std::string> expected{"a.gf", "d.pxl", "ro.pxl"};
    if (!other.exe.empty()) expected.insert(std::filesystem::path(other.exe).filename().string());
    EXPECT_EQ(entries(dir.path()), expected);
    if (!other.why_not.empty() && geteuid() == 0) GTEST_SKIP() << "ro.pxl not tried: " << other.why_not;
}

// The report and the font never share a file: an output that is where the
// report goes is refused as a GF file is, and keeps its bytes.
TEST(safe_files, AnOutputThatIsTheStandardOutputOrErrorIsRefused) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    const bytes old = {'o', 'l', 'd', '\n'};
    const std::string refused =
        "Output file t.pxl is the standard output or error\n\nInput file [.gf] = \nNo answer: standard input has "
        "ended\n";
    struct report_case {
        const char* what;
        bool to_error;  // standard error, else standard output
        bool append;
    };
    for (const report_case& c : {report_case{"> t.pxl", false, false}, report_case{">> t.pxl", false, true},
                                 report_case{"2>> t.pxl", true, true}}) {
        dir.write("t.pxl", old);
        program_options o;
        if (c.to_error) {
            o.error_output = dir.file("t.pxl");
        } else {
            o.output = dir.file("t.pxl");
            o.append_output = c.append;
        }
        program_result e = run_program(command(converter(), {"a.gf", "t"}), dir.path(), o);
        EXPECT_EQ(e.status, 1) << c.what;
        bytes expected = c.append ? old : bytes{};
        if (!c.to_error) expected.insert(expected.end(), refused.begin(), refused.end());
        EXPECT_EQ(dir.read("t.pxl"), expected) << c.what;
        if (c.to_error) {
            EXPECT_EQ(e.out, refused) << c.what;
        }
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.gf", "t.pxl"})) << c.what;
    }

    // /dev/stdout on a pipe, named through a link; the null device stays
    // allowed when it is the standard output too.
    ASSERT_EQ(symlink("/dev/stdout", dir.file("so.pxl").c_str()), 0);
    program_result piped = run(dir.path(), {"a.gf", "so"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out.rfind("Output file so.pxl is the standard output or error\n\n", 0), 0u) << piped.out;
    // /dev/stdout onto a file, by a name without extension: it names the
    // open file and is refused, rather than completed to a new name beside
    // the link (in /dev, for /dev/stdout itself).
    ASSERT_EQ(symlink("/dev/stdout", dir.file("stdout").c_str()), 0);
    dir.write("t.pxl", old);
    program_options to_file;
    to_file.output = dir.file("t.pxl");
    program_result filed = run_program(command(converter(), {"a.gf", "stdout"}), dir.path(), to_file);
    EXPECT_EQ(filed.status, 1);
    bytes report = dir.read("t.pxl");
    EXPECT_EQ(
        std::string(report.begin(), report.end()).rfind("Output file stdout is the standard output or error\n\n", 0),
        0u);
    EXPECT_FALSE(dir.exists("stdout.pxl"));
    std::filesystem::remove(dir.file("stdout"));
    ASSERT_EQ(symlink("/dev/null", dir.file("null.pxl").c_str()), 0);
    program_options to_null;
    to_null.output = "/dev/null";
    EXPECT_EQ(run_program(command(converter(), {"a.gf", "null"}), dir.path(), to_null).status, 0);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.gf", "null.pxl", "so.pxl", "t.pxl"}));
}

// Targets that a rename would change or cannot replace are written in
// place, from a whole font in a temporary: same inode, owner and mode, and
// every other name of the file sees the new font.
class identity : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(dir.path().c_str(), 0777);
        dir.write("a.gf", font("cmr10.118gf"));
        chmod(dir.file("a.gf").c_str(), 0644);
        std::filesystem::create_directory(dir.file("tmp"));
        chmod(dir.file("tmp").c_str(), 0777);
        // A directory the user cannot write.
        std::filesystem::create_directory(dir.file("locked"));
        dir.write("locked/w.pxl", {2});
        chmod(dir.file("locked/w.pxl").c_str(), 0666);
        chmod(dir.file("locked").c_str(), 0555);
    }
    // Converts a.gf into `out` (as given), as `user` from `exe` when given.
    void expect_kept_identity(const std::string& what, const std::string& out, uid_t user = static_cast<uid_t>(-1),
                              const std::string& exe = "") {
        std::string target = dir.file(out + ".pxl");
        snapshot old = take(target);
        program_options o;
        o.environment = {{"TMPDIR", dir.file("tmp")}};
        o.user = user;
        program_result e = run(dir.path(), {"a.gf", out}, o, exe);
        EXPECT_EQ(e.status, 0) << what << ": " << e.out;
        snapshot now = take(target);
        EXPECT_EQ(now.content, expected) << what;
        EXPECT_EQ(now.inode, old.inode) << what;
        EXPECT_EQ(now.mode, old.mode) << what;
        EXPECT_EQ(now.owner, old.owner) << what;
        EXPECT_EQ(temporaries(std::filesystem::path(target).parent_path()), std::vector<std::string>{}) << what;
        EXPECT_EQ(temporaries(dir.file("tmp")), std::vector<std::string>{}) << what;
    }
    temp_dir dir;
    const bytes expected = converted(font("cmr10.118gf"));
};

TEST_F(identity, AHardLinkAndADirectoryTheUserCannotWrite) {
    dir.write("linked.pxl", {1});
    ASSERT_EQ(link(dir.file("linked.pxl").c_str(), dir.file("other-name.pxl").c_str()), 0);
    expect_kept_identity("a hard link", "linked");
    EXPECT_EQ(dir.read("other-name.pxl"), expected) << "the other name of the hard link";
    // Root may write any directory: the second user may not.
    if (geteuid() != 0) {
        expect_kept_identity("a directory the user cannot write", "locked/w");
    } else {
        second_user other = as_second_user(dir);
        if (!other.why_not.empty()) GTEST_SKIP() << "locked/w.pxl not tried: " << other.why_not;
        expect_kept_identity("a directory the user cannot write", "locked/w", other.uid, other.exe);
    }
}

TEST_F(identity, AnotherUsersFileAndAStickyDirectory) {
    second_user other = as_second_user(dir);
    if (!other.why_not.empty()) GTEST_SKIP() << other.why_not;
    // Another user's file, in a directory writable by all.
    dir.write("theirs.pxl", {3});
    chmod(dir.file("theirs.pxl").c_str(), 0666);
    // A sticky directory, where only the file's or the directory's owner
    // may rename over it.
    std::filesystem::create_directory(dir.file("sticky"));
    dir.write("sticky/s.pxl", {4});
    chmod(dir.file("sticky/s.pxl").c_str(), 0666);
    chmod(dir.file("sticky").c_str(), 01777);
    expect_kept_identity("another user's file", "theirs", other.uid, other.exe);
    expect_kept_identity("a sticky directory", "sticky/s", other.uid, other.exe);
}

// A signal that comes while the whole font is copied into a target that
// keeps its identity takes effect when the copy is over: the target never
// holds a part of a font, and the whole font never goes with the temporary.
TEST_F(identity, AnEndingSignalDuringTheCopyWaitsForItsEnd) {
    dir.write("big.gf", many_characters(20000));
    const bytes whole = converted(many_characters(20000));
    // SIGINT, and the two that the C library keeps for itself.
    for (int sig : {SIGINT, 32, 33}) {
        int caught = 0;
        for (int attempt = 0; attempt < 40 && caught < 2; ++attempt) {
            std::filesystem::remove(dir.file("other-name.pxl"));
            dir.write("linked.pxl", {1});
            ASSERT_EQ(link(dir.file("linked.pxl").c_str(), dir.file("other-name.pxl").c_str()), 0);
            program_options o;
            o.output = dir.file("report");
            started_program s = start_program(command(converter(), {"big.gf", "linked"}), dir.path(), o);
            // The copy begins by cutting the target; the signal goes as soon
            // as the target is seen changed.
            for (;;) {
                struct stat st;
                if (stat(dir.file("linked.pxl").c_str(), &st) == 0 && st.st_size != 1) {
                    kill(s.pid, sig);
                    if (static_cast<std::size_t>(st.st_size) < whole.size()) ++caught;
                    break;
                }
                siginfo_t info = {};
                if (waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid != 0) {
                    break;
                }
            }
            finish_program(s);
            bytes now = dir.read("linked.pxl");
            EXPECT_TRUE(now == bytes{1} || now == whole)
                << "signal " << sig << ", attempt " << attempt << ": " << now.size() << " bytes";
            EXPECT_EQ(dir.read("other-name.pxl"), now);
            EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
        }
        if (caught == 0) GTEST_SKIP() << "the copy was never seen halfway (signal " << sig << ")";
    }
}

// The same at fixed points of the copy, where the system's tracer can put a
// signal: as the target is cut, and with the write that fails.  After the
// failure the run says where the whole font is before anything ends it.
TEST_F(identity, ASignalAtTheCopysEdgesLosesNoFont) {
    const char* tracer = "/usr/bin/strace";
    if (access(tracer, X_OK) != 0) GTEST_SKIP() << tracer << " is not installed, to put a signal into the copy";
    if (run_program({tracer, "-o", "/dev/null", "true"}, dir.path()).status != 0) {
        GTEST_SKIP() << tracer << " cannot trace here (ptrace is not allowed)";
    }
    program_options together;
    together.err_to_out = true;
    together.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // the leak checker cannot run under a tracer
    auto traced = [&](const std::string& inject) {
        std::filesystem::remove(dir.file("other-name.pxl"));
        dir.write("linked.pxl", {1});
        EXPECT_EQ(link(dir.file("linked.pxl").c_str(), dir.file("other-name.pxl").c_str()), 0);
        return run_program({tracer, "-f", "-o", "/dev/null", "-e", "inject=" + inject, converter(), "a.gf", "linked"},
                           dir.path(), together);
    };
    program_result cut = traced("ftruncate:signal=INT:when=1");
    EXPECT_EQ(cut.signal, SIGINT) << "status " << cut.status << ": " << cut.out;
    EXPECT_EQ(dir.read("linked.pxl"), expected) << "the signal as the target is cut";
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});

    // The copy is made inside the kernel where it can be, else by writes.
    program_result failed = traced("copy_file_range,pwrite64:error=ENOSPC:signal=INT:when=1");
    EXPECT_EQ(failed.status, 1) << "signal " << failed.signal << ": " << failed.out;
    std::vector<std::string> kept = temporaries(dir.path());
    ASSERT_EQ(kept.size(), 1u) << failed.out;
    std::string kept_name = std::filesystem::path(kept[0]).filename().string();
    EXPECT_TRUE(ends_with(failed.out, " Cannot write output file linked.pxl! The whole font is in " + kept_name + "."))
        << failed.out;
    EXPECT_EQ(read_file(kept[0]), expected);
    std::filesystem::remove(kept[0]);
}

// A file mounted over its name cannot be renamed over: it is written in
// place, and the file mounted there has the font.
TEST(safe_files, ABindMountedFileIsWrittenInPlace) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    dir.write("source.pxl", {5});
    dir.write("mounted.pxl", {6});
    if (mount(dir.file("source.pxl").c_str(), dir.file("mounted.pxl").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount a file here (" << std::strerror(errno) << ")";
    }
    program_result e = run(dir.path(), {"a.gf", "mounted"});
    bytes through_mount = dir.read("mounted.pxl");
    umount2(dir.file("mounted.pxl").c_str(), MNT_DETACH);
    EXPECT_EQ(e.status, 0) << e.out;
    EXPECT_EQ(through_mount, converted(font("cmr10.118gf")));
    EXPECT_EQ(dir.read("source.pxl"), converted(font("cmr10.118gf")));
    EXPECT_EQ(dir.read("mounted.pxl"), bytes{6});
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// When the copy into the existing file fails, the whole font stays in the
// temporary, which the message names.
TEST(safe_files, AFailedCopyKeepsTheWholeFontInTheTemporaryItNames) {
    temp_dir dir;
    chmod(dir.path().c_str(), 0777);
    std::string disk = dir.file("disk");
    second_user other = as_second_user(dir);
    if (!other.why_not.empty()) GTEST_SKIP() << other.why_not;
    small_disk fs(disk, "16k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    dir.write("big.gf", font("cmr10.300gf"));  // 15,060 PXL bytes
    chmod(dir.file("big.gf").c_str(), 0644);
    std::filesystem::create_directory(dir.file("tmp"));
    chmod(dir.file("tmp").c_str(), 0777);
    // Room beside it for nothing: the temporary goes to $TMPDIR.
    std::filesystem::create_directory(disk + "/locked");
    std::ofstream(disk + "/locked/w.pxl") << "old";
    chmod((disk + "/locked/w.pxl").c_str(), 0666);
    chmod((disk + "/locked").c_str(), 0555);
    // Fill the disk up to a few pages.
    std::ofstream(disk + "/filler", std::ios::binary) << std::string(8192, 'x');

    program_options o;
    o.user = other.uid;
    o.environment = {{"TMPDIR", dir.file("tmp")}};
    program_result e = run(dir.path(), {"big.gf", "disk/locked/w"}, o, other.exe);
    EXPECT_EQ(e.status, 1);
    std::vector<std::string> kept = temporaries(dir.file("tmp"));
    ASSERT_EQ(kept.size(), 1u) << e.out;
    EXPECT_TRUE(ends_with(e.out, " Cannot write output file disk/locked/w.pxl! The whole font is in " + kept[0] + "."))
        << e.out;
    EXPECT_EQ(read_file(kept[0]), converted(font("cmr10.300gf")));
}

TEST(safe_files, ParallelRunsOntoOneNameEachLeaveOneWholeFont) {
    temp_dir dir;
    const char* fonts[] = {"cmr10.118gf", "cmr10.300gf", "cmsy10.180gf", "cmti10.240gf"};
    const char* names[] = {"cmr10.118gf", "cmr10.300gf", "cmr10.180gf", "cmr10.240gf"};
    std::vector<bytes> expected;
    for (int i = 0; i < 4; ++i) {
        dir.write(names[i], font(fonts[i]));
        expected.push_back(converted(font(fonts[i])));
    }
    program_options to_null;
    to_null.output = "/dev/null";
    // Replaced by renames, then, with another hard link, filled in place.
    for (bool linked : {false, true}) {
        if (linked) {
            ASSERT_EQ(link(dir.file("cmr10.pxl").c_str(), dir.file("other-name.pxl").c_str()), 0);
        }
        for (int round = 0; round < 30; ++round) {
            started_program runs[4];
            for (int i = 0; i < 4; ++i) runs[i] = start_program(command(converter(), {names[i]}), dir.path(), to_null);
            for (started_program& r : runs) EXPECT_EQ(finish_program(r).status, 0) << "round " << round;
            bytes left = dir.read("cmr10.pxl");
            EXPECT_TRUE(sound_pxl(left)) << "round " << round << (linked ? ", linked" : "");
            bool one_of_them = false;
            for (const bytes& b : expected) one_of_them = one_of_them || b == left;
            EXPECT_TRUE(one_of_them) << "round " << round << (linked ? ", linked" : "") << ": a mixture of the fonts";
            EXPECT_EQ(entries(dir.path()).size(), linked ? 6u : 5u) << "round " << round;
            if (linked) {
                EXPECT_EQ(dir.read("other-name.pxl"), left) << "round " << round;
            }
        }
    }
}

TEST(safe_files, TheInputOpenedIsTheOneReadWhenAnotherTakesItsName) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    dir.write("b.gf", font("cmsy10.180gf"));
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    program_options answers;
    answers.input = "/dev/fd/" + std::to_string(in[0]);  // the pipe, as the child holds it
    answers.err_to_out = true;
    started_program s = start_program(command(converter(), {}), dir.path(), answers);
    close(in[0]);
    ASSERT_EQ(write(in[1], "a\n", 2), 2);
    // The dialogue waits for the output's name with a.gf open.
    std::string seen;
    char c;
    while (seen.find("Output file [a.pxl] = ") == std::string::npos && read(s.out, &c, 1) == 1) seen += c;
    ASSERT_EQ(std::rename(dir.file("b.gf").c_str(), dir.file("a.gf").c_str()), 0);
    ASSERT_EQ(write(in[1], "\n", 1), 1);
    close(in[1]);
    program_result e = finish_program(s);
    EXPECT_EQ(e.status, 0) << seen << e.out;
    EXPECT_EQ(dir.read("a.pxl"), converted(font("cmr10.118gf")));
}

TEST(safe_files, TwoFontsConcatenatedAreRefusedAtThePostThatEndsTheFirst) {
    temp_dir dir;
    bytes first = font("cmr10.118gf");
    bytes second = font("cmsy10.180gf");
    long first_post = postamble_of(first);
    long second_post = postamble_of(second);
    ASSERT_GT(first_post, 0);
    dir.write("both.gf", concatenated(first, second));
    program_result e = run(dir.path(), {"both.gf"});
    EXPECT_EQ(e.status, 1);
    EXPECT_TRUE(ends_with(e.out, "] Bad GF file: post at byte " + std::to_string(first_post) +
                                     ", but the postamble is at byte " +
                                     std::to_string(static_cast<long>(first.size()) + second_post) + "!"))
        << e.out;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"both.gf"});
}

TEST(safe_files, ClosedStandardDescriptorsCannotBecomeTheFiles) {
    // Else the GF file would take descriptor 0 and the PXL file 1, and the
    // report would go into the font.
    temp_dir dir;
    dir.write("a.gf", many_characters(2000));  // a report larger than a stream buffer
    program_options closed;
    closed.close_input = true;
    closed.close_output = true;
    EXPECT_EQ(run(dir.path(), {"a.gf"}, closed).status, 0);
    EXPECT_EQ(dir.read("a.pxl"), converted(many_characters(2000)));
}

}  // namespace
