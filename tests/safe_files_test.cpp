// What the converter does to the user's files, on the real executable and
// real fonts in a private temporary directory: a failed, interrupted or
// parallel run never costs a font and never leaves a part of one, the
// output lands exactly where it was named, and the input read is the file
// that was opened.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gf_builder.h"
#include "temp_dir.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes read_file(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bytes font(const std::string& name) { return read_file(std::string(FONTS_DIR) + "/" + name); }

// How a run is started.
struct how {
    std::string stdin_path = "/dev/null";  // empty: standard input closed
    bool close_stdout = false;
    mode_t umask_bits = 022;
    bool as_nobody = false;  // as root, run as uid/gid 65534 so that modes bind
    rlim_t file_size_limit = RLIM_INFINITY;
    bool ignore_sigxfsz = false;
};

// Starts the converter in `dir` with its standard output on `out_fd` (and
// its standard input on `in_fd` when that is 0 or more).
pid_t start(const std::string& dir, const std::vector<std::string>& args, const how& h, int out_fd, int in_fd = -1) {
    // QUILLMARK names another build of the converter to hold to these tests.
    const char* exe = std::getenv("QUILLMARK");
    std::vector<std::string> argv_s{exe ? exe : QUILLMARK_EXE};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (in_fd >= 0) {
        dup2(in_fd, 0);
    } else if (h.stdin_path.empty()) {
        close(0);
    } else {
        int fd = open(h.stdin_path.c_str(), O_RDONLY);
        dup2(fd, 0);
    }
    if (h.close_stdout) {
        close(1);
    } else {
        dup2(out_fd, 1);
    }
    for (int fd = 3; fd < 256; ++fd) close(fd);
    umask(h.umask_bits);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (h.file_size_limit != RLIM_INFINITY) {
        rlimit limit{h.file_size_limit, h.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (h.ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
    if (h.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
}

struct ended {
    int status = -1;  // the exit status, or -1 after a signal
    int signal = 0;
    std::string out;
};

ended wait_for(pid_t pid) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    ended e;
    if (WIFEXITED(st)) e.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) e.signal = WTERMSIG(st);
    return e;
}

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

ended run(const std::string& dir, const std::vector<std::string>& args, const how& h = {}) {
    int p[2];
    if (pipe(p) != 0) std::abort();
    pid_t pid = start(dir, args, h, p[1]);
    close(p[1]);
    std::string out = read_all(p[0]);
    close(p[0]);
    ended e = wait_for(pid);
    e.out = out;
    return e;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A file's bytes and identity, to show that it was not touched.
struct snapshot {
    bytes content;
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const snapshot&) const = default;
};

snapshot take(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return {read_file(path), st.st_ino, st.st_mode};
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The temporary files in `dir`: hidden, named by the converter.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : entries(dir)) {
        if (name.rfind(".quillmark-", 0) == 0) found.push_back(dir + "/" + name);
    }
    return found;
}

// A sound PXL file: 1001 first and last, the directory pointer before the
// last word, and exactly the length that pointer implies.
bool sound_pxl(const bytes& b) {
    auto word = [&](std::size_t at) {
        return static_cast<int32_t>(uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 |
                                    b[at + 3]);
    };
    if (b.size() < 4 * 518 || b.size() % 4 != 0) return false;
    int64_t dir_ptr = word(b.size() - 8);
    return word(0) == 1001 && word(b.size() - 4) == 1001 && dir_ptr >= 1 &&
           static_cast<int64_t>(b.size()) == 4 * (dir_ptr + 517);
}

// The PXL bytes of `gf` converted alone.
bytes converted(const bytes& gf) {
    temp_dir d;
    d.write("f.gf", gf);
    ended e = run(d.path(), {"f.gf", "f"});
    EXPECT_EQ(e.status, 0) << e.out;
    return d.read("f.pxl");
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
        {"a PK file", pk_like, " Bad GF file: ID byte is 245!"},
        {"a TFM file", tfm_like, " Bad GF file: ID byte is 0!"},
        {"truncated GF file", truncated, "!"},
        {"raster limit", font("cmr10.1600gf"), " Pixels beyond top limit"},
        {"two fonts concatenated", two_fonts, ", but the postamble is at byte 14195!"},
    };
    for (const fatal_case& c : cases) {
        dir.write("in.gf", c.gf);
        ended e = run(dir.path(), {"in.gf", "out.pxl"});
        EXPECT_EQ(e.status, 1) << c.what;
        EXPECT_TRUE(ends_with(e.out, c.message_tail)) << c.what << ": " << e.out;
        EXPECT_EQ(e.out.find("Font had"), std::string::npos) << c.what;
        expect_kept(c.what);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"good.gf", "in.gf", "out.pxl"})) << c.what;
    }
}

