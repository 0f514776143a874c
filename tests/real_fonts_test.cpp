// End to end: the converter run on real fonts that METAFONT made
// (tests/fonts/make_fonts.sh), its PXL files compared with what an
// independent reading of each GF file says they must hold.
//
// The independent reading is gftype's listing of the font, committed beside
// it: with -mnemonics gftype lists every command of every character, so the
// pixels are rebuilt here from the listed paint, skip and new_row commands
// alone, and the postamble's numbers are taken from the listing too.  Nothing
// here reads the GF bytes, and no TeX installation is needed to run it.
//
// The fonts without a listing are the ones that break one of the raster's
// limits; for them the converter must stop at the right character with the
// right message and leave no PXL file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pxl/layout.h"
#include "temp_dir.h"

#ifndef QUILLMARK_EXE
#error "QUILLMARK_EXE must name the converter's executable"
#endif
#ifndef FONTS_DIR
#error "FONTS_DIR must name the folder of test fonts"
#endif
#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the folder of examples"
#endif

namespace fs = std::filesystem;

namespace {

// The converter's raster: every character's box must lie within these
// columns and rows.
constexpr int raster_min_m = -50;
constexpr int raster_max_m = 250;
constexpr int raster_min_n = -70;
constexpr int raster_max_n = 148;

// hppp, in pixels per point with 16 fraction bits, of a 200-dpi font, whose
// magnification a PXL file states as 1000: 200 / 72.27 * 65536.
constexpr double hppp_at_200_dpi = 181364.32821364328;

// ---------------------------------------------------------------------------
// Reading a gftype listing

// One character as the listing gives it: the box from boc (or boc1) and the
// pixels painted inside it.
struct listed_char {
    int code = 0;
    int line = 0;  // of "beginning of char" in the listing
    int min_m = 0, max_m = 0, min_n = 0, max_n = 0;
    std::set<std::pair<int, int>> black;  // (m, n) of every black pixel

    // gftype's picture of it, when the listing has pictures: the top-left
    // pixel's column and row, and the rows as printed ('*' black).
    bool has_picture = false;
    bool picture_blank = false;  // "(The character is entirely blank.)"
    int picture_m = 0, picture_top_n = 0, picture_bottom_n = 0;
    std::vector<std::string> picture_rows;
};

struct font_listing {
    std::string name;
    std::vector<listed_char> chars;        // in the file's order
    std::map<int, int32_t> tfm_widths;     // code -> width, from char_loc
    std::optional<int64_t> design_size, check_sum, hppp;
    long stated_count = -1;                // "The file had N characters"
};

[[noreturn]] void listing_error(const std::string& name, int line, const std::string& what) {
    throw std::runtime_error(name + ":" + std::to_string(line) + ": " + what);
}

// The painting state of the character being read, as GF defines it: the
// current row n, column m and colour.
struct painter {
    listed_char* ch;
    int m = 0, n = 0;
    bool black = false;
};

// "paint (13)2(4)1": each item is one paint command, its run length in
// parentheses when it is painted white.  The listing's form of each item is
// checked against the colour the commands so far have left.
void apply_paints(painter& p, const std::string& text, const std::string& name, int line) {
    std::size_t k = 0;
    auto digits = [&] {
        std::size_t from = k;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        if (k == from) listing_error(name, line, "unreadable paint list: " + text);
        return std::stoi(text.substr(from, k - from));
    };
    while (k < text.size()) {
        bool white_item = text[k] == '(';
        if (white_item) ++k;
        int d = digits();
        if (white_item) {
            if (k == text.size() || text[k] != ')') listing_error(name, line, "unreadable paint list: " + text);
            ++k;
        }
        if (white_item == p.black) listing_error(name, line, "paint item of the wrong colour");
        if (p.black) {
            for (int i = 0; i < d; ++i) p.ch->black.insert({p.m + i, p.n});
        }
        p.m += d;
        p.black = !p.black;
    }
}

// True when sscanf matched the whole line: the format ends in %n, which
// stores the count of characters consumed in `used`.
bool whole_line(const std::string& s, int used) { return used == static_cast<int>(s.size()); }

// A line "NNN: ...", the command at byte NNN of the file: the text after the
// position, or nothing.
std::optional<std::string> command_text(const std::string& s) {
    std::size_t k = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k == 0 || s.compare(k, 2, ": ") != 0) return std::nullopt;
    return s.substr(k + 2);
}

