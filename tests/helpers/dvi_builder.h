// DVI files built by hand for the tests: a preamble, pages of commands and
// font definitions, a postamble, each part chosen, so that a malformed file
// is a sound one with one part changed.
//
//   std::vector<uint8_t> dvi = dvi_builder().pre(1200).page({cmr10}).post({cmr10}).build();
//
// A page is bop, its font definitions, a character set in each font (fnt
// then set_char), and eop.  The postamble's pointers are filled in: post's
// to the last bop, post_post's to post; four to seven 223s end the file, as
// many as bring its length to a multiple of four.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing {

struct dvi_def {
    uint32_t number = 0;
    uint32_t check_sum = 0;
    int32_t scaled = 655360;  // 10pt
    int32_t design = 655360;
    std::string name = "cmr10";
    std::string area;
};

class dvi_builder {
public:
    dvi_builder& pre(uint32_t mag = 1000, uint8_t id = 2) {
        bytes_.push_back(247);
        bytes_.push_back(id);
        u32(25400000);
        u32(473628672);
        u32(mag);
        mag_ = mag;
        const std::string comment = " TeX output";
        bytes_.push_back(static_cast<uint8_t>(comment.size()));
        bytes_.insert(bytes_.end(), comment.begin(), comment.end());
        return *this;
    }

    dvi_builder& page(const std::vector<dvi_def>& defs) {
        const auto at = static_cast<int64_t>(bytes_.size());
        bytes_.push_back(139);
        for (int i = 0; i < 10; ++i) u32(i == 0 ? static_cast<uint32_t>(++pages_) : 0);
        u32(static_cast<uint32_t>(last_bop_));
        last_bop_ = at;
        for (const dvi_def& d : defs) {
            def(d);
            fnt(d.number);
            bytes_.push_back(65);  // set_char 'A'
        }
        bytes_.push_back(140);
        page_ends_.push_back(bytes_.size());
        return *this;
    }

    dvi_builder& post(const std::vector<dvi_def>& defs, std::size_t trailing = 0) {
        post_at_ = bytes_.size();
        bytes_.push_back(248);
        u32(static_cast<uint32_t>(last_bop_));
        u32(25400000);
        u32(473628672);
        u32(mag_);
        u32(43725786);  // l: the tallest page
        u32(30785863);  // u: the widest
        bytes_.push_back(0);
        bytes_.push_back(2);  // s: the stack's depth
        bytes_.push_back(0);
        bytes_.push_back(static_cast<uint8_t>(pages_));
        for (const dvi_def& d : defs) def(d);
        post_post_at_ = bytes_.size();
        bytes_.push_back(249);
        u32(static_cast<uint32_t>(post_at_));
        bytes_.push_back(2);
        std::size_t n = trailing != 0 ? trailing : 4 + (4 - bytes_.size() % 4) % 4;
        bytes_.insert(bytes_.end(), n, 223);
        return *this;
    }

    // Raw bytes, for what no builder step writes.
    dvi_builder& raw(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }

    std::vector<uint8_t> build() const { return bytes_; }
    // The length of the file after each page's eop.
    const std::vector<std::size_t>& page_ends() const { return page_ends_; }
    std::size_t post_at() const { return post_at_; }
    std::size_t post_post_at() const { return post_post_at_; }

private:
    void u32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void def(const dvi_def& d) {
        if (d.number < 256) {
            bytes_.push_back(243);
            bytes_.push_back(static_cast<uint8_t>(d.number));
        } else {
            bytes_.push_back(246);
            u32(d.number);
        }
        u32(d.check_sum);
        u32(static_cast<uint32_t>(d.scaled));
        u32(static_cast<uint32_t>(d.design));
        bytes_.push_back(static_cast<uint8_t>(d.area.size()));
        bytes_.push_back(static_cast<uint8_t>(d.name.size()));
        bytes_.insert(bytes_.end(), d.area.begin(), d.area.end());
        bytes_.insert(bytes_.end(), d.name.begin(), d.name.end());
    }
    void fnt(uint32_t number) {
        if (number < 64) {
            bytes_.push_back(static_cast<uint8_t>(171 + number));
        } else {
            bytes_.push_back(238);
            u32(number);
        }
    }

    std::vector<uint8_t> bytes_;
    uint32_t mag_ = 1000;
    uint32_t pages_ = 0;
    int64_t last_bop_ = -1;
    std::size_t post_at_ = 0, post_post_at_ = 0;
    std::vector<std::size_t> page_ends_;
};

}  // namespace testing
