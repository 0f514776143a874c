// A tiny GF assembler for tests: builds a GF file command by command, so
// that a test reads as the listing of the file it feeds the converter.
//
//   gf_builder gf;
//   gf.pre("hi").boc1(65, 0, 3, 0, 2)
//     .paint(1).paint(2).new_row(0).paint(4).eoc()
//     .postamble();
//
// postamble() writes post, the font parameters, a char_loc for every
// character given so far (or those set with tfm()), post_post, the pointer
// back to post, the identification byte and four 223s; its pieces can also
// be written one by one to make faulty endings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class gf_builder {
public:
    std::vector<uint8_t> bytes;

    // Defaults of the postamble: design size 10 pt, 200 pixels per inch.
    int32_t design_size = 10 << 20;
    int32_t check_sum = 0x12345678;
    int32_t hppp = 181364;
    int32_t vppp = 181364;
    int32_t box[4] = {0, 0, 0, 0};  // min_m, max_m, min_n, max_n

    int64_t size() const { return static_cast<int64_t>(bytes.size()); }

    gf_builder& u8(int v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    gf_builder& u16(int v) { return u8(v >> 8).u8(v); }
    gf_builder& u24(int v) { return u8(v >> 16).u8(v >> 8).u8(v); }
    gf_builder& s32(int64_t v) {
        auto u = static_cast<uint32_t>(v);
        return u8(static_cast<int>(u >> 24))
            .u8(static_cast<int>(u >> 16))
            .u8(static_cast<int>(u >> 8))
            .u8(static_cast<int>(u));
    }
    gf_builder& raw(const std::string& s) {
        for (unsigned char c : s) u8(c);
        return *this;
    }

    gf_builder& pre(const std::string& comment = "", int id = 131) {
        u8(247).u8(id).u8(static_cast<int>(comment.size()));
        return raw(comment);
    }
    gf_builder& boc(int64_t code, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n, int64_t back = -1) {
        codes_.push_back(static_cast<int>(code & 0xffff));
        u8(67).s32(code).s32(back);
        return s32(min_m).s32(max_m).s32(min_n).s32(max_n);
    }
    gf_builder& boc1(int code, int del_m, int max_m, int del_n, int max_n) {
        codes_.push_back(code);
        return u8(68).u8(code).u8(del_m).u8(max_m).u8(del_n).u8(max_n);
    }
    // A paint command of the shortest form for d.
    gf_builder& paint(int d) {
        if (d < 64) return u8(d);
        if (d < 256) return u8(64).u8(d);
        if (d < 65536) return u8(65).u16(d);
        return u8(66).u24(d);
    }
    gf_builder& skip(int d) {
        if (d == 0) return u8(70);
        if (d < 256) return u8(71).u8(d);
        if (d < 65536) return u8(72).u16(d);
        return u8(73).u24(d);
    }
    gf_builder& new_row(int d) { return u8(74 + d); }
    gf_builder& eoc() { return u8(69); }
    gf_builder& xxx(const std::string& s) { return u8(239).u8(static_cast<int>(s.size())).raw(s); }
    gf_builder& xxx4(int64_t length) { return u8(242).s32(length); }
    gf_builder& yyy(int64_t v) { return u8(243).s32(v); }
    gf_builder& no_op() { return u8(244); }

    // Paints a character from rows of '#' (black) and '.' (white), top row
    // first; column 0 of the rows is min_m.
    gf_builder& glyph(int code, int min_m, int max_n, const std::vector<std::string>& rows) {
        int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        int height = static_cast<int>(rows.size());
        boc(code, min_m, min_m + width - 1, max_n - height + 1, max_n);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0) skip(0);
            char colour = '.';
            int run = 0;
            for (char c : rows[r]) {
                if (c == colour) {
                    ++run;
                } else {
                    paint(run);
                    colour = c;
                    run = 1;
                }
            }
            if (colour == '#') paint(run);
        }
        return eoc();
    }

    gf_builder& tfm(int code, int32_t width) {
        tfm_[code] = width;
        return *this;
    }

    // post and the font parameters; remembers where post stands.
    gf_builder& post() {
        post_pos = size();
        u8(248).s32(-1).s32(design_size).s32(check_sum).s32(hppp).s32(vppp);
        return s32(box[0]).s32(box[1]).s32(box[2]).s32(box[3]);
    }
    gf_builder& char_loc(int code, int32_t width) { return u8(245).u8(code).s32(0).s32(0).s32(width).s32(-1); }
    gf_builder& char_loc0(int code, int32_t width) { return u8(246).u8(code).u8(0).s32(width).s32(-1); }
    gf_builder& locators() {
        std::map<int, int32_t> widths = tfm_;
        for (int c : codes_) widths.emplace(c & 0xff, 1 << 19);
        for (auto [c, w] : widths) char_loc(c, w);
        return *this;
    }
    gf_builder& post_post(int64_t pointer) { return u8(249).s32(pointer); }
    gf_builder& ending(int signature_bytes = 4, int id = 131) {
        u8(id);
        for (int i = 0; i < signature_bytes; ++i) u8(223);
        return *this;
    }
    gf_builder& postamble() { return post().locators().post_post(post_pos).ending(); }

    int64_t post_pos = -1;

private:
    std::vector<int> codes_;
    std::map<int, int32_t> tfm_;
};

// The lines the converter prints for a postamble with the builder's default
// parameters, post at byte post_pos.
inline std::string default_postamble_report(int64_t post_pos) {
    return "Postamble starts at byte " + std::to_string(post_pos) +
           ".\n"
           "design size = 10485760 (10)\n"
           "check sum = 305419896\n"
           "hppp = 181364 (2.7674)\n"
           "vppp = 181364 (2.7674)\n"
           "mag = 1000\n"
           "min m = 0, max m = 0\n"
           "min n = 0, max n = 0\n";
}