// The paint list after " paint ", or "" for a line without one; nothing if
// the rest of the line is something else.
std::optional<std::string> paint_list(const std::string& rest) {
    if (rest.empty()) return std::string();
    if (rest.starts_with(" paint ")) return rest.substr(7);
    return std::nullopt;
}

font_listing read_listing(const fs::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    font_listing f;
    f.name = path.filename().string();
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);

    std::size_t i = 0;
    auto line_no = [&](std::size_t k) { return static_cast<int>(k + 1); };
    while (i < lines.size()) {
        const std::string& s = lines[i];
        listed_char ch;
        int used = -1;
        long pos = 0;
        if (std::sscanf(s.c_str(), "%ld: beginning of char %d: %d<=m<=%d %d<=n<=%d%n", &pos, &ch.code, &ch.min_m,
                        &ch.max_m, &ch.min_n, &ch.max_n, &used) == 6 &&
            whole_line(s, used)) {
            ch.line = line_no(i);
            painter p{&ch, ch.min_m, ch.max_n, false};
            bool ended = false;
            for (++i; i < lines.size() && !ended; ++i) {
                const std::string& t = lines[i];
                int ln = line_no(i);
                int n = 0, k = 0;
                char cmd[16] = "";
                used = -1;
                std::optional<std::string> command = command_text(t);
                if (std::sscanf(t.c_str(), "(initially n=%d)%n", &n, &used) == 1 && used > 0) {
                    std::optional<std::string> paints = paint_list(t.substr(static_cast<std::size_t>(used)));
                    if (!paints) listing_error(f.name, ln, "unreadable line: " + t);
                    if (n != p.n) listing_error(f.name, ln, "first row is not max n");
                    apply_paints(p, *paints, f.name, ln);
                } else if (command && std::sscanf(command->c_str(), "%15s %d (n=%d)%n", cmd, &k, &n, &used) == 3 &&
                           used > 0 &&
                           (std::string(cmd) == "newrow" || std::string(cmd).starts_with("skip"))) {
                    std::optional<std::string> paints = paint_list(command->substr(static_cast<std::size_t>(used)));
                    if (!paints) listing_error(f.name, ln, "unreadable line: " + t);
                    if (std::string(cmd) == "newrow") {
                        // new_row_k: down one row, to column min_m + k, black.
                        p.n -= 1;
                        p.m = ch.min_m + k;
                        p.black = true;
                    } else {
                        // skip d: down d + 1 rows, to column min_m, white.
                        p.n -= k + 1;
                        p.m = ch.min_m;
                        p.black = false;
                    }
                    if (n != p.n) listing_error(f.name, ln, std::string("row after ") + cmd + " disagrees");
                    apply_paints(p, *paints, f.name, ln);
                } else if (command && command->starts_with("paint ")) {
                    apply_paints(p, command->substr(6), f.name, ln);
                } else if (command && *command == "eoc") {
                    ended = true;
                } else if (command) {
                    // xxx, yyy and no_op change no pixel, but METAFONT puts
                    // none inside characters: anything else is a misreading.
                    listing_error(f.name, ln, "unexpected command inside a character: " + t);
                } else {
                    listing_error(f.name, ln, "unexpected line inside a character: " + t);
                }
            }
            if (!ended) listing_error(f.name, ch.line, "character without eoc");
            // The picture, if the listing has them, follows eoc.
            int x = 0, y = 0;
            used = -1;
            auto corner = [&](const std::string& line, const char* format) {
                used = -1;
                return std::sscanf(line.c_str(), format, &x, &y, &used) == 2 && whole_line(line, used);
            };
            const char* top = ".<--This pixel's lower left corner is at (%d,%d) in METAFONT coordinates%n";
            const char* bottom = ".<--This pixel's upper left corner is at (%d,%d) in METAFONT coordinates%n";
            if (i < lines.size() && corner(lines[i], top)) {
                ch.has_picture = true;
                ch.picture_m = x;
                ch.picture_top_n = y - 1;
                std::size_t first = i;
                for (++i; i < lines.size() && !corner(lines[i], bottom); ++i) ch.picture_rows.push_back(lines[i]);
                if (i == lines.size()) listing_error(f.name, line_no(first), "picture without its last line");
                ch.picture_bottom_n = y;
                ++i;
            } else if (i < lines.size() && lines[i] == "(The character is entirely blank.)") {
                ch.has_picture = true;
                ch.picture_blank = true;
                ++i;
            }
            f.chars.push_back(std::move(ch));
            continue;
        }
        long long v = 0;
        int code = 0;
        if (std::sscanf(s.c_str(), "design size = %lld (", &v) == 1) {
            f.design_size = v;
        } else if (std::sscanf(s.c_str(), "check sum = %lld%n", &v, &used) == 1 && whole_line(s, used)) {
            f.check_sum = v;
        } else if (std::sscanf(s.c_str(), "hppp = %lld (", &v) == 1) {
            f.hppp = v;
        } else if (std::sscanf(s.c_str(), "Character %d: dx %lld", &code, &v) == 2) {
            // "Character c: dx d (..), [dy d (..), ]width w (..), loc p"
            std::size_t w = s.find(", width ");
            if (w == std::string::npos || std::sscanf(s.c_str() + w, ", width %lld (", &v) != 1) {
                listing_error(f.name, line_no(i), "char_loc without a width");
            }
            if (!f.tfm_widths.emplace(code, static_cast<int32_t>(v)).second) {
                listing_error(f.name, line_no(i), "two char_locs for one code");
            }
        } else if (std::sscanf(s.c_str(), "The file had %lld character", &v) == 1) {
            f.stated_count = static_cast<long>(v);
        }
        ++i;
    }
    if (!f.design_size || !f.check_sum || !f.hppp) listing_error(f.name, 0, "postamble numbers missing");
    if (f.stated_count != static_cast<long>(f.chars.size())) listing_error(f.name, 0, "character count disagrees");
    return f;
}

