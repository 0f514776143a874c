// gfasm: assembles a readable GF listing into a GF file, for the
// command-line tests.
//
//   gfasm [-l] LISTING OUTPUT      (LISTING "-" reads standard input)
//
// One command a line; '#' starts a comment outside a string.  Numbers are
// decimal (optionally negative) or 0x hexadecimal; strings are in double
// quotes with the escapes \\ \" \n \r \t and \xHH.  With -l every command
// is listed on standard output with the byte position it was assembled at.
//
// Commands of the GF format (all multi-byte numbers big-endian):
//   pre [STRING [ID]]        247, ID (131), length, the comment's bytes
//   boc C P MINM MAXM MINN MAXN   67 and six 4-byte numbers
//   boc1 C DM MAXM DN MAXN   68 and five bytes
//   paint D                  paint_0..paint_63, paint1..paint3: shortest form
//   paint1 D | paint2 D | paint3 D
//   skip D                   skip0..skip3: shortest form (skip 0 is skip0)
//   skip0 | skip1 D | skip2 D | skip3 D
//   newrow D                 new_row_D, 74 + D, D from 0 to 164
//   eoc | noop
//   xxx STRING               xxx1..xxx3, shortest form for the length
//   xxx1..xxx4 STRING|N      a string: its length and bytes; a number N:
//                            the length field alone (bytes may follow raw)
//   yyy V                    243 and a 4-byte value
//   post [KEY=V...]          248 and its nine numbers; the keys and their
//                            defaults: ptr (the byte after the last eoc,
//                            or after the preamble),
//                            ds (10 pt: 10485760), cs (0), hppp and vppp
//                            (181364: 200 pixels per inch), minm maxm minn
//                            maxn (the union of the character boxes, or 0)
//   charloc C W [dx= dy= ptr=]   245, C, dx, dy, TFM width W, boc pointer
//                            (default: the last boc of code C, or -1)
//   charloc0 C W [dm= ptr=]  246, C, dm (one byte), W, boc pointer
//   postpost [PTR]           249 and the pointer (default: the last post)
//   id [N]                   one byte, 131 by default
//   sig [N]                  N bytes 223, 4 by default
//   postamble [KEY=V...]     post (with the keys of post), a charloc of
//                            width 524288 for every code given a character,
//                            postpost, id, sig
// Raw escapes for malformed files:
//   u8 N... | bytes N|STRING... | u16 N... | u24 N... | s32 N...
//
// The bytes are written through the tests' GF writer (gf_builder.h), its
// commands where they take what the listing gives; gfasm adds the checks
// of every number's range, the pointers (the back pointers, post's pointer
// to the last eoc, the locators' boc pointers) and the lengths a listing
// may set, which the builder fixes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gf_builder.h"

namespace {

struct token {
    std::string text;
    bool quoted = false;
};

struct assembly_error {
    std::string what;
};

[[noreturn]] void fail(const std::string& what) { throw assembly_error{what}; }

std::vector<token> tokenize(const std::string& line) {
    std::vector<token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            token t{"", true};
            ++i;
            for (;;) {
                if (i >= line.size()) fail("unterminated string");
                char s = line[i++];
                if (s == '"') break;
                if (s != '\\') {
                    t.text += s;
                    continue;
                }
                if (i >= line.size()) fail("unterminated string");
                char e = line[i++];
                switch (e) {
                    case '\\':
                        t.text += '\\';
                        break;
                    case '"':
                        t.text += '"';
                        break;
                    case 'n':
                        t.text += '\n';
                        break;
                    case 'r':
                        t.text += '\r';
                        break;
                    case 't':
                        t.text += '\t';
                        break;
                    case 'x': {
                        if (i + 2 > line.size()) fail("\\x needs two hexadecimal digits");
                        std::string hex = line.substr(i, 2);
                        char* end = nullptr;
                        long v = std::strtol(hex.c_str(), &end, 16);
                        if (*end != '\0') fail("\\x needs two hexadecimal digits");
                        t.text += static_cast<char>(v);
                        i += 2;
                        break;
                    }
                    default:
                        fail(std::string("unknown escape \\") + e);
                }
            }
            tokens.push_back(t);
        } else {
            std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') ++i;
            tokens.push_back({line.substr(start, i - start), false});
        }
    }
    return tokens;
}

