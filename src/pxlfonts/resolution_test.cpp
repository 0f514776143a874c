/*
 * Pins down the arithmetic of resolutions, METAFONT's mag expressions and the guessed modes. The
 * table of driver results is run at two printer resolutions through font_resolution, so it covers
 * the rounding and the magstep correction together; magstep_fixed is then tried alone near its
 * one-dot limit. The remaining tests compare whole strings, because the exact text is what
 * METAFONT or the user gets.
 */
#include "pxlfonts/resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pxlfonts {
namespace {

struct asked_case {
    const char* font;
    // Both in the same unit, as only their ratio enters the result.
    int32_t scaled, design;
    uint32_t mag;
    int32_t at300, at600;  // what dvilj4 asks for at -R300 and -R600
};

// Sizes as TeX writes them in DVI files, and the resolutions dvilj4 asked
// for them on this machine's TeX Live.
TEST(font_resolution, IsWhatTheDriverAsksFor) {
    // The fourth row at 300: 717619/655360 gives 1095 thousandths, taken as 1.095445115; times 1.2
    // and 300 that is 394.36, or 1972 fifths, which is 394.4 and rounds to 394.
    const std::vector<asked_case> cases = {
        {"cmr10", 655360, 655360, 1000, 300, 600},
        {"cmr10 at \\magstep1", 655360, 655360, 1200, 360, 720},
        {"cmr10 at \\magstephalf", 655360, 655360, 1095, 329, 657},
        {"cmr10 scaled \\magstephalf at \\magstep1", 717619, 655360, 1200, 394, 789},
        {"cmr10 scaled \\magstep1 at \\magstephalf", 717619, 655360, 1095, 360, 720},
        {"cmr10 scaled \\magstep2 at \\magstep1", 943718, 655360, 1200, 518, 1037},
        {"cmr10 scaled \\magstep2 at \\magstephalf", 943718, 655360, 1095, 473, 946},
        {"cmr10 scaled 2074 at \\magstep1", 1359216, 655360, 1200, 746, 1493},
        {"cmr7 at 9pt at \\magstep1", 589824, 458752, 1200, 463, 926},
        {"cmr5 at 7.3pt at \\magstep1", 478413, 327680, 1200, 526, 1051},
        {"cmss10 scaled 900 at \\magstep1", 589824, 655360, 1200, 324, 648},
        {"cmtt10 scaled 833 at \\magstep1: the printer's own", 545914, 655360, 1200, 300, 600},
        {"cmbx10 at 11pt at \\magstep1", 720896, 655360, 1200, 396, 792},
        // A scale a hair below a half thousandth is taken in thousandths,
        // rounded: 564.99... is 565, and 955 is 286.5 dots, rounded up.
        {"cmr10 scaled 565", 370278, 655360, 1000, 169, 339},
        {"cmr10 scaled 955", 625868, 655360, 1000, 287, 573},
        {"cmr10 scaled 825", 540672, 655360, 1000, 248, 495},
    };
    for (const asked_case& c : cases) {
        SCOPED_TRACE(c.font);
        EXPECT_EQ(font_resolution(300, c.scaled, c.design, c.mag), c.at300);
        EXPECT_EQ(font_resolution(600, c.scaled, c.design, c.mag), c.at600);
    }
}

TEST(font_resolution, IsZeroBeyondWhatAFontCanBe) {
    // The scale, about 1.3e11 thousandths, passes the first limit; the product with the
    // magnification is what goes beyond max_resolution.
    EXPECT_EQ(font_resolution(max_resolution, (1 << 27) - 1, 1, 1u << 31), 0);
    // The scale rounds to 0 thousandths, so the product falls below one dot.
    EXPECT_EQ(font_resolution(300, 1, (1 << 27) - 1, 1), 0);
    // The smallest resolution that is still a font: 5 fifths, exactly one dot.
    EXPECT_EQ(font_resolution(1, 1, 1, 1000), 1);
}

TEST(magstep_fixed, TakesTheMagstepWithinOneDot) {
    EXPECT_EQ(magstep_fixed(328, 300), 329);  // \magstephalf
    EXPECT_EQ(magstep_fixed(359, 300), 360);  // \magstep1
    // The neighbours are 329 and 360, both further off than one dot.
    EXPECT_EQ(magstep_fixed(350, 300), 350);  // between magsteps
    EXPECT_EQ(magstep_fixed(251, 300), 250);  // a magstep down
    // 300/1.095445115 is 273.86, which rounds to 274.
    EXPECT_EQ(magstep_fixed(274, 300), 274);  // half a magstep down
    // Already the magstep's own value, 600 times 1.728 rounded, so it must come back unchanged.
    EXPECT_EQ(magstep_fixed(1037, 600), 1037);
    EXPECT_EQ(magstep_fixed(1036, 600), 1037);  // \magstep3
}

TEST(mf_mag, IsTheWholePartAndAFractionOverThePrintersResolution) {
    EXPECT_EQ(mf_mag(300, 300), "1+0/300");
    EXPECT_EQ(mf_mag(360, 300), "1+60/300");
    EXPECT_EQ(mf_mag(746, 300), "2+146/300");
    EXPECT_EQ(mf_mag(1493, 600), "2+293/600");
    // Below the printer's resolution the whole part is 0 but is still written.
    EXPECT_EQ(mf_mag(250, 300), "0+250/300");
    // METAFONT's numbers stay below 4096.
    EXPECT_EQ(mf_mag(5000, 5000), "1+0/(4000+1000)");
    EXPECT_EQ(mf_mag(8000, 8000), "1+0/(2*4000)");
    EXPECT_EQ(mf_mag(9001, 9001), "1+0/(2*4000+1001)");
    // The remainder 5824 and the base are both above 4000, so each side of the fraction becomes a
    // sum or product of its own.
    EXPECT_EQ(mf_mag(13824, 8000), "1+(4000+1824)/(2*4000)");
    EXPECT_EQ(mf_mag(5000, 1), "(4000+1000)+0/1");
}

TEST(guessed_mode, IsTheUsualModeForTheResolution) {
    EXPECT_STREQ(guessed_mode(300), "cx");
    EXPECT_STREQ(guessed_mode(600), "ljfour");
    EXPECT_STREQ(guessed_mode(1200), "ultre");
    EXPECT_STREQ(guessed_mode(85), "sun");
    EXPECT_STREQ(guessed_mode(8000), "dpdfezzz");
    // Only an exact resolution has a mode; a near one does not borrow its neighbour's.
    EXPECT_EQ(guessed_mode(301), nullptr);
    EXPECT_EQ(guessed_resolutions(), "85, 100, 180, 300, 360, 400, 600, 720, 1200, 1270, 8000");
}

}  // namespace
}  // namespace pxlfonts
