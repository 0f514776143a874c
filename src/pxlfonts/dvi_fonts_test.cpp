/*
 * Tests the font reader on DVI files built in memory, and the loader on a file in a temporary
 * directory. One table holds files that must be read and compares their fonts, sizes and
 * magnification; another holds files with a single fault and expects both its kind and its
 * wording. A further test cuts one file at every possible length. The builder gives the positions
 * of post, post_post and the page ends, so that cases can change or cut a file at an exact byte.
 */
#include "pxlfonts/dvi_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dvi_builder.h"
#include "temp_dir.h"

namespace pxlfonts {
namespace {

using testing::dvi_builder;
using testing::dvi_def;

// Sizes count 65536 to the point: 655360 is 10 points and 458752 is 7.
const dvi_def cmr10{0, 0x4BF16079, 655360, 655360, "cmr10", ""};
// 655360 * 1.44 is 943718.4, cut to 943718. The name is that of cmr10 but the number differs, so
// the two are separate fonts and do not clash.
const dvi_def cmr10_big{1, 0x4BF16079, 943718, 655360, "cmr10", ""};  // scaled 1440
const dvi_def cmmi7{2, 0x0D4F1A2B, 458752, 458752, "cmmi7", ""};
const dvi_def cmss10_local{300, 0x12345678, 786432, 655360, "cmss10", "fonts/"};  // at 12pt, fnt_def4

dvi_file read(const std::vector<uint8_t>& bytes) { return read_dvi_fonts(bytes.data(), bytes.size()); }

// name, scaled, design, for comparing.
std::vector<std::string> listed(const dvi_file& f) {
    std::vector<std::string> out;
    for (const dvi_font& d : f.fonts) {
        // The area goes straight before the name, as in "fonts/cmss10 786432/655360". Number and
        // check sum are left out, so they need a check of their own.
        out.push_back(d.area + d.name + " " + std::to_string(d.scaled) + "/" + std::to_string(d.design));
    }
    return out;
}

// The fonts are given in the order expected from the reader, since the vectors are compared
// element by element.
struct sound_case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t mag;
    bool from_pages;
    std::vector<std::string> fonts;
};

TEST(dvi_fonts, ReadsThePostamblesFontsTheMagnificationAndTheSizes) {
    const std::vector<sound_case> cases = {
        {"one font at its design size",
         dvi_builder().pre().page({cmr10}).post({cmr10}).build(),
         1000,
         false,
         {"cmr10 655360/655360"}},
        {"the magnification of \\magstep1",
         dvi_builder().pre(1200).page({cmr10}).post({cmr10}).build(),
         1200,
         false,
         {"cmr10 655360/655360"}},
        {"a scaled font beside the font, and an area",
         dvi_builder().pre().page({cmr10, cmr10_big, cmss10_local}).post({cmr10, cmr10_big, cmss10_local}).build(),
         1000,
         false,
         {"cmr10 655360/655360", "cmr10 943718/655360", "fonts/cmss10 786432/655360"}},
        {"fonts defined only in the postamble",
         dvi_builder().pre().page({}).post({cmr10, cmmi7}).build(),
         1000,
         false,
         {"cmr10 655360/655360", "cmmi7 458752/458752"}},
        {"a font defined twice the same way, once",
         dvi_builder().pre().page({cmr10}).post({cmr10, cmmi7, cmr10}).build(),
         1000,
         false,
         {"cmr10 655360/655360", "cmmi7 458752/458752"}},
        {"no postamble: the pages' fonts",
         dvi_builder().pre().page({cmr10}).page({cmmi7, cmr10}).build(),
         1000,
         true,
         {"cmr10 655360/655360", "cmmi7 458752/458752"}},
        {"seven 223s",
         dvi_builder().pre().page({cmr10}).post({cmr10}, 7).build(),
         1000,
         false,
         {"cmr10 655360/655360"}},
    };
    for (const sound_case& c : cases) {
        SCOPED_TRACE(c.name);
        const dvi_file f = read(c.bytes);
        // A failed ASSERT leaves the whole test, so later cases do not run; a failed EXPECT lets
        // them go on.
        ASSERT_EQ(f.fault, dvi_fault::none) << f.problem;
        EXPECT_EQ(f.mag, c.mag);
        EXPECT_EQ(f.num, 25400000u);
        EXPECT_EQ(f.den, 473628672u);
        EXPECT_EQ(f.from_pages, c.from_pages);
        EXPECT_EQ(listed(f), c.fonts);
    }
    // Checks the two fields that listed() omits. 300 needs more than one byte (1 * 256 + 44), so
    // the number must be put together from several.
    const dvi_file f = read(dvi_builder().pre().page({cmss10_local}).post({cmss10_local}).build());
    ASSERT_EQ(f.fonts.size(), 1u);
    EXPECT_EQ(f.fonts[0].number, 300u);
    EXPECT_EQ(f.fonts[0].check_sum, 0x12345678u);
}

// `problem` need only be a part of the message, which lets a case leave out byte positions that
// depend on the builder.
struct refused_case {
    const char* name;
    std::vector<uint8_t> bytes;
    dvi_fault fault;
    const char* problem;
};

// Takes the vector by value, so the caller's file stays whole for the next case. at() throws if
// the position is outside the file.
std::vector<uint8_t> with_byte(std::vector<uint8_t> b, std::size_t at, uint8_t v) {
    b.at(at) = v;
    return b;
}

TEST(dvi_fonts, RefusesFilesThatAreNotDviCutShortOrBroken) {
    // The builder is kept beside its bytes because the cases below also need its positions.
    const dvi_builder sound = [] {
        dvi_builder b;
        b.pre().page({cmr10}).post({cmr10});
        return b;
    }();
    const std::vector<uint8_t> good = sound.build();
    const std::size_t pp = sound.post_post_at();
    std::vector<uint8_t> no_post_post = good;
    // With this byte gone, the one before it stands six bytes ahead of the closing 223s, where the
    // reader looks for post_post.
    no_post_post.erase(no_post_post.begin() + static_cast<std::ptrdiff_t>(pp));
    dvi_def zero_design = cmr10;
    zero_design.design = 0;
    // Same number as cmr10 but 11 points instead of 10, which makes the second definition a
    // contradiction and not a repeat.
    dvi_def other_cmr10 = cmr10;
    other_cmr10.scaled = 720896;
    // From post_post at pp, the bytes pp + 1 to pp + 4 hold the pointer and pp + 5 the
    // identification byte, so adding 1 at pp + 4 makes the pointer miss post. The first opcode
    // after the 29 fixed bytes of post is at post_at() + 29. The 250 follows a finished page, so
    // it is refused between pages and not by the count of parameter bytes.
    const std::vector<refused_case> cases = {
        {"a GF file", {247, 131, 0, 0, 0, 0}, dvi_fault::not_dvi, "its identification byte is 131, not 2"},
        {"a wrong id byte", dvi_builder().pre(1000, 3).page({cmr10}).post({cmr10}).build(), dvi_fault::not_dvi,
         "its identification byte is 3, not 2"},
        {"text", {'%', '!', 'P', 'S'}, dvi_fault::not_dvi, "it does not begin with a DVI preamble"},
        {"an empty file", {}, dvi_fault::cut_short, "it is empty"},
        {"a missing post_post", no_post_post, dvi_fault::broken_postamble,
         "it has no post_post before its closing identification byte"},
        {"another id byte at the end", with_byte(good, pp + 5, 3), dvi_fault::broken_postamble,
         "the identification byte at its end is 3, not 2"},
        {"post_post pointing elsewhere", with_byte(good, pp + 4, static_cast<uint8_t>(good[pp + 4] + 1)),
         dvi_fault::broken_postamble, "not to post"},
        {"a command in the postamble", with_byte(good, sound.post_at() + 29, 140), dvi_fault::broken_postamble,
         "of its postamble is 140, not a font definition"},
        {"a font defined twice, differently", dvi_builder().pre().page({cmr10}).post({cmr10, other_cmr10}).build(),
         dvi_fault::broken_postamble, "font 0 is defined twice, differently"},
        {"a design size of 0", dvi_builder().pre().page({}).post({zero_design}).build(), dvi_fault::broken_postamble,
         "font 0 has a design size of 0"},
        {"a magnification of 0", dvi_builder().pre(0).page({cmr10}).post({cmr10}).build(), dvi_fault::broken,
         "its magnification is 0"},
        {"a page begun and cut short", dvi_builder().pre().page({cmr10}).raw({139}).build(), dvi_fault::cut_short,
         "it ends in a page"},
        {"an opcode no page holds", dvi_builder().pre().page({}).raw({250}).build(), dvi_fault::broken,
         "is 250, between pages"},
        {"a preamble alone", dvi_builder().pre().build(), dvi_fault::cut_short, "it ends before its first page"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const dvi_file f = read(c.bytes);
        EXPECT_EQ(f.fault, c.fault) << f.problem;
        EXPECT_NE(f.problem.find(c.problem), std::string::npos) << f.problem;
        // This also covers fonts accepted before the fault: in the case of the contradicting
        // definitions, the first cmr10 was already stored.
        EXPECT_TRUE(f.fonts.empty());
    }
}

// Every length a file can be cut to: each is cut short, except where the
// cut leaves whole pages (their fonts stand for the postamble) or leaves
// four 223s or more.
TEST(dvi_fonts, AFileCutAtAnyByteIsCutShortUnlessItsPagesAreWhole) {
    dvi_builder b;
    // Seven 223s are written so that the last few cuts still leave the four that the reader asks
    // for.
    b.pre(1095).page({cmr10}).page({cmr10_big, cmss10_local}).post({cmr10, cmr10_big, cmss10_local}, 7);
    const std::vector<uint8_t> whole = b.build();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
        const dvi_file f = read_dvi_fonts(whole.data(), n);
        const std::vector<std::size_t>& ends = b.page_ends();
        // True when four bytes or more are gone, which leaves at most three of the seven 223s.
        // Cutting exactly three leaves four, and the file is read through its postamble.
        if (n + 3 < whole.size()) {
            const auto page = std::find(ends.begin(), ends.end(), n);
            if (page == ends.end()) {
                EXPECT_EQ(f.fault, dvi_fault::cut_short) << f.problem;
                continue;
            }
            ASSERT_EQ(f.fault, dvi_fault::none) << f.problem;
            EXPECT_TRUE(f.from_pages);
            // The first page defines one font and the second adds two, so a cut after the first
            // page gives 1 and a cut after the second gives 3.
            EXPECT_EQ(f.fonts.size(), page == ends.begin() ? 1u : 3u);
        } else {
            ASSERT_EQ(f.fault, dvi_fault::none) << f.problem;  // four to six of the seven 223s
            EXPECT_FALSE(f.from_pages);
            EXPECT_EQ(f.fonts.size(), 3u);
        }
    }
}

TEST(dvi_fonts, LoadsAFileAndSaysWhenItCannot) {
    temp_dir dir;
    const std::vector<uint8_t> bytes = dvi_builder().pre().page({cmr10}).post({cmr10}).build();
    dir.write("story.dvi", bytes);
    std::vector<unsigned char> got;
    std::string error;
    ASSERT_TRUE(load_dvi_file(dir.file("story.dvi").c_str(), got, error)) << error;
    // Comparing all the bytes shows that the loader changes nothing and stops neither early nor
    // late.
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), bytes);
    EXPECT_FALSE(load_dvi_file(dir.file("absent.dvi").c_str(), got, error));
    // The part after the colon is the system's own text for a missing file, so this line depends
    // on the platform's wording.
    EXPECT_EQ(error, "cannot be opened: No such file or directory");
}

}  // namespace
}  // namespace pxlfonts