// ---------------------------------------------------------------------------
// The PXL file the listing calls for

// A glyph as rows of '#' (black) and '.' (white), top row first.
using glyph_rows = std::vector<std::string>;

struct dir_entry {
    int width = 0, height = 0, x_offset = 0, y_offset = 0;
    uint32_t raster_ptr = 0;
    int32_t tfm_width = 0;
    bool operator==(const dir_entry&) const = default;
};

struct expected_pxl {
    std::array<dir_entry, pxl::dir_entries> dir{};
    std::map<int, glyph_rows> glyphs;  // the characters with black pixels
    std::map<int, int> file_order;     // code -> index in the GF file
    uint32_t check_sum = 0, mag = 0, design_size = 0, dir_ptr = 0;
    std::vector<uint8_t> bytes;
};

void put_word(std::vector<uint8_t>& b, uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(w >> shift));
}

uint32_t halves(int high, int low) {
    return (static_cast<uint32_t>(high) & 0xffffu) << 16 | (static_cast<uint32_t>(low) & 0xffffu);
}

expected_pxl expect_pxl(const font_listing& f) {
    expected_pxl e;
    for (const auto& [code, w] : f.tfm_widths) {
        if (code >= 0 && code < pxl::dir_entries) e.dir[static_cast<std::size_t>(code)].tfm_width = w;
    }
    put_word(e.bytes, static_cast<uint32_t>(pxl::id));
    for (std::size_t k = 0; k < f.chars.size(); ++k) {
        const listed_char& ch = f.chars[k];
        e.file_order[ch.code] = static_cast<int>(k);
        dir_entry& d = e.dir[static_cast<std::size_t>(ch.code)];
        uint32_t here = static_cast<uint32_t>(e.bytes.size() / 4);
        if (ch.black.empty()) {
            d.width = d.height = 0;
            d.x_offset = -(ch.max_m + 1);
            d.y_offset = ch.max_n;
            d.raster_ptr = here;
            continue;
        }
        // The box narrowed to the black pixels.
        int lo_m = ch.black.begin()->first, hi_m = lo_m, lo_n = ch.black.begin()->second, hi_n = lo_n;
        for (auto [m, n] : ch.black) {
            lo_m = std::min(lo_m, m);
            hi_m = std::max(hi_m, m);
            lo_n = std::min(lo_n, n);
            hi_n = std::max(hi_n, n);
        }
        d.width = hi_m - lo_m + 1;
        d.height = hi_n - lo_n + 1;
        d.x_offset = -lo_m;
        d.y_offset = hi_n;
        d.raster_ptr = here;
        glyph_rows rows;
        for (int n = hi_n; n >= lo_n; --n) {
            std::string row;
            for (int m = lo_m; m <= hi_m; ++m) row += ch.black.count({m, n}) ? '#' : '.';
            for (int64_t w = 0; w < pxl::row_words(d.width); ++w) {
                uint32_t word = 0;
                for (int bit = 0; bit < 32; ++bit) {
                    std::size_t col = static_cast<std::size_t>(w * 32 + bit);
                    if (col < row.size() && row[col] == '#') word |= 0x80000000u >> bit;
                }
                put_word(e.bytes, word);
            }
            rows.push_back(row);
        }
        e.glyphs[ch.code] = rows;
    }
    e.dir_ptr = static_cast<uint32_t>(e.bytes.size() / 4);
    for (const dir_entry& d : e.dir) {
        put_word(e.bytes, halves(d.width, d.height));
        put_word(e.bytes, halves(d.x_offset, d.y_offset));
        put_word(e.bytes, d.raster_ptr);
        put_word(e.bytes, static_cast<uint32_t>(d.tfm_width));
    }
    e.check_sum = static_cast<uint32_t>(*f.check_sum);
    // Rounded half away from zero, as std::round does.
    e.mag = static_cast<uint32_t>(static_cast<int32_t>(std::round(static_cast<double>(*f.hppp) / hppp_at_200_dpi * 1000.0)));
    e.design_size = static_cast<uint32_t>(*f.design_size);
    for (uint32_t w : {e.check_sum, e.mag, e.design_size, e.dir_ptr, static_cast<uint32_t>(pxl::id)}) put_word(e.bytes, w);
    return e;
}