TEST_F(previous_font, KeptWhenTheFileSystemIsFull) {
    std::string disk = dir.file("disk");
    std::filesystem::create_directory(disk);
    // A file system of four pages: the previous font takes two, the new one
    // needs four.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    }
    struct unmount {
        std::string at;
        ~unmount() { umount(at.c_str()); }
    } unmount_later{disk};
    std::filesystem::copy_file(dir.file("out.pxl"), disk + "/out.pxl");
    snapshot kept = take(disk + "/out.pxl");
    dir.write("big.gf", font("cmr10.300gf"));
    ended e = run(dir.path(), {"big.gf", "disk/out"});
    EXPECT_EQ(e.status, 1);
    EXPECT_TRUE(ends_with(e.out, " Cannot write output file disk/out.pxl!")) << e.out;
    EXPECT_TRUE(take(disk + "/out.pxl") == kept);
    EXPECT_EQ(entries(disk), std::set<std::string>{"out.pxl"});
}

TEST_F(previous_font, KeptWhenTheFileSizeLimitIsReached) {
    dir.write("big.gf", font("cmr10.300gf"));  // 15,060 PXL bytes
    how limited;
    limited.file_size_limit = 8192;
    ended killed = run(dir.path(), {"big.gf", "out"}, limited);
    EXPECT_EQ(killed.signal, SIGXFSZ) << "status " << killed.status << ": " << killed.out;
    expect_kept("SIGXFSZ");

    limited.ignore_sigxfsz = true;  // the write then fails instead
    ended failed = run(dir.path(), {"big.gf", "out"}, limited);
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(ends_with(failed.out, " Cannot write output file out.pxl!")) << failed.out;
    expect_kept("EFBIG");
}

TEST_F(previous_font, KeptWhenTheRunIsInterruptedHalfway) {
    dir.write("big.gf", many_characters(20000));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // Nobody reads the report: the run stops halfway in a full pipe,
        // its temporary holding part of the new font, if it is not stopped
        // before.
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid_t pid = start(dir.path(), {"big.gf", "out"}, how{}, p[1]);
        close(p[1]);
        bool halfway = false;
        for (int tries = 0; tries < 20000 && !halfway; ++tries) {
            for (const std::string& t : temporaries(dir.path())) {
                struct stat st;
                if (stat(t.c_str(), &st) == 0 && st.st_size >= 16384) halfway = true;
            }
            if (!halfway) usleep(1000);
        }
        EXPECT_TRUE(halfway) << strsignal(sig);
        kill(pid, sig);
        ended e = wait_for(pid);
        close(p[0]);
        EXPECT_EQ(e.signal, sig) << "status " << e.status;
        expect_kept(strsignal(sig));
    }
}

TEST_F(previous_font, KeptWhenTheReaderOfTheReportGoesAway) {
    dir.write("big.gf", many_characters(20000));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);  // as `quillmark big.gf out | head -c 0`
    ended e = wait_for(start(dir.path(), {"big.gf", "out"}, how{}, p[1]));
    close(p[1]);
    EXPECT_EQ(e.signal, SIGPIPE) << "status " << e.status;
    expect_kept("SIGPIPE");
}

TEST(safe_files, NewOutputTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    how h;
    h.umask_bits = 027;
    ASSERT_EQ(run(dir.path(), {"a.gf", "new"}, h).status, 0);
    EXPECT_EQ(take(dir.file("new.pxl")).mode & 07777, 0640u);
    h.umask_bits = 0;
    ASSERT_EQ(run(dir.path(), {"a.gf", "open"}, h).status, 0);
    EXPECT_EQ(take(dir.file("open.pxl")).mode & 07777, 0666u);

    chmod(dir.file("new.pxl").c_str(), 0604);
    snapshot old = take(dir.file("new.pxl"));
    dir.write("b.gf", font("cmsy10.180gf"));
    ASSERT_EQ(run(dir.path(), {"b.gf", "new"}, h).status, 0);
    snapshot replaced = take(dir.file("new.pxl"));
    EXPECT_EQ(replaced.mode & 07777, 0604u);
    EXPECT_NE(replaced.inode, old.inode) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(replaced.content, converted(font("cmsy10.180gf")));
}

TEST(safe_files, OutputThroughALinkReplacesItsTargetAndTheLinkStays) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/real.pxl", {1, 2, 3});
    ASSERT_EQ(symlink("sub/real.pxl", dir.file("out.pxl").c_str()), 0);
    ASSERT_EQ(symlink("sub/fresh.pxl", dir.file("dangling.pxl").c_str()), 0);
    ASSERT_EQ(run(dir.path(), {"a.gf", "out"}).status, 0);
    ASSERT_EQ(run(dir.path(), {"a.gf", "dangling"}).status, 0);
    bytes expected = converted(font("cmr10.118gf"));
    for (const char* link : {"out.pxl", "dangling.pxl"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << link;
    }
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("out.pxl")), "sub/real.pxl");
    EXPECT_EQ(dir.read("sub/real.pxl"), expected);
    EXPECT_EQ(dir.read("sub/fresh.pxl"), expected);
    EXPECT_EQ(entries(dir.file("sub")), (std::set<std::string>{"fresh.pxl", "real.pxl"}));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

