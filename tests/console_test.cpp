// What the real converter says beside its report and where the report
// ends:
//   - given a file that is no GF font (a PK, PXL, TFM, VF or DVI file, an
//     empty file, a GF file cut short), a failed run names it on standard
//     error, one line, with what to do; the report on standard output ends
//     with the fatal message as before, and a sound font or a file of no
//     known kind gets no such line;
//   - on a terminal the report ends with a newline, after the closing count
//     or a fatal message, and a line beside it on the same terminal starts
//     a line of its own; on a pipe the report's bytes stay as they are.
// The PK, TFM and DVI files are real ones, made by gftopk and TeX or found
// in the TeX installation; a row whose tool is missing is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file_life.h"
#include "pseudo_terminal.h"
#include "read_file.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using file_life::bytes;
using file_life::font;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a program of the field is installed, to make an input with.
bool have(const char* tool) { return !on_path(tool).empty(); }

// Whether `tool ARGS...` ran in `dir` and exited 0.
bool made_by(const temp_dir& dir, const char* tool, const std::vector<std::string>& args) {
    std::vector<std::string> command = {on_path(tool)};
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command, dir.path()).status == 0;
}

program_result convert(const temp_dir& dir, const std::string& input, const program_options& options = {}) {
    return run_program({QUILLMARK_EXE, input, "out.pxl"}, dir.path(), options);
}

// An input, made in `dir` under `file`; `make` returns why when this
// machine cannot make it, else "".
struct input_case {
    const char* what;
    const char* file;
    std::function<std::string(const temp_dir&)> make;
    const char* hint;  // the text after "quillmark: FILE: ", or nullptr for none
};

std::string write(const temp_dir& dir, const char* name, const bytes& b) {
    dir.write(name, b);
    return "";
}

const std::vector<input_case>& input_cases() {
    static const std::vector<input_case> cases = {
        {"a PK font made by gftopk", "in.pk",
         [](const temp_dir& dir) -> std::string {
             if (!have("gftopk")) return "gftopk is not installed (tools/deps.sh --tex)";
             dir.write("f.300gf", font("cmr10.300gf"));
             return made_by(dir, "gftopk", {"f.300gf", "in.pk"}) ? "" : "gftopk failed";
         },
         "this is a PK font; pktogf makes a GF file of it"},
        {"a PXL font made by the converter", "in.pxl",
         [](const temp_dir& dir) -> std::string {
             dir.write("f.300gf", font("cmr10.300gf"));
             bool made = run_program({QUILLMARK_EXE, "f.300gf", "in.pxl"}, dir.path()).status == 0;
             return made ? "" : "the converter failed on cmr10.300gf";
         },
         "this is a PXL font already; pxlshow shows what is in it"},
        {"the TFM file of cmr10", "in.tfm",
         [](const temp_dir& dir) -> std::string {
             std::string path;
             if (have("kpsewhich")) {
                 program_result r = run_program({on_path("kpsewhich"), "cmr10.tfm"}, dir.path());
                 if (r.status == 0) path = r.out;
             }
             if (!path.empty() && path.back() == '\n') path.pop_back();
             if (path.empty()) return "no cmr10.tfm here (tools/deps.sh --tex)";
             return write(dir, "in.tfm", read_file(path));
         },
         "this is a TFM file, a font's metrics without its characters; mf makes the GF font from its .mf file"},
        {"a VF file's preamble and postamble", "in.vf",
         [](const temp_dir& dir) {
             return write(dir, "in.vf", {247, 202, 0, 0, 0, 0, 0, 0, 160, 0, 0, 248, 248, 248});
         },
         "this is a VF file, a virtual font without characters of its own; convert the fonts it names"},
        {"a DVI file made by TeX", "in.dvi",
         [](const temp_dir& dir) -> std::string {
             if (!have("tex")) return "TeX is not installed (tools/deps.sh --tex)";
             std::ofstream(dir.file("in.tex")) << "A\\bye\n";
             return made_by(dir, "tex", {"-interaction=batchmode", "in.tex"}) ? "" : "tex failed";
         },
         "this is a DVI file, a document; pxlfonts makes every font it needs"},
        {"an empty file", "in.gf", [](const temp_dir& dir) { return write(dir, "in.gf", {}); }, "the file is empty"},
        {"a GF font cut in the middle", "in.gf",
         [](const temp_dir& dir) {
             bytes b = font("cmr10.300gf");
             b.resize(b.size() / 2);
             return write(dir, "in.gf", b);
         },
         "this GF file ends before its postamble: it is cut short"},
        {"a GF font whose identification byte is changed, ending as it should", "in.gf",
         [](const temp_dir& dir) {
             bytes b = font("cmr10.300gf");
             std::size_t last = b.size() - 1;
             while (b[last] == 223) --last;
             b[last] = 130;
             return write(dir, "in.gf", b);
         },
         nullptr},
        {"a file of no known kind", "in.gf", [](const temp_dir& dir) { return write(dir, "in.gf", bytes(100, 'x')); },
         nullptr},
    };
    return cases;
}