// ---------------------------------------------------------------------------
// Reading the converter's PXL file

uint32_t word_at(const std::vector<uint8_t>& b, std::size_t w) {
    std::size_t i = 4 * w;
    return static_cast<uint32_t>(b[i]) << 24 | static_cast<uint32_t>(b[i + 1]) << 16 |
           static_cast<uint32_t>(b[i + 2]) << 8 | static_cast<uint32_t>(b[i + 3]);
}

dir_entry entry_at(const std::vector<uint8_t>& b, std::size_t dir_ptr, int code) {
    std::size_t at = 4 * dir_ptr + static_cast<std::size_t>(pxl::dir_entry_bytes * code);
    auto u16 = [&](int off) { return static_cast<uint16_t>(b[at + off] << 8 | b[at + off + 1]); };
    dir_entry d;
    d.width = u16(pxl::entry_width);
    d.height = u16(pxl::entry_height);
    d.x_offset = static_cast<int16_t>(u16(pxl::entry_x_offset));
    d.y_offset = static_cast<int16_t>(u16(pxl::entry_y_offset));
    d.raster_ptr = word_at(b, (at + pxl::entry_raster_ptr) / 4);
    d.tfm_width = static_cast<int32_t>(word_at(b, (at + pxl::entry_tfm_width) / 4));
    return d;
}

