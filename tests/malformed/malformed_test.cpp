// Malformed GF files on the real executable: every truncation of two small
// METAFONT fonts, single-byte changes at every position of them, and the
// hand-made table of cases.cpp.
//
// Each input runs as `quillmark in.gf out` in a directory of its own, which
// also holds files whose names come close to the output's (out, OUT.PXL,
// in.pxl), with standard input at its end and a time bound.  Whatever the input, the run must
//   - end within the bound, by exit, with status 0 or 1 and on standard
//     error nothing but, after a failure, one line beside the report,
//     "quillmark: in.gf: " and what the input is (a sanitizer report lands
//     there too, and is no such line); after a raster limit's message that
//     line names --large-characters;
//   - with 0, have printed the closing count and left a complete PXL file
//     (pxl_reader's frame check: 4 x (dir_ptr + 517) bytes, 1001 first and
//     last, dir_ptr before the last word, every raster before the
//     directory);
//   - with 1, end its report with a fatal message and leave no PXL file;
//   - leave the GF file and the other files as they were, and nothing else
//     in the directory.
// The hand-made cases say in addition how the run must end.
//
// Every input runs a second time as `quillmark --large-characters in.gf
// out`, which must keep the same promises, and give the same report,
// standard error, exit status and PXL file unless the first run stopped
// at a raster limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "pxl_reader.h"
#include "read_file.h"
#include "run_program.h"
#include "temp_dir.h"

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