TEST(input_kinds, AFailedRunNamesWhatTheInputIs) {
    for (const input_case& c : input_cases()) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        if (std::string why = c.make(dir); !why.empty()) {
            std::printf("skipped, %s: %s\n", c.what, why.c_str());
            continue;
        }
        program_result r = convert(dir, c.file);
        EXPECT_EQ(r.status, 1);
        // The report ends with its fatal message, as it always has.
        EXPECT_TRUE(ends_with(r.out, "!")) << r.out;
        EXPECT_EQ(r.out.find("quillmark:"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.hint == nullptr ? "" : "quillmark: " + std::string(c.file) + ": " + c.hint + "\n");
        EXPECT_FALSE(dir.exists("out.pxl"));
    }
}

TEST(input_kinds, ASoundFontGetsNoLineBesideTheReport) {
    temp_dir dir;
    dir.write("in.gf", font("cmr10.300gf"));
    program_result r = convert(dir, "in.gf");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.out, "Font had 128 characters altogether")) << r.out;
    EXPECT_EQ(r.err, "");
}

// A pseudo-terminal in raw mode, so that the bytes read are the bytes
// written.
class terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal here";
        name = tty.name();
        slave = tty.open_raw();
        ASSERT_GE(slave, 0);
    }
    void TearDown() override {
        if (slave >= 0) close(slave);
    }
    std::string arrived() const { return tty.arrived(); }
    pseudo_terminal tty;
    int slave = -1;
    std::string name;
    temp_dir dir;
};

TEST_F(terminal, TheReportEndsWithANewlineAfterTheClosingCount) {
    dir.write("in.gf", font("cmr10.300gf"));
    program_options on_terminal;
    on_terminal.output = name;
    EXPECT_EQ(convert(dir, "in.gf", on_terminal).status, 0);
    EXPECT_TRUE(ends_with(arrived(), "Font had 128 characters altogether\n"));
    // On a pipe the same run ends as it always has.
    program_result piped = convert(dir, "in.gf");
    EXPECT_TRUE(ends_with(piped.out, "Font had 128 characters altogether")) << piped.out;
}

TEST_F(terminal, AFatalMessageEndsItsLineAndALineBesideItStartsItsOwn) {
    bytes cut = font("cmr10.300gf");
    cut.resize(cut.size() / 2);
    dir.write("in.gf", cut);
    program_options on_terminal;
    on_terminal.output = name;
    program_result alone = convert(dir, "in.gf", on_terminal);
    EXPECT_EQ(alone.status, 1);
    std::string report = arrived();
    EXPECT_TRUE(ends_with(report, "!\n")) << report;
    EXPECT_EQ(alone.err, "quillmark: in.gf: this GF file ends before its postamble: it is cut short\n");

    // Standard error on the same terminal: the report's line ends before
    // the line beside it, and nothing is added after that.
    on_terminal.error_output = name;
    EXPECT_EQ(convert(dir, "in.gf", on_terminal).status, 1);
    EXPECT_EQ(arrived(), report + "quillmark: in.gf: this GF file ends before its postamble: it is cut short\n");

    program_result piped = convert(dir, "in.gf");
    EXPECT_EQ(piped.out + "\n", report);
}

}  // namespace