int64_t parse_number(const token& t) {
    if (t.quoted) fail("a number is needed, not the string \"" + t.text + "\"");
    const std::string& s = t.text;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) fail("not a number: " + s);
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        int digit;
        char c = s[i];
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            fail("not a number: " + s);
        v = v * base + digit;
        if (v > (int64_t{1} << 40)) fail("number out of range: " + s);
    }
    return negative ? -v : v;
}

class assembler {
public:
    gf_builder gf;

    void line(const std::vector<token>& tokens);

private:
    struct box {
        int64_t min_m, max_m, min_n, max_n;
    };
    std::optional<box> font_box_;
    int64_t after_last_eoc_ = 0;
    int64_t last_post_ = -1;
    std::map<int, int64_t> boc_of_code_;  // code mod 256 -> position of its last boc

    std::vector<token> args_;
    std::map<std::string, int64_t> keys_;

    int64_t pos() const { return gf.size(); }

    static int byte(int64_t v) {
        if (v < 0 || v > 255) fail("byte out of range: " + std::to_string(v));
        return static_cast<int>(v);
    }
    static int unsigned_value(int64_t v, int width) {
        if (v < 0 || v >= (int64_t{1} << (8 * width))) {
            fail(std::to_string(width) + "-byte value out of range: " + std::to_string(v));
        }
        return static_cast<int>(v);
    }
    static int64_t s32_value(int64_t v) {
        if (v < -(int64_t{1} << 31) || v >= (int64_t{1} << 32)) fail("4-byte value out of range: " + std::to_string(v));
        return v;
    }
    // The width of the shortest parameter of 1 to 3 bytes for d.
    static int shortest(int64_t d) { return d < 256 ? 1 : d < 65536 ? 2 : 3; }

    void u8(int64_t v) { gf.u8(byte(v)); }
    void unsigned_bytes(int64_t v, int width) {
        int u = unsigned_value(v, width);
        if (width == 1) gf.u8(u);
        if (width == 2) gf.u16(u);
        if (width == 3) gf.u24(u);
    }
    void s32(int64_t v) { gf.s32(s32_value(v)); }
    void string_bytes(const std::string& s) { gf.raw(s); }