TEST(safe_files, TargetsThatCannotBeWrittenAreRefusedAndKept) {
    temp_dir dir;
    chmod(dir.path().c_str(), 0777);  // for the run as nobody
    dir.write("a.gf", font("cmr10.118gf"));
    chmod(dir.file("a.gf").c_str(), 0644);
    dir.write("ro.pxl", {7, 7, 7});
    chmod(dir.file("ro.pxl").c_str(), 0444);
    std::filesystem::create_directory(dir.file("d.pxl"));
    std::filesystem::create_directory(dir.file("locked"));
    dir.write("locked/w.pxl", {8, 8});
    chmod(dir.file("locked/w.pxl").c_str(), 0666);
    chmod(dir.file("locked").c_str(), 0555);  // no temporary can be made beside w.pxl
    how nobody;
    nobody.as_nobody = true;
    for (std::string out : {"ro", "d", "locked/w"}) {
        snapshot old = take(dir.file(out + ".pxl"));
        ended e = run(dir.path(), {"a.gf", out}, nobody);
        EXPECT_EQ(e.status, 1) << out;
        EXPECT_EQ(e.out, "Cannot create output file " + out +
                             ".pxl\n\nInput file [.gf] = \nNo answer: standard input has ended\n")
            << out;
        EXPECT_TRUE(take(dir.file(out + ".pxl")) == old) << out;
    }
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.gf", "d.pxl", "locked", "ro.pxl"}));
    EXPECT_EQ(entries(dir.file("locked")), std::set<std::string>{"w.pxl"});
}

TEST(safe_files, DeviceOutputsAreWrittenDirectlyAndNeverRemoved) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    // /dev/full through a link: a bare /dev/full would get .pxl added.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.pxl").c_str()), 0);
    ended e = run(dir.path(), {"a.gf", "full"});
    EXPECT_EQ(e.status, 1);
    EXPECT_TRUE(ends_with(e.out, " Cannot write output file full.pxl!")) << e.out;
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("full.pxl")), "/dev/full");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    ASSERT_EQ(mkfifo(dir.file("fifo.pxl").c_str(), 0644), 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = start(dir.path(), {"a.gf", "fifo"}, how{}, p[1]);
    close(p[1]);
    int fifo = open(dir.file("fifo.pxl").c_str(), O_RDONLY);
    ASSERT_GE(fifo, 0);
    std::string through = read_all(fifo);
    close(fifo);
    read_all(p[0]);
    close(p[0]);
    EXPECT_EQ(wait_for(pid).status, 0);
    bytes expected = converted(font("cmr10.118gf"));
    EXPECT_EQ(bytes(through.begin(), through.end()), expected);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.pxl")));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.gf", "fifo.pxl", "full.pxl"}));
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
    int null_out = open("/dev/null", O_WRONLY);
    for (int round = 0; round < 30; ++round) {
        pid_t pids[4];
        for (int i = 0; i < 4; ++i) pids[i] = start(dir.path(), {names[i]}, how{}, null_out);
        for (pid_t pid : pids) EXPECT_EQ(wait_for(pid).status, 0) << "round " << round;
        bytes left = dir.read("cmr10.pxl");
        EXPECT_TRUE(sound_pxl(left)) << "round " << round;
        bool one_of_them = false;
        for (const bytes& b : expected) one_of_them = one_of_them || b == left;
        EXPECT_TRUE(one_of_them) << "round " << round << ": a mixture of the fonts";
        EXPECT_EQ(entries(dir.path()).size(), 5u) << "round " << round;
    }
    close(null_out);
}

TEST(safe_files, TheInputOpenedIsTheOneReadWhenAnotherTakesItsName) {
    temp_dir dir;
    dir.write("a.gf", font("cmr10.118gf"));
    dir.write("b.gf", font("cmsy10.180gf"));
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = start(dir.path(), {}, how{}, out[1], in[0]);
    close(in[0]);
    close(out[1]);
    ASSERT_EQ(write(in[1], "a\n", 2), 2);
    // The dialogue waits for the output's name with a.gf open.
    std::string seen;
    char c;
    while (seen.find("Output file [a.pxl] = ") == std::string::npos && read(out[0], &c, 1) == 1) seen += c;
    ASSERT_EQ(std::rename(dir.file("b.gf").c_str(), dir.file("a.gf").c_str()), 0);
    ASSERT_EQ(write(in[1], "\n", 1), 1);
    close(in[1]);
    seen += read_all(out[0]);
    close(out[0]);
    EXPECT_EQ(wait_for(pid).status, 0) << seen;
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
    ended e = run(dir.path(), {"both.gf"});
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
    how closed;
    closed.stdin_path = "";
    closed.close_stdout = true;
    EXPECT_EQ(run(dir.path(), {"a.gf"}, closed).status, 0);
    EXPECT_EQ(dir.read("a.pxl"), converted(many_characters(2000)));
}

}  // namespace
