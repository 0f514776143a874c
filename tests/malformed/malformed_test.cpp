// Malformed GF files on the real executable: every truncation of two small
// METAFONT fonts, single-byte changes at every position of them, and the
// hand-made table of cases.cpp.
//
// Each input runs as `quillmark in.gf out` in a directory of its own, which
// also holds files whose names come close to the output's (out, OUT.PXL,
// in.pxl), with standard input at its end and a time bound.  Whatever the input, the run must
//   - end within the bound, by exit, with status 0 or 1 and nothing on
//     standard error (a sanitizer report lands there);
//   - with 0, have printed the closing count and left a complete PXL file:
//     4 x (dir_ptr + 517) bytes, 1001 first and last, dir_ptr before the
//     last word, no raster pointer past the directory;
//   - with 1, end its report with a fatal message and leave no PXL file;
//   - leave the GF file and the other files as they were, and nothing else
//     in the directory.
// The hand-made cases say in addition how the run must end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "temp_dir.h"

extern char** environ;

// Failure messages name a case, not its bytes.
void PrintTo(const gf_case& c, std::ostream* os) { *os << c.name; }

namespace fs = std::filesystem;

namespace {

constexpr auto time_limit = std::chrono::seconds(20);
const std::string banner = "This is Quillmark, Version 2.1 [1d]\n";
const std::string unrelated_text = "a file that is not the output: no run may touch it\n";
// Names a careless run could take for its output: the base name without the
// extension, the output in upper case, and the default output of in.gf.
const std::vector<std::string> unrelated_names = {"out", "OUT.PXL", "in.pxl"};

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string read_text(const std::string& path) {
    std::vector<uint8_t> b = read_bytes(path);
    return {b.begin(), b.end()};
}

struct run_result {
    bool timed_out = false;
    int status = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// Runs the converter in `work`, its standard streams in files of `logs`.
run_result run_converter(const std::string& work, const std::string& logs) {
    run_result r;
    std::string out_name = logs + "/stdout", err_name = logs + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    const char* argv[] = {QUILLMARK_EXE, "in.gf", "out", nullptr};
    pid_t pid;
    int e = posix_spawn(&pid, QUILLMARK_EXE, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) {
        r.err = "posix_spawn failed: " + std::to_string(e);
        return r;
    }
    auto deadline = std::chrono::steady_clock::now() + time_limit;
    auto pause = std::chrono::microseconds(100);
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = read_text(out_name);
    r.err += read_text(err_name);
    return r;
}

// The fatal messages of the converter, as they end a report.
const std::vector<std::regex>& fatal_endings() {
    static const std::vector<std::regex> endings = [] {
        std::vector<std::regex> v;
        for (const char* p : {
                 R"( Bad GF file: First byte isn't start of preamble!!$)",
                 R"( Bad GF file: the file ended prematurely!$)",
                 R"( Bad GF file: byte -?\d+ is not boc \(\d+\)!$)",
                 R"( Character number too large$)",
                 R"( Pixels beyond (left|right|bottom|top) limit$)",
                 R"( Bad GF file: char ended unexpectedly!$)",
                 R"( Bad GF file: all 223s!$)",
                 R"( Bad GF file: ID byte is \d+!$)",
                 R"( Bad GF file: post pointer -?\d+ at byte -?\d+!$)",
                 R"( Bad GF file: byte -?\d+ is not post!$)",
                 R"( Bad GF file: signature in byte \d+ should be 223!$)",
                 R"( This can't happen: alignment$)",
                 R"( Cannot write output file .*!$)",
                 R"( Output file .* outgrows its 32-bit word addresses!$)",
             }) {
            v.emplace_back(p);
        }
        return v;
    }();
    return endings;
}

std::string tail(const std::string& s, std::size_t n = 300) { return s.size() <= n ? s : s.substr(s.size() - n); }

int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

uint32_t word(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
}
int half(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<int16_t>(b[at] << 8 | b[at + 1]); }

void check_pxl(const gf_case& c, const std::vector<uint8_t>& pxl, std::vector<std::string>& problems) {
    if (pxl.size() < 4 * 518 || pxl.size() % 4 != 0) {
        problems.push_back("PXL file of " + std::to_string(pxl.size()) + " bytes");
        return;
    }
    uint32_t dir_ptr = word(pxl, pxl.size() - 8);
    if (word(pxl, 0) != 1001) problems.push_back("first PXL word is not 1001");
    if (word(pxl, pxl.size() - 4) != 1001) problems.push_back("last PXL word is not 1001");
    if (uint64_t{4} * (uint64_t{dir_ptr} + 517) != pxl.size()) {
        problems.push_back("PXL length " + std::to_string(pxl.size()) + " is not 4 x (dir_ptr + 517), dir_ptr " +
                           std::to_string(dir_ptr));
        return;
    }
    for (std::size_t code = 0; code < 128; ++code) {
        uint32_t raster_ptr = word(pxl, 4 * dir_ptr + 16 * code + 8);
        if (raster_ptr > dir_ptr) problems.push_back("raster_ptr of " + std::to_string(code) + " past the directory");
    }
    for (const expected_glyph& g : c.glyphs) {
        std::size_t entry = 4 * dir_ptr + 16 * static_cast<std::size_t>(g.code);
        int got[4] = {half(pxl, entry), half(pxl, entry + 2), half(pxl, entry + 4), half(pxl, entry + 6)};
        int want[4] = {g.width, g.height, g.x_offset, g.y_offset};
        if (!std::equal(got, got + 4, want)) {
            std::ostringstream m;
            m << "character " << g.code << ": width, height, x, y " << got[0] << " " << got[1] << " " << got[2] << " "
              << got[3] << ", expected " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
            problems.push_back(m.str());
        }
        std::size_t at = 4 * std::size_t{word(pxl, entry + 8)};
        if (at + 4 * g.words.size() > 4 * std::size_t{dir_ptr}) {
            problems.push_back("character " + std::to_string(g.code) + ": raster runs into the directory");
            continue;
        }
        for (std::size_t i = 0; i < g.words.size(); ++i) {
            if (word(pxl, at + 4 * i) != g.words[i]) {
                problems.push_back("character " + std::to_string(g.code) + ": raster word " + std::to_string(i) +
                                   " differs");
                break;
            }
        }
    }
}

// Runs one input and returns what is wrong with the run: empty when nothing.
std::string judge(const gf_case& c) {
    temp_dir t;
    std::string work = t.file("w");
    fs::create_directory(work);
    t.write("w/in.gf", c.bytes);
    std::vector<struct stat> before(unrelated_names.size());
    for (std::size_t i = 0; i < unrelated_names.size(); ++i) {
        std::string name = work + "/" + unrelated_names[i];
        std::ofstream(name) << unrelated_text;
        stat(name.c_str(), &before[i]);
    }

    run_result r = run_converter(work, t.path());
    std::vector<std::string> problems;
    if (r.timed_out) problems.push_back("did not end within the time bound");
    if (r.signal != 0) problems.push_back("ended by signal " + std::to_string(r.signal));
    if (!r.err.empty()) problems.push_back("standard error: " + r.err.substr(0, 2000));
    if (r.out.compare(0, banner.size(), banner) != 0) problems.push_back("the report does not begin with the banner");

    bool pxl_left = fs::exists(work + "/out.pxl");
    std::smatch m;
    if (r.status == 0) {
        static const std::regex closing(R"(Font had (\d+) character(s?) altogether$)");
        std::string end = tail(r.out);
        if (!std::regex_search(end, m, closing)) {
            problems.push_back("exit 0 without the closing count");
        } else if ((m[1] == "1") != m[2].str().empty()) {
            problems.push_back("closing count with the wrong plural");
        }
        if (!pxl_left) {
            problems.push_back("exit 0 without a PXL file");
        } else {
            check_pxl(c, read_bytes(work + "/out.pxl"), problems);
        }
    } else if (r.status == 1) {
        std::string end = tail(r.out);
        bool fatal = std::any_of(fatal_endings().begin(), fatal_endings().end(),
                                 [&](const std::regex& e) { return std::regex_search(end, e); });
        if (!fatal) problems.push_back("exit 1 without a fatal message at the end of the report");
        if (pxl_left) problems.push_back("exit 1 left the PXL file behind");
    } else if (r.signal == 0) {
        problems.push_back("exit status " + std::to_string(r.status));
    }

    switch (c.expect) {
        case gf_case::ending::completes:
            if (r.status != 0) problems.push_back("should complete");
            if (!c.message.empty() && count_of(r.out, c.message) != c.times) {
                problems.push_back("the report holds \"" + c.message + "\" " + std::to_string(count_of(r.out, c.message)) +
                                   " times, not " + std::to_string(c.times));
            }
            break;
        case gf_case::ending::fails: {
            if (r.status != 1) problems.push_back("should fail");
            std::string end = tail(r.out);
            bool ok = c.regex ? std::regex_search(end, std::regex(c.message + "$"))
                              : end.size() >= c.message.size() &&
                                    end.compare(end.size() - c.message.size(), c.message.size(), c.message) == 0;
            if (!ok) problems.push_back("should end with \"" + c.message + "\"");
            break;
        }
        case gf_case::ending::either:
            break;
    }

    if (read_bytes(work + "/in.gf") != c.bytes) problems.push_back("the GF file changed");
    for (std::size_t i = 0; i < unrelated_names.size(); ++i) {
        std::string name = work + "/" + unrelated_names[i];
        struct stat after {};
        if (stat(name.c_str(), &after) != 0 || read_text(name) != unrelated_text ||
            after.st_mtim.tv_sec != before[i].st_mtim.tv_sec || after.st_mtim.tv_nsec != before[i].st_mtim.tv_nsec) {
            problems.push_back(unrelated_names[i] + " was touched");
        }
    }
    std::set<std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(work)) entries.insert(e.path().filename());
    std::set<std::string> expected(unrelated_names.begin(), unrelated_names.end());
    expected.insert("in.gf");
    if (r.status == 0) expected.insert("out.pxl");
    if (entries != expected) problems.push_back("the directory holds other files");