    // The positional arguments of the command and its KEY=V arguments.
    void split(const std::vector<token>& tokens) {
        args_.clear();
        keys_.clear();
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const token& t = tokens[i];
            std::size_t eq = t.quoted ? std::string::npos : t.text.find('=');
            if (eq == std::string::npos) {
                args_.push_back(t);
            } else {
                keys_[t.text.substr(0, eq)] = parse_number({t.text.substr(eq + 1), false});
            }
        }
    }
    void arity(std::size_t low, std::size_t high) {
        if (args_.size() < low || args_.size() > high) fail("wrong number of arguments");
    }
    int64_t num(std::size_t i) { return parse_number(args_.at(i)); }
    int64_t key(const char* name, int64_t fallback) {
        auto it = keys_.find(name);
        if (it == keys_.end()) return fallback;
        int64_t v = it->second;
        keys_.erase(it);
        return v;
    }
    void no_keys_left() {
        if (!keys_.empty()) fail("unknown key " + keys_.begin()->first);
    }
    void no_keys() {
        if (!keys_.empty()) fail("this command takes no KEY=V");
    }

    void character(int code, const box& b) {
        boc_of_code_[code & 0xff] = pos();
        if (!font_box_) {
            font_box_ = b;
        } else {
            font_box_->min_m = std::min(font_box_->min_m, b.min_m);
            font_box_->max_m = std::max(font_box_->max_m, b.max_m);
            font_box_->min_n = std::min(font_box_->min_n, b.min_n);
            font_box_->max_n = std::max(font_box_->max_n, b.max_n);
        }
    }
    // A command with a first parameter of 1, 2 or 3 bytes after `base`:
    // the shortest form when width is 0.
    void sized(int base, int64_t d, int width) {
        if (width == 0) width = d < 256 ? 1 : d < 65536 ? 2 : 3;
        u8(base + width - 1);
        unsigned_bytes(d, width);
    }
    void special(int width) {
        arity(1, 1);
        const token& t = args_[0];
        if (!t.quoted) {
            int64_t length = parse_number(t);
            if (width == 0) fail("xxx needs a string; give the length with xxx1..xxx4");
            u8(238 + width);
            if (width == 4)
                s32(length);
            else
                unsigned_bytes(length, width);
            return;
        }
        auto length = static_cast<int64_t>(t.text.size());
        if (width == 0) width = length < 256 ? 1 : length < 65536 ? 2 : 3;
        u8(238 + width);
        if (width == 4)
            s32(length);
        else
            unsigned_bytes(length, width);
        string_bytes(t.text);
    }
    void post() {
        box b = font_box_.value_or(box{0, 0, 0, 0});
        last_post_ = pos();
        u8(248);
        s32(key("ptr", after_last_eoc_));
        s32(key("ds", 10 << 20));
        s32(key("cs", 0));
        s32(key("hppp", 181364));
        s32(key("vppp", 181364));
        s32(key("minm", b.min_m));
        s32(key("maxm", b.max_m));
        s32(key("minn", b.min_n));
        s32(key("maxn", b.max_n));
    }
    int64_t boc_of(int64_t code) {
        auto it = boc_of_code_.find(static_cast<int>(code & 0xff));
        return it == boc_of_code_.end() ? -1 : it->second;
    }
};