// The glyph an entry points at, or nothing if its raster does not lie
// between the identification word and the directory.
std::optional<glyph_rows> glyph_at(const std::vector<uint8_t>& b, std::size_t dir_ptr, const dir_entry& d) {
    int64_t rw = pxl::row_words(d.width);
    if (d.raster_ptr < 1 || static_cast<int64_t>(d.raster_ptr) + rw * d.height > static_cast<int64_t>(dir_ptr)) {
        return std::nullopt;
    }
    glyph_rows rows;
    for (int r = 0; r < d.height; ++r) {
        std::string row;
        for (int c = 0; c < d.width; ++c) {
            uint32_t w = word_at(b, d.raster_ptr + static_cast<std::size_t>(r * rw + c / 32));
            row += (w & (0x80000000u >> (c % 32))) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Expected and actual side by side, the differing rows marked.
std::string side_by_side(const glyph_rows& expected, const glyph_rows& actual) {
    std::size_t left = 8;
    for (const std::string& r : expected) left = std::max(left, r.size());
    std::ostringstream out;
    out << "  " << std::string("expected").append(left - 8, ' ') << "   actual\n";
    for (std::size_t r = 0; r < std::max(expected.size(), actual.size()); ++r) {
        std::string e = r < expected.size() ? expected[r] : "";
        std::string a = r < actual.size() ? actual[r] : "";
        out << (e == a ? "  " : "! ") << e << std::string(left - e.size(), ' ') << "   " << a << '\n';
    }
    return out.str();
}

std::string describe(const dir_entry& d) {
    std::ostringstream out;
    out << d.width << "x" << d.height << " offsets (" << d.x_offset << "," << d.y_offset << ") raster "
        << d.raster_ptr << " tfm " << d.tfm_width;
    return out.str();
}

void PrintTo(const dir_entry& d, std::ostream* os) { *os << describe(d); }

// ---------------------------------------------------------------------------
// Running the converter

struct run_result {
    int status = -1;  // exit status, or -1 if it did not exit normally
    std::string output;
};

// Runs the converter in `dir` with the given arguments, standard input
// empty, standard output and error together.
run_result run_converter(const temp_dir& dir, const std::vector<std::string>& args) {
    std::string log = dir.file("console.log");
    pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        int null_in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null_in < 0 || out < 0) _exit(126);
        dup2(null_in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        std::string exe = QUILLMARK_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    run_result r;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    std::ifstream in(log, std::ios::binary);
    r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(log);
    return r;
}

std::set<std::string> entries_of(const temp_dir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

// Converts FONTS_DIR/font as in.gf to out.pxl in a fresh directory with a
// short name (the converter cuts every component of the output's name to
// eight characters, and tries the input's 8.3 form first).
struct conversion {
    run_result run;
    std::optional<std::vector<uint8_t>> pxl;
    std::set<std::string> left_behind;  // the directory's entries afterwards
};

conversion convert(const std::string& font) {
    temp_dir dir;
    fs::copy_file(fs::path(FONTS_DIR) / font, dir.file("in.gf"));
    conversion c;
    c.run = run_converter(dir, {"in.gf", "out.pxl"});
    c.left_behind = entries_of(dir);
    if (dir.exists("out.pxl")) c.pxl = dir.read("out.pxl");
    return c;
}

// ---------------------------------------------------------------------------
// The fonts

// The fonts that break a limit, and how the converter must end on them: at
// the first character in the file's order whose box breaks one, checked in
// the order left, right, bottom, top, with its code printed first.
struct broken_font {
    const char* file;
    const char* ending;
};

void PrintTo(const broken_font& f, std::ostream* os) { *os << f.file; }

const broken_font broken_fonts[] = {
    {"backsl10.700gf", "[66 Pixels beyond left limit"},    // B of the back-slanted roman
    {"cmbxti10.1450gf", "[87 Pixels beyond right limit"},  // W, 255 columns wide
    {"cmex10.300gf", "[16 Pixels beyond bottom limit"},    // a big parenthesis, the font's first
    {"cmsy10.600gf", "[112 Pixels beyond bottom limit"},   // the radical sign
    {"cmr10.1600gf", "[65 Pixels beyond top limit"},       // A, the font's first
    {"cminch.200gf", "[65 Pixels beyond top limit"},       // A, an inch high
};

// Every font with a listing, by its listing's name.
std::vector<std::string> listed_fonts() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FONTS_DIR, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() > 7 && n.ends_with(".gftype")) names.push_back(n.substr(0, n.size() - 7));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The fonts whose listings have gftype's pictures as well ("pixel output =
// true" in its header).
std::vector<std::string> pictured_fonts() {
    std::vector<std::string> names;
    for (const std::string& n : listed_fonts()) {
        std::ifstream in(fs::path(FONTS_DIR) / (n + ".gftype"));
        std::string header;
        for (int k = 0; k < 2 && std::getline(in, header); ++k) {
        }
        if (header.find("pixel output = true") != std::string::npos) names.push_back(n);
    }
    return names;
}

// A font's file name as a test's name: cmr10.300gf -> cmr10_300gf.
std::string identifier(std::string s) {
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s;
}

std::string listed_name(const testing::TestParamInfo<std::string>& info) { return identifier(info.param); }
std::string broken_name(const testing::TestParamInfo<broken_font>& info) { return identifier(info.param.file); }

// ---------------------------------------------------------------------------
// The fonts inside the limits

class ListedFont : public testing::TestWithParam<std::string> {
protected:
    font_listing listing() const { return read_listing(fs::path(FONTS_DIR) / (GetParam() + ".gftype")); }
};

// The listing itself: every box within the limits (or the font belongs in
// the other table), codes the PXL directory has room for, each code once,
// and every black pixel inside its character's box.
TEST_P(ListedFont, ListingIsAFontWithinTheLimits) {
    font_listing f = listing();
    ASSERT_FALSE(f.chars.empty());
    std::set<int> codes;
    for (const listed_char& ch : f.chars) {
        SCOPED_TRACE("char " + std::to_string(ch.code) + " at line " + std::to_string(ch.line));
        EXPECT_GE(ch.min_m, raster_min_m);
        EXPECT_LE(ch.max_m, raster_max_m);
        EXPECT_GE(ch.min_n, raster_min_n);
        EXPECT_LE(ch.max_n, raster_max_n);
        EXPECT_LT(ch.code, pxl::dir_entries);
        EXPECT_TRUE(codes.insert(ch.code).second) << "code shipped twice";
        EXPECT_TRUE(f.tfm_widths.count(ch.code)) << "no char_loc";
        for (auto [m, n] : ch.black) {
            // The converter refuses a run reaching past column 250, so a
            // pixel there would not be a fair test of it.
            EXPECT_TRUE(m >= ch.min_m && m <= ch.max_m && m < raster_max_m && n >= ch.min_n && n <= ch.max_n)
                << "pixel (" << m << "," << n << ") outside the box";
        }
    }
}

// gftype's pictures, where the listing has them, against the pixels rebuilt
// from the commands: a check of the reading above.  Debian's gftype draws the
// picture of a character whose box ends two or more columns right of its
// last black column with the rows run together (each row starts further
// right), so those pictures are not evidence and are passed over; the
// commands are the truth.
class PicturedFont : public ListedFont {};

TEST_P(PicturedFont, PicturesAgreeWithTheCommands) {
    font_listing f = listing();
    int compared = 0, pictures = 0;
    for (const listed_char& ch : f.chars) {
        if (!ch.has_picture) continue;
        ++pictures;
        SCOPED_TRACE("char " + std::to_string(ch.code) + " at line " + std::to_string(ch.line));
        if (ch.picture_blank) {
            EXPECT_TRUE(ch.black.empty());
            ++compared;
            continue;
        }
        ASSERT_FALSE(ch.black.empty());
        int last_black_m = ch.black.begin()->first;
        for (auto [m, n] : ch.black) last_black_m = std::max(last_black_m, m);
        if (ch.max_m - last_black_m >= 2) continue;
        ++compared;
        ASSERT_EQ(ch.picture_top_n - ch.picture_bottom_n + 1, static_cast<int>(ch.picture_rows.size()));
        std::set<std::pair<int, int>> drawn;
        for (std::size_t r = 0; r < ch.picture_rows.size(); ++r) {
            const std::string& row = ch.picture_rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (row[c] == '*') drawn.insert({ch.picture_m + static_cast<int>(c), ch.picture_top_n - static_cast<int>(r)});
                else EXPECT_EQ(row[c], ' ');
            }
        }
        EXPECT_EQ(drawn, ch.black);
    }
    ASSERT_GT(pictures, 0) << "the listing's header promised pictures";
    EXPECT_GT(compared, pictures / 2) << "too few pictures could be compared";
}

TEST_P(ListedFont, ConvertsToThePxlTheListingCallsFor) {
    font_listing f = listing();
    expected_pxl e = expect_pxl(f);
    conversion c = convert(GetParam());

    ASSERT_EQ(c.run.status, 0) << "(127: " << QUILLMARK_EXE << " could not be run)\n" << c.run.output;
    std::string count = "Font had " + std::to_string(f.chars.size()) + " character" + (f.chars.size() == 1 ? "" : "s") +
                        " altogether";
    EXPECT_NE(c.run.output.find(count), std::string::npos) << c.run.output;
    EXPECT_EQ(c.run.output.find(": ! "), std::string::npos) << "a warning on a sound font:\n" << c.run.output;
    EXPECT_EQ(c.left_behind, (std::set<std::string>{"in.gf", "out.pxl"}));
    ASSERT_TRUE(c.pxl.has_value());
    const std::vector<uint8_t>& b = *c.pxl;

    // The frame: length, identification words, trailer.
    ASSERT_EQ(b.size() % 4, 0u);
    ASSERT_GE(b.size(), 4u * (pxl::dir_words + pxl::trailer_words + 1));
    std::size_t words = b.size() / 4;
    std::size_t dir_ptr = word_at(b, words - pxl::trailer_words + pxl::trailer_dir_ptr);
    EXPECT_EQ(word_at(b, 0), static_cast<uint32_t>(pxl::id));
    EXPECT_EQ(word_at(b, words - 1), static_cast<uint32_t>(pxl::id));
    EXPECT_EQ(dir_ptr, e.dir_ptr) << "where the directory starts";
    ASSERT_EQ(static_cast<int64_t>(b.size()), pxl::file_bytes(static_cast<int64_t>(dir_ptr)));
    std::size_t trailer = words - pxl::trailer_words;
    EXPECT_EQ(word_at(b, trailer + pxl::trailer_check_sum), e.check_sum) << "check sum";
    EXPECT_EQ(word_at(b, trailer + pxl::trailer_mag), e.mag) << "magnification, from hppp " << *f.hppp;
    EXPECT_EQ(word_at(b, trailer + pxl::trailer_design_size), e.design_size) << "design size";

    // The directory and the glyphs, one code at a time, so that a fault
    // shows as the characters it spoils.
    int bad_glyphs = 0;
    for (int code = 0; code < pxl::dir_entries; ++code) {
        const dir_entry& want = e.dir[static_cast<std::size_t>(code)];
        dir_entry got = entry_at(b, dir_ptr, code);
        std::string where = "code " + std::to_string(code) +
                            (e.file_order.count(code) ? ", character " + std::to_string(e.file_order[code] + 1) +
                                                            " of the file"
                                                      : ", not in the font");
        EXPECT_EQ(got, want) << where;
        auto g = e.glyphs.find(code);
        if (g == e.glyphs.end()) continue;
        std::optional<glyph_rows> actual = glyph_at(b, dir_ptr, got);
        if (!actual) {
            ADD_FAILURE() << where << ": raster " << describe(got) << " lies outside the file's rasters";
            continue;
        }
        if (*actual != g->second && ++bad_glyphs <= 5) {
            ADD_FAILURE() << where << ": glyph differs\n" << side_by_side(g->second, *actual);
        }
    }
    EXPECT_EQ(bad_glyphs, 0) << "glyphs that differ (the first five are drawn above)";

    // Last, every byte, which also covers the padding bits right of each
    // row's last pixel.
    if (b != e.bytes) {
        std::size_t k = 0;
        while (k < b.size() && k < e.bytes.size() && b[k] == e.bytes[k]) ++k;
        ADD_FAILURE() << "the file differs first at byte " << k << " (word " << k / 4 << "; directory at word "
                      << e.dir_ptr << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ListedFont, testing::ValuesIn(listed_fonts()), listed_name);
INSTANTIATE_TEST_SUITE_P(Fonts, PicturedFont, testing::ValuesIn(pictured_fonts()), listed_name);

// ---------------------------------------------------------------------------
// The fonts that break a limit

class BrokenFont : public testing::TestWithParam<broken_font> {};

TEST_P(BrokenFont, StopsAtTheFirstCharacterOutsideTheRaster) {
    const broken_font& font = GetParam();
    conversion c = convert(font.file);
    EXPECT_EQ(c.run.status, 1);
    EXPECT_TRUE(c.run.output.ends_with(font.ending)) << "expected the output to end with \"" << font.ending
                                                     << "\"; it was:\n"
                                                     << c.run.output;
    // Only that character's mark is open: every earlier one was closed.
    std::string mark = std::string(font.ending).substr(0, std::string(font.ending).find(' '));
    EXPECT_EQ(c.run.output.find(mark + "]"), std::string::npos);
    EXPECT_FALSE(c.pxl.has_value()) << "a PXL file was left behind";
    EXPECT_EQ(c.left_behind, std::set<std::string>{"in.gf"});
}

INSTANTIATE_TEST_SUITE_P(Fonts, BrokenFont, testing::ValuesIn(broken_fonts), broken_name);

// The README's example is the font tested here as cmr10.300gf.
TEST(FontsFolder, ExampleIsTheTestedFont) {
    std::ifstream a(fs::path(EXAMPLES_DIR) / "cmr10.300gf", std::ios::binary);
    std::ifstream b(fs::path(FONTS_DIR) / "cmr10.300gf", std::ios::binary);
    ASSERT_TRUE(a && b);
    std::string x(std::istreambuf_iterator<char>(a), {}), y(std::istreambuf_iterator<char>(b), {});
    EXPECT_FALSE(x.empty());
    EXPECT_TRUE(x == y) << "examples/cmr10.300gf differs from tests/fonts/cmr10.300gf: run make_fonts.sh";
}

// Every GF file in the folder is tested one way or the other, so that a font
// the script gains is not silently left out.
TEST(FontsFolder, EveryFontHasAListingOrAnExpectedFailure) {
    std::set<std::string> listed, broken;
    for (const std::string& n : listed_fonts()) listed.insert(n);
    for (const broken_font& f : broken_fonts) broken.insert(f.file);
    int fonts = 0;
    for (const auto& e : fs::directory_iterator(FONTS_DIR)) {
        std::string n = e.path().filename().string();
        // FONT.DPIgf
        std::size_t dot = n.rfind('.');
        if (dot == std::string::npos || dot == 0 || !n.ends_with("gf") || n.size() - dot < 4 ||
            !std::all_of(n.begin() + static_cast<std::ptrdiff_t>(dot) + 1, n.end() - 2,
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        ++fonts;
        EXPECT_TRUE(listed.count(n) != broken.count(n)) << n << " needs a listing or an entry among the broken fonts";
    }
    for (const std::string& n : listed) EXPECT_TRUE(fs::exists(fs::path(FONTS_DIR) / n)) << "listing without font: " << n;
    for (const std::string& n : broken) EXPECT_TRUE(fs::exists(fs::path(FONTS_DIR) / n)) << "missing font: " << n;
    EXPECT_GE(fonts, 8);
}

}  // namespace