    if (problems.empty()) return "";
    std::string all = c.name + ":";
    for (const std::string& p : problems) all += "\n    " + p;
    all += "\n    report ends: " + tail(r.out, 200);
    return all;
}

// Runs many inputs at once, a few processes at a time.
std::vector<std::string> judge_all(const std::vector<gf_case>& cases) {
    std::vector<std::string> failures;
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < n; ++i) {
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < cases.size();) {
                std::string f = judge(cases[k]);
                if (!f.empty()) {
                    std::lock_guard<std::mutex> g(lock);
                    failures.push_back(f);
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
    std::sort(failures.begin(), failures.end());
    return failures;
}

void expect_no_failures(const std::vector<std::string>& failures, std::size_t total) {
    std::string shown;
    for (std::size_t i = 0; i < failures.size() && i < 20; ++i) shown += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << total << " inputs went wrong; the first:\n"
                                  << shown;
}

std::vector<uint8_t> font(const std::string& path) {
    std::vector<uint8_t> b = read_bytes(path);
    if (b.empty()) ADD_FAILURE() << "cannot read " << path;
    return b;
}

// Every prefix of the font, from the empty file to the whole; only the whole
// file is known to be sound.
std::vector<gf_case> truncations(const std::vector<uint8_t>& whole) {
    std::vector<gf_case> cs;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        gf_case c;
        c.name = "first " + std::to_string(n) + " bytes";
        c.bytes.assign(whole.begin(), whole.begin() + static_cast<long>(n));
        if (n == whole.size()) c.expect = gf_case::ending::completes;
        cs.push_back(std::move(c));
    }
    return cs;
}

// Every byte set to 0 and to 255 and with its lowest and highest bit flipped.
std::vector<gf_case> byte_changes(const std::vector<uint8_t>& whole) {
    std::vector<gf_case> cs;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        uint8_t was = whole[at];
        std::set<uint8_t> values = {0x00, 0xff, static_cast<uint8_t>(was ^ 0x01), static_cast<uint8_t>(was ^ 0x80)};
        values.erase(was);
        for (uint8_t v : values) {
            gf_case c;
            c.name = "byte " + std::to_string(at) + " from " + std::to_string(was) + " to " + std::to_string(v);
            c.bytes = whole;
            c.bytes[at] = v;
            cs.push_back(std::move(c));
        }
    }
    return cs;
}