void assembler::line(const std::vector<token>& tokens) {
    if (tokens.empty()) return;
    if (tokens[0].quoted) fail("a line begins with a command");
    const std::string& cmd = tokens[0].text;
    split(tokens);

    if (cmd == "pre") {
        no_keys();
        arity(0, 2);
        std::string comment;
        if (!args_.empty()) {
            if (!args_[0].quoted) fail("pre takes the comment as a string");
            comment = args_[0].text;
        }
        if (comment.size() > 255) fail("a comment has at most 255 bytes");
        gf.pre(comment, byte(args_.size() > 1 ? num(1) : 131));
        after_last_eoc_ = pos();
    } else if (cmd == "boc") {
        no_keys();
        arity(6, 6);
        box b{num(2), num(3), num(4), num(5)};
        for (std::size_t i = 0; i < 6; ++i) s32_value(num(i));
        character(static_cast<int>(num(0) & 0xffff), b);
        gf.boc(num(0), b.min_m, b.max_m, b.min_n, b.max_n, num(1));
    } else if (cmd == "boc1") {
        no_keys();
        arity(5, 5);
        box b{num(2) - num(1), num(2), num(4) - num(3), num(4)};
        character(static_cast<int>(num(0)), b);
        int p[5];
        for (std::size_t i = 0; i < 5; ++i) p[i] = byte(num(i));
        gf.boc1(p[0], p[1], p[2], p[3], p[4]);
    } else if (cmd == "paint") {
        no_keys();
        arity(1, 1);
        int64_t d = num(0);
        gf.paint(d >= 0 && d < 64 ? static_cast<int>(d) : unsigned_value(d, shortest(d)));
    } else if (cmd == "paint1" || cmd == "paint2" || cmd == "paint3") {
        no_keys();
        arity(1, 1);
        sized(64, num(0), cmd.back() - '0');
    } else if (cmd == "skip") {
        no_keys();
        arity(1, 1);
        int64_t d = num(0);
        gf.skip(unsigned_value(d, shortest(d)));
    } else if (cmd == "skip0") {
        no_keys();
        arity(0, 0);
        u8(70);
    } else if (cmd == "skip1" || cmd == "skip2" || cmd == "skip3") {
        no_keys();
        arity(1, 1);
        sized(71, num(0), cmd.back() - '0');
    } else if (cmd == "newrow") {
        no_keys();
        arity(1, 1);
        int64_t d = num(0);
        if (d < 0 || d > 164) fail("newrow takes 0 to 164");
        gf.new_row(static_cast<int>(d));
    } else if (cmd == "eoc") {
        arity(0, 0);
        gf.eoc();
        after_last_eoc_ = pos();
    } else if (cmd == "noop") {
        arity(0, 0);
        gf.no_op();
    } else if (cmd == "xxx") {
        no_keys();
        special(0);
    } else if (cmd == "xxx1" || cmd == "xxx2" || cmd == "xxx3" || cmd == "xxx4") {
        no_keys();
        special(cmd.back() - '0');
    } else if (cmd == "yyy") {
        no_keys();
        arity(1, 1);
        gf.yyy(s32_value(num(0)));
    } else if (cmd == "post") {
        arity(0, 0);
        post();
        no_keys_left();
    } else if (cmd == "charloc") {
        arity(2, 2);
        u8(245);
        u8(num(0));
        s32(key("dx", 0));
        s32(key("dy", 0));
        s32(num(1));
        s32(key("ptr", boc_of(num(0))));
        no_keys_left();
    } else if (cmd == "charloc0") {
        arity(2, 2);
        u8(246);
        u8(num(0));
        u8(key("dm", 0));
        s32(num(1));
        s32(key("ptr", boc_of(num(0))));
        no_keys_left();
    } else if (cmd == "postpost") {
        no_keys();
        arity(0, 1);
        gf.post_post(s32_value(args_.empty() ? last_post_ : num(0)));
    } else if (cmd == "id") {
        no_keys();
        arity(0, 1);
        u8(args_.empty() ? 131 : num(0));
    } else if (cmd == "sig") {
        no_keys();
        arity(0, 1);
        int64_t count = args_.empty() ? 4 : num(0);
        for (int64_t i = 0; i < count; ++i) u8(223);
    } else if (cmd == "postamble") {
        arity(0, 0);
        post();
        no_keys_left();
        for (auto [code, boc_pos] : boc_of_code_) {
            u8(245);
            u8(code);
            s32(0);
            s32(0);
            s32(524288);
            s32(boc_pos);
        }
        gf.post_post(last_post_).ending();
    } else if (cmd == "u8" || cmd == "bytes") {
        no_keys();
        for (const token& t : args_) {
            if (t.quoted)
                string_bytes(t.text);
            else
                u8(parse_number(t));
        }
    } else if (cmd == "u16" || cmd == "u24") {
        no_keys();
        for (std::size_t i = 0; i < args_.size(); ++i) unsigned_bytes(num(i), cmd == "u16" ? 2 : 3);
    } else if (cmd == "s32") {
        no_keys();
        for (std::size_t i = 0; i < args_.size(); ++i) s32(num(i));
    } else {
        fail("unknown command " + cmd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "-l") {
        listing = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::cerr << "usage: gfasm [-l] LISTING OUTPUT\n";
        return 2;
    }
    std::string source = argv[first];
    std::ifstream file;
    if (source != "-") {
        file.open(source);
        if (!file) {
            std::cerr << "gfasm: cannot read " << source << "\n";
            return 2;
        }
    }
    std::istream& in = source == "-" ? std::cin : file;

    assembler a;
    std::string text;
    int line_number = 0;
    while (std::getline(in, text)) {
        ++line_number;
        std::size_t before = a.gf.bytes.size();
        try {
            a.line(tokenize(text));
        } catch (const assembly_error& e) {
            std::cerr << "gfasm: " << source << ":" << line_number << ": " << e.what << "\n";
            return 2;
        }
        if (listing && a.gf.bytes.size() > before) std::cout << before << ": " << text << "\n";
    }
    std::ofstream out(argv[first + 1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(a.gf.bytes.data()), static_cast<std::streamsize>(a.gf.bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "gfasm: cannot write " << argv[first + 1] << "\n";
        return 2;
    }
    return 0;
}