std::string read_text(const std::string& path) {
    std::vector<uint8_t> b = read_file(path);
    return {b.begin(), b.end()};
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
                 R"( Character too large: a raster for its box of -?\d+ by -?\d+ pixels would hold more than \d+!$)",
                 R"( Character of -?\d+ by -?\d+ pixels: a PXL file holds at most 65535 by 65535!$)",
                 R"( Character offsets -?\d+ and -?\d+: a PXL file holds -32768 to 32767!$)",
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

void check_pxl(const gf_case& c, const pxl_reader& pxl, std::vector<std::string>& problems) {
    std::string frame = pxl.frame_problem();
    if (!frame.empty()) {
        problems.push_back(frame);
        return;
    }
    for (const expected_glyph& g : c.glyphs) {
        pxl_entry e = pxl.entry(g.code);
        int got[4] = {e.width, e.height, e.x_offset, e.y_offset};
        int want[4] = {g.width, g.height, g.x_offset, g.y_offset};
        if (!std::equal(got, got + 4, want)) {
            std::ostringstream m;
            m << "character " << g.code << ": width, height, x, y " << got[0] << " " << got[1] << " " << got[2] << " "
              << got[3] << ", expected " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
            problems.push_back(m.str());
        }
        if (int64_t{e.raster_ptr} + static_cast<int64_t>(g.words.size()) > pxl.dir_ptr()) {
            problems.push_back("character " + std::to_string(g.code) + ": raster runs into the directory");
            continue;
        }
        for (std::size_t i = 0; i < g.words.size(); ++i) {
            if (static_cast<uint32_t>(pxl.word(e.raster_ptr + static_cast<int64_t>(i))) != g.words[i]) {
                problems.push_back("character " + std::to_string(g.code) + ": raster word " + std::to_string(i) +
                                   " differs");
                break;
            }
        }
    }
}

// What a run left: its result and its PXL file, if any.
struct run_seen {
    program_result r;
    std::optional<std::vector<uint8_t>> pxl;
};

const std::regex limit_ending(R"( Pixels beyond (left|right|bottom|top) limit$)");
const std::regex large_hint(
    R"(^quillmark: in\.gf: character \d+ lies beyond the raster; --large-characters converts such a font\n$)");

// Runs one input, with --large-characters when `large`, and returns what is
// wrong with the run: empty when nothing.  `as_the_case_says`: whether the
// case's own expectation holds
std::string judge_run(const gf_case& c, bool large, bool as_the_case_says, run_seen& seen) {
    temp_dir t;
    const std::string& work = t.path();
    t.write("in.gf", c.bytes);
    std::vector<struct stat> before(unrelated_names.size());
    for (std::size_t i = 0; i < unrelated_names.size(); ++i) {
        std::string name = work + "/" + unrelated_names[i];
        std::ofstream(name) << unrelated_text;
        stat(name.c_str(), &before[i]);
    }

    program_options options;
    options.time_limit = time_limit;
    std::vector<std::string> args = {QUILLMARK_EXE, "in.gf", "out"};
    if (large) args.insert(args.begin() + 1, "--large-characters");
    program_result r = run_program(args, work, options);
    std::vector<std::string> problems;
    if (r.timed_out) problems.push_back("did not end within the time bound");
    if (r.signal != 0) problems.push_back("ended by signal " + std::to_string(r.signal));
    static const std::regex beside(R"(quillmark: in\.gf: [^\n]+\n)");
    if (!r.err.empty() && (r.status != 1 || !std::regex_match(r.err, beside))) {
        problems.push_back("standard error: " + r.err.substr(0, 2000));
    }
    bool at_limit = r.status == 1 && std::regex_search(tail(r.out), limit_ending);
    if (!large && at_limit && !std::regex_search(r.err, large_hint)) {
        problems.push_back("no line naming --large-characters after a raster limit: " + r.err.substr(0, 2000));
    }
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
            check_pxl(c, pxl_reader(read_file(work + "/out.pxl")), problems);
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

    switch (as_the_case_says ? c.expect : gf_case::ending::either) {
        case gf_case::ending::completes:
            if (r.status != 0) problems.push_back("should complete");
            if (!c.message.empty() && count_of(r.out, c.message) != c.times) {
                problems.push_back("the report holds \"" + c.message + "\" " +
                                   std::to_string(count_of(r.out, c.message)) + " times, not " +
                                   std::to_string(c.times));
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

    if (read_file(work + "/in.gf") != c.bytes) problems.push_back("the GF file changed");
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

    seen.r = r;
    if (pxl_left) seen.pxl = read_file(work + "/out.pxl");
    if (problems.empty()) return "";
    std::string all = c.name + (large ? " with --large-characters:" : ":");
    for (const std::string& p : problems) all += "\n    " + p;
    all += "\n    report ends: " + tail(r.out, 200);
    return all;
}

// Runs one input both ways.  The case's own expectation holds for the run
// with --large-characters only where the first run did not stop at a limit,
// and then everything the two runs leave is the same.
std::string judge(const gf_case& c) {
    run_seen plain, large;
    std::string f = judge_run(c, false, true, plain);
    bool at_limit = plain.r.status == 1 && std::regex_search(tail(plain.r.out), limit_ending);
    std::string g = judge_run(c, true, !at_limit, large);
    if (!f.empty() || !g.empty()) return f + (f.empty() || g.empty() ? "" : "\n") + g;
    if (!at_limit && (large.r.status != plain.r.status || large.r.out != plain.r.out || large.r.err != plain.r.err ||
                      large.pxl != plain.pxl)) {
        return c.name + ": --large-characters changed the run (status " + std::to_string(plain.r.status) + " -> " +
               std::to_string(large.r.status) + ")\n    report ends: " + tail(large.r.out, 200);
    }
    return "";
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
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << total << " inputs went wrong; the first:\n" << shown;
}

std::vector<uint8_t> font(const std::string& path) {
    std::vector<uint8_t> b = read_file(path);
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

const std::string tiny_font = MALFORMED_DIR "/tiny.100gf";
const std::string oddities_font = FONTS_DIR "/oddities.250gf";

TEST(truncations, EveryLengthOfATwoCharacterFont) {
    std::vector<gf_case> cs = truncations(font(tiny_font));
    expect_no_failures(judge_all(cs), cs.size());
}

TEST(truncations, EveryLengthOfTheOdditiesFont) {
    std::vector<gf_case> cs = truncations(font(oddities_font));
    expect_no_failures(judge_all(cs), cs.size());
}

TEST(byte_changes, EveryPositionOfATwoCharacterFont) {
    std::vector<gf_case> cs = byte_changes(font(tiny_font));
    expect_no_failures(judge_all(cs), cs.size());
}

TEST(byte_changes, EveryPositionOfTheOdditiesFont) {
    std::vector<gf_case> cs = byte_changes(font(oddities_font));
    expect_no_failures(judge_all(cs), cs.size());
}

class hand_made : public testing::TestWithParam<gf_case> {};

TEST_P(hand_made, EndsAsItShould) {
    std::string f = judge(GetParam());
    EXPECT_TRUE(f.empty()) << f;
}

INSTANTIATE_TEST_SUITE_P(table, hand_made, testing::ValuesIn(hand_made_cases()),
                         [](const testing::TestParamInfo<gf_case>& p) { return p.param.name; });

}  // namespace
