// End to end: the names the converter is given, on the command line and at
// the prompt, each run in a private directory on a real METAFONT font.
//
// A name is used exactly as given, at any length: the font must appear under
// the name expected and nowhere else.  At every name that a fault would
// reach (the name cut at 128 characters, the name without its extension, the
// 8.3 form, dir/.pxl) a decoy is placed first, a real font where the fault
// would read and a text where it would write, and it must stay
// byte-identical.  Names at and beyond the system's limits (a component of
// NAME_MAX and NAME_MAX + 1 characters, paths near and over PATH_MAX, built
// of nested directories) are made and checked through directory
// descriptors, since such a path is longer than one system call takes
// beside the test's own directory.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "deep_dir.h"
#include "read_file.h"
#include "run_program.h"
#include "temp_dir.h"

#ifndef QUILLMARK_EXE
#error "QUILLMARK_EXE must name the converter's executable"
#endif
#ifndef FONTS_DIR
#error "FONTS_DIR must name the folder of test fonts"
#endif

namespace {

using bytes = std::vector<uint8_t>;

// The font every case converts, and another one for the decoys that a fault
// would read instead.
const bytes& the_font() {
    static const bytes b = read_file(std::string(FONTS_DIR) + "/cmr10.118gf");
    return b;
}
const bytes& decoy_font() {
    static const bytes b = read_file(std::string(FONTS_DIR) + "/cmtt10.150gf");
    return b;
}
const bytes decoy_text = {'d', 'e', 'c', 'o', 'y', '\n'};

// What the converter makes of the_font() under a short name.
const bytes& converted_font() {
    static const bytes b = [] {
        temp_dir dir;
        dir.write("f.118gf", the_font());
        program_result r = run_program({QUILLMARK_EXE, "f.118gf"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        return dir.read("f.pxl");
    }();
    return b;
}

long name_max() {
    static const long n = [] {
        temp_dir dir;
        long limit = pathconf(dir.path().c_str(), _PC_NAME_MAX);
        return limit > 0 ? limit : long{NAME_MAX};
    }();
    return n;
}

// A relative name of exactly `length` characters that ends in `tail`, of
// components of at most 100 characters, so that only its whole length can
// be too long; its directories are named by `fill`.
std::string name_of_length(std::size_t length, const std::string& tail, char fill) {
    std::string name;
    while (length - name.size() > tail.size() + 100) name += std::string(99, fill) + "/";
    name += std::string(length - name.size() - tail.size(), fill);
    return name + tail;
}

std::string one_component(std::size_t length, const std::string& tail, char fill) {
    return std::string(length - tail.size(), fill) + tail;
}

// The name without its last extension, as the default output is derived.
std::string without_ext(const std::string& name) { return name.substr(0, name.rfind('.')); }

// The 8.3 form of a name's last component, its directory kept.
std::string short_form(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string last = name.substr(dir.size());
    std::size_t dot = last.find('.');
    std::string base = last.substr(0, std::min<std::size_t>(dot, 8));
    std::string ext = dot == std::string::npos ? "" : "." + last.substr(dot + 1, 3);
    return dir + base + ext;
}

struct name_case {
    std::string title;
    std::string input;                // where the font is placed ("" for none)
    std::vector<std::string> args;    // the command line; empty: the prompt
    std::string answers;              // standard input, for the prompt
    std::string written;              // where the PXL font must appear; "" for nowhere
    std::string refused;              // the name the too-long message shows, if any
    bool input_refused = false;       // the refused name is the input's
    std::vector<std::string> reads;   // decoy fonts a fault would convert
    std::vector<std::string> writes;  // decoy texts a fault would write over
};

void PrintTo(const name_case& c, std::ostream* os) { *os << c.title; }

long name_max();

// Whether a decoy can be made under `name`: within the system's limits, and
// not the name of a directory.
bool can_hold_a_decoy(const std::string& name) {
    if (name.empty() || name.back() == '/' || name.size() >= PATH_MAX) return false;
    std::size_t last = name.rfind('/') + 1;
    return name.size() - last <= static_cast<std::size_t>(name_max());
}

// The name that cutting `name` at `at` characters reaches, where it can hold
// a decoy.
void add_cut(std::vector<std::string>& decoys, const std::string& name, std::size_t at) {
    if (name.size() <= at || name.compare(at, 1, "/") == 0) return;
    decoys.push_back(name.substr(0, at));
}

// Each decoy once, a font where a fault would read it, and only where one
// can be made.
void settle(name_case& c) {
    auto keep = [](std::vector<std::string>& v, const std::set<std::string>& taken) {
        std::vector<std::string> kept;
        std::set<std::string> seen = taken;
        for (const std::string& d : v) {
            if (can_hold_a_decoy(d) && seen.insert(d).second) kept.push_back(d);
        }
        v = kept;
    };
    keep(c.reads, {c.input, c.written});
    std::set<std::string> taken(c.reads.begin(), c.reads.end());
    taken.insert(c.input);
    taken.insert(c.written);
    keep(c.writes, taken);
}

// An input named `in`, converted beside itself; from the command line, or
// typed at the prompt with the default output taken.
name_case input_case(const std::string& title, const std::string& in, bool prompt) {
    name_case c;
    c.title = title + (prompt ? ", at the prompt" : ", on the command line");
    c.input = in;
    if (prompt) {
        c.answers = in + "\n\n";
    } else {
        c.args = {in};
    }
    c.written = without_ext(in) + ".pxl";
    add_cut(c.reads, in, 128);
    add_cut(c.writes, c.written, 128);
    c.writes.push_back(without_ext(in));
    settle(c);
    return c;
}

// An output named `out`, written from the short input f.118gf.
name_case output_case(const std::string& title, const std::string& out, const std::string& written, bool prompt) {
    name_case c;
    c.title = title + (prompt ? ", at the prompt" : ", on the command line");
    c.input = "f.118gf";
    if (prompt) {
        c.answers = "f.118gf\n" + out + "\n";
    } else {
        c.args = {"f.118gf", out};
    }
    c.written = written;
    add_cut(c.writes, out, 128);
    add_cut(c.writes, written, 128);
    if (!written.empty() && written != out) c.writes.push_back(out);
    settle(c);
    return c;
}

// A name refused as too long: its message, a blank line, then the prompt
// again, which meets the end of the answers.  Neither the 8.3 form nor the
// name cut to what the system takes is tried.
name_case refused_input(const std::string& title, const std::string& in, bool prompt) {
    name_case c = input_case(title, in, prompt);
    if (prompt) c.answers = in + "\n";
    c.input = "";
    c.written = "";
    c.refused = in;
    c.input_refused = true;
    c.reads.push_back(short_form(in));
    add_cut(c.reads, in, in.size() - 1);
    settle(c);
    return c;
}

name_case refused_output(const std::string& title, const std::string& out, const std::string& shown, bool prompt) {
    name_case c = output_case(title, out, "", prompt);
    c.refused = shown;
    add_cut(c.writes, shown, 128);
    add_cut(c.writes, shown, shown.size() - 1);
    if (shown != out) c.writes.push_back(out);
    settle(c);
    return c;
}

std::vector<name_case> cases() {
    std::vector<name_case> all;
    for (bool prompt : {false, true}) {
        for (std::size_t length : {127u, 128u, 129u, 300u}) {
            const std::string n = std::to_string(length);
            all.push_back(input_case("input of " + n + " characters", name_of_length(length, ".118gf", 'i'), prompt));
            std::string out = name_of_length(length, ".pxl", 'o');
            all.push_back(output_case("output of " + n + " characters", out, out, prompt));
            std::string bare = name_of_length(length, "", 'b');
            all.push_back(output_case("output of " + n + " characters, completed", bare, bare + ".pxl", prompt));
        }
        const auto max = static_cast<std::size_t>(name_max());
        all.push_back(input_case("input component of NAME_MAX", one_component(max, ".118gf", 'c'), prompt));
        all.push_back(refused_input("input component of NAME_MAX + 1", one_component(max + 1, ".118gf", 'c'), prompt));
        std::string out = one_component(max, ".pxl", 'o');
        all.push_back(output_case("output component of NAME_MAX", out, out, prompt));
        out = one_component(max + 1, ".pxl", 'o');
        all.push_back(refused_output("output component of NAME_MAX + 1", out, out, prompt));
        out = one_component(max - 2, "", 'o');
        all.push_back(refused_output("output completed beyond NAME_MAX", out, out + ".pxl", prompt));

        // The input at the very limit, written to a short output name; the
        // output near it leaves room for the temporary beside it.
        name_case at_limit =
            input_case("input path of PATH_MAX - 1", name_of_length(PATH_MAX - 1, ".118gf", 'p'), prompt);
        if (prompt) {
            at_limit.answers = at_limit.input + "\nshort.pxl\n";
        } else {
            at_limit.args.push_back("short.pxl");
        }
        at_limit.written = "short.pxl";
        settle(at_limit);
        all.push_back(at_limit);
        all.push_back(refused_input("input path of PATH_MAX", name_of_length(PATH_MAX, ".118gf", 'p'), prompt));
        out = name_of_length(PATH_MAX - 40, ".pxl", 'q');
        all.push_back(output_case("output path near PATH_MAX", out, out, prompt));
        out = name_of_length(PATH_MAX + 10, ".pxl", 'q');
        all.push_back(refused_output("output path over PATH_MAX", out, out, prompt));
    }
    return all;
}

std::string console_for(const name_case& c) {
    const std::string ended = "\nNo answer: standard input has ended\n";
    const std::string message = "File name longer than the system allows: " + c.refused + "\n\n";
    if (!c.args.empty()) return message + "Input file [.gf] = " + ended;
    const std::string input = "Input file [.gf] = ";
    if (c.input_refused) return input + message + input + ended;
    const std::string output = "Output file [f.pxl] = ";
    return input + output + message + output + ended;
}

class names : public ::testing::TestWithParam<name_case> {};

TEST_P(names, AreUsedAsGivenAndOnlyTheNamedFileChanges) {
    const name_case& c = GetParam();
    deep_dir dir;
    if (!c.input.empty()) dir.write(c.input, the_font());
    for (const std::string& d : c.reads) dir.write(d, decoy_font());
    for (const std::string& d : c.writes) {
        dir.write(d, decoy_text);
    }
    if (!c.refused.empty()) dir.make_dirs(c.refused);
    if (!c.written.empty()) dir.make_dirs(c.written);
    std::set<std::string> before = dir.files();
    dir.write("answers", bytes(c.answers.begin(), c.answers.end()));

    std::vector<std::string> args = {QUILLMARK_EXE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_options options;
    options.input = dir.path() + "/answers";
    program_result r = run_program(args, dir.path(), options);

    EXPECT_EQ(r.err, "");
    std::set<std::string> expected = before;
    expected.insert("answers");
    if (c.written.empty()) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, console_for(c));
    } else {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(dir.read(c.written), converted_font()) << "the font under " << c.written.size() << " characters";
        expected.insert(c.written);
    }
    for (const std::string& d : c.reads) EXPECT_EQ(dir.read(d), decoy_font()) << d;
    for (const std::string& d : c.writes) {
        EXPECT_EQ(dir.read(d), decoy_text) << d;
    }
    EXPECT_EQ(dir.files(), expected);
}

INSTANTIATE_TEST_SUITE_P(file_names, names, ::testing::ValuesIn(cases()), [](const auto& test) {
    std::string name;
    for (char ch : test.param.title) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// An input that opens but whose first block cannot be read is a read error,
// not a file that cannot be opened: the fatal message, exit status 1, before
// any 8.3 name, prompt or output, on the command line and at the prompt.
void expect_read_error(const temp_dir& dir, const std::string& name) {
    // The 8.3 form, where a fault would fall back to.
    const std::string fallback = short_form(name);
    dir.write(fallback, the_font());
    const std::string message = " Cannot read input file " + name + "!";
    program_result r = run_program({QUILLMARK_EXE, name, "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    program_options at_prompt;
    at_prompt.input = dir.file("answers");
    std::string answer = name + "\nout\n";
    dir.write("answers", bytes(answer.begin(), answer.end()));
    r = run_program({QUILLMARK_EXE}, dir.path(), at_prompt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Input file [.gf] = " + message);
    EXPECT_EQ(dir.read(fallback), the_font());
    EXPECT_FALSE(dir.exists("out.pxl"));
}

// A directory opens for reading, and its read fails (EISDIR).
TEST(input_read_error, ADirectoryNamedAsTheInput) {
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.file("directory-of-fonts.gf").c_str(), 0700), 0);
    expect_read_error(dir, "directory-of-fonts.gf");
}

// The program's own memory at address 0, which is never mapped (EIO).
TEST(input_read_error, TheProgramsOwnMemory) {
    if (access("/proc/self/mem", R_OK) != 0)
        GTEST_SKIP() << "/proc/self/mem cannot be read here: " << std::strerror(errno);
    temp_dir dir;
    ASSERT_EQ(symlink("/proc/self/mem", dir.file("memory-of-the-run.gf").c_str()), 0);
    expect_read_error(dir, "memory-of-the-run.gf");
}

// Outputs that are not plain names: a directory (a trailing slash), a name
// beside a directory, devices named directly and through links, a FIFO, a
// regular file without extension.  Each from the command line and at the
// prompt, with decoys where a fault would write.
struct output_kind {
    std::string title;
    std::string out;                  // the output as given
    std::string written;              // the regular file that must get the font; "" for none
    std::vector<std::string> writes;  // decoy texts a fault would write over
    std::vector<std::string> dirs;    // made before the run
    int status = 0;
    std::string says;  // in the console report
};

TEST(output_names, DirectoriesDevicesAndFifosAreWhatTheNameSays) {
    const std::string done = "Font had 128 characters altogether";
    const std::vector<output_kind> kinds = {
        {"directory", "dpi300/", "dpi300/f.pxl", {"dpi300/.pxl", "dpi300.pxl"}, {"dpi300"}, 0, done},
        {"beside a directory", "dpi300", "dpi300.pxl", {"dpi300/.pxl", "dpi300/f.pxl"}, {"dpi300"}, 0, done},
        {"directory not there", "nodir/", "", {"nodir.pxl"}, {}, 1, "nodir/f.pxl\n\n"},
        {"link to the null device", "sink", "", {"sink.pxl"}, {}, 0, done},
        {"link to the full device", "full", "", {"full.pxl"}, {}, 1, " Cannot write output file full!"},
        {"the null device", "/dev/null", "", {}, {}, 0, done},
        {"regular file without extension", "plain", "plain.pxl", {"plain"}, {}, 0, done},
    };
    for (bool prompt : {false, true}) {
        for (const output_kind& k : kinds) {
            SCOPED_TRACE(k.title + (prompt ? ", at the prompt" : ", on the command line"));
            temp_dir dir;
            dir.write("f.118gf", the_font());
            for (const std::string& d : k.dirs) ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0);
            for (const std::string& d : k.writes) dir.write(d, decoy_text);
            ASSERT_EQ(symlink("/dev/null", dir.file("sink").c_str()), 0);
            ASSERT_EQ(symlink("/dev/full", dir.file("full").c_str()), 0);
            std::set<std::string> dev_before;
            for (const auto& e : std::filesystem::directory_iterator("/dev")) dev_before.insert(e.path().filename());

            std::vector<std::string> args = {QUILLMARK_EXE};
            program_options options;
            if (prompt) {
                std::string answers = "f.118gf\n" + k.out + "\n";
                dir.write("answers", bytes(answers.begin(), answers.end()));
                options.input = dir.file("answers");
            } else {
                args.insert(args.end(), {"f.118gf", k.out});
            }
            program_result r = run_program(args, dir.path(), options);

            EXPECT_EQ(r.status, k.status) << r.out;
            EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
            if (!k.written.empty()) {
                EXPECT_EQ(dir.read(k.written), converted_font());
            }
            for (const std::string& d : k.writes) EXPECT_EQ(dir.read(d), decoy_text) << d;
            EXPECT_EQ(std::filesystem::read_symlink(dir.file("sink")), "/dev/null");
            EXPECT_EQ(std::filesystem::read_symlink(dir.file("full")), "/dev/full");
            std::set<std::string> expected = {"f.118gf", "sink", "full"};
            if (prompt) expected.insert("answers");
            expected.insert(k.writes.begin(), k.writes.end());
            expected.insert(k.dirs.begin(), k.dirs.end());
            if (!k.written.empty()) expected.insert(k.written);
            std::set<std::string> found;
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
                if (!e.is_directory()) found.insert(e.path().lexically_relative(dir.path()).string());
            }
            for (const std::string& d : k.dirs) found.insert(d);
            EXPECT_EQ(found, expected);
            // What a fault would leave beside the device: its name with the
            // extension, or a temporary.  Removed here, and reported.
            for (const auto& e : std::filesystem::directory_iterator("/dev")) {
                const std::string n = e.path().filename();
                if (dev_before.count(n) == 0 && (n.rfind("null", 0) == 0 || n.rfind(".quillmark-", 0) == 0)) {
                    ADD_FAILURE() << "/dev/" << n << " appeared";
                    std::filesystem::remove(e.path());
                }
            }
        }
    }
}

// A FIFO without an extension is written as named; the test holds it open
// for reading, and the font fits the FIFO's buffer.
TEST(output_names, AFifoWithoutExtensionIsWrittenAsNamed) {
    for (bool prompt : {false, true}) {
        SCOPED_TRACE(prompt ? "at the prompt" : "on the command line");
        temp_dir dir;
        dir.write("f.118gf", the_font());
        dir.write("pipe.pxl", decoy_text);
        ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
        int fd = open(dir.file("pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_GE(fcntl(fd, F_SETPIPE_SZ, 1 << 20), static_cast<int>(converted_font().size()));
        std::vector<std::string> args = {QUILLMARK_EXE};
        program_options options;
        if (prompt) {
            dir.write("answers", bytes{'f', '.', '1', '1', '8', 'g', 'f', '\n', 'p', 'i', 'p', 'e', '\n'});
            options.input = dir.file("answers");
        } else {
            args.insert(args.end(), {"f.118gf", "pipe"});
        }
        program_result r = run_program(args, dir.path(), options);
        EXPECT_EQ(r.status, 0) << r.out;
        bytes through(converted_font().size() + 1);
        ssize_t n = read(fd, through.data(), through.size());
        close(fd);
        through.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(through, converted_font());
        EXPECT_EQ(dir.read("pipe.pxl"), decoy_text);
    }
}

}  // namespace