const std::string tiny_font = FUZZ_CORPUS_DIR "/font-tiny.100gf";
const std::string oddities_font = FONTS_DIR "/oddities.250gf";

TEST(Truncations, EveryLengthOfATwoCharacterFont) {
    std::vector<gf_case> cs = truncations(font(tiny_font));
    expect_no_failures(judge_all(cs), cs.size());
}

TEST(Truncations, EveryLengthOfTheOdditiesFont) {
    std::vector<gf_case> cs = truncations(font(oddities_font));
    expect_no_failures(judge_all(cs), cs.size());
}

TEST(ByteChanges, EveryPositionOfATwoCharacterFont) {
    std::vector<gf_case> cs = byte_changes(font(tiny_font));
    expect_no_failures(judge_all(cs), cs.size());
}

TEST(ByteChanges, EveryPositionOfTheOdditiesFont) {
    std::vector<gf_case> cs = byte_changes(font(oddities_font));
    expect_no_failures(judge_all(cs), cs.size());
}

class HandMade : public testing::TestWithParam<gf_case> {};

TEST_P(HandMade, EndsAsItShould) {
    std::string f = judge(GetParam());
    EXPECT_TRUE(f.empty()) << f;
}

INSTANTIATE_TEST_SUITE_P(Table, HandMade, testing::ValuesIn(hand_made_cases()),
                         [](const testing::TestParamInfo<gf_case>& p) { return p.param.name; });

}  // namespace
