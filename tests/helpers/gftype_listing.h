// Reads gftype's listing of a GF file (gftype -mnemonics, with or without
// -images), the tests' independent account of what a font holds: every
// character's box and black pixels, rebuilt from the listed paint, skip and
// new_row commands alone, gftype's picture of it where the listing has
// pictures, the TFM widths of the character locators and the postamble's
// numbers.
//
// The reading is strict: a line inside a character that is not one of the
// commands METAFONT writes there, a paint item of the wrong colour, a row
// that disagrees with the one gftype states, or a count that does not add up
// throws std::runtime_error naming the listing's line.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<listed_char> chars;     // in the file's order
    std::map<int, int32_t> tfm_widths;  // code -> width, from char_loc
    std::optional<int64_t> design_size, check_sum, hppp;
    long stated_count = -1;  // "The file had N characters"
};

namespace gftype_detail {

[[noreturn]] inline void listing_error(const std::string& name, int line, const std::string& what) {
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
inline void apply_paints(painter& p, const std::string& text, const std::string& name, int line) {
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
inline bool whole_line(const std::string& s, int used) { return used == static_cast<int>(s.size()); }

// A line "NNN: ...", the command at byte NNN of the file: the text after the
// position, or nothing.
inline std::optional<std::string> command_text(const std::string& s) {
    std::size_t k = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k == 0 || s.compare(k, 2, ": ") != 0) return std::nullopt;
    return s.substr(k + 2);
}

// The paint list after " paint ", or "" for a line without one; nothing if
// the rest of the line is something else.
inline std::optional<std::string> paint_list(const std::string& rest) {
    if (rest.empty()) return std::string();
    if (rest.starts_with(" paint ")) return rest.substr(7);
    return std::nullopt;
}

}  // namespace gftype_detail

inline font_listing read_gftype_listing(const std::filesystem::path& path) {
    using namespace gftype_detail;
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
                           used > 0 && (std::string(cmd) == "newrow" || std::string(cmd).starts_with("skip"))) {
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
