/*
 * Checks how a failed conversion is put into words and which names may reach METAFONT's command
 * line. A table pairs converter reports, and the lines printed beside them, with the exact reason
 * conversion_failure must return. The name tests then give takes_font_name and takes_mode_name
 * strings on both sides of their rules. The tests share no state and set up no files.
 */
#include "pxlfonts/make_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pxlfonts {
namespace {

struct failure_case {
    const char* name;
    const char* report;
    // What was printed beside the report, empty when nothing was. In the last case the reason
    // carries it in parentheses, without the program's name and the line end.
    const char* hints;
    const char* reason;
};

// The converter's report ends with its fatal message, after the marks of
// the characters converted; the reason is that message, and for a font that
// no PXL file holds, says so.
TEST(conversion_failure, IsTheConvertersMessageAndSaysWhenNoPxlFileHoldsTheFont) {
    // A mark may still be open when the message comes, as in "[65][66 Bad GF file", and must be
    // cut off with the closed ones.
    const std::vector<failure_case> cases = {
        {"a box no raster holds",
         "This is Quillmark\n'METAFONT output'\n[65][66] Character too large: a raster for its box of 70000 by 2 "
         "pixels would hold more than 16777216!",
         "",
         "too large for a PXL file (Character too large: a raster for its box of 70000 by 2 pixels would hold more "
         "than 16777216!)"},
        {"a width beyond the directory's field",
         "[0][1]\n Character of 70000 by 1 pixels: a PXL file holds at most "
         "65535 by 65535!",
         "", "too large for a PXL file (Character of 70000 by 1 pixels: a PXL file holds at most 65535 by 65535!)"},
        {"offsets beyond the directory's field",
         "[0]\n Character offsets 40000 and 0: a PXL file holds -32768 to 32767!", "",
         "too large for a PXL file (Character offsets 40000 and 0: a PXL file holds -32768 to 32767!)"},
        {"a code beyond 127", "[1][200 Character number too large", "",
         "too large for a PXL file (Character number too large)"},
        {"a file beyond its word addresses", "[65]\n Output file fonts/x.300pk outgrows its 32-bit word addresses!", "",
         "too large for a PXL file (Output file fonts/x.300pk outgrows its 32-bit word addresses!)"},
        {"a GF file cut short", "[65][66 Bad GF file: char ended unexpectedly!", "",
         "the converter: Bad GF file: char ended unexpectedly!"},
        {"a write that failed, with the system's reason", "[65]\n Cannot write output file fonts/x.300pk!",
         "quillmark: fonts/x.300pk: No space left on device\n",
         "the converter: Cannot write output file fonts/x.300pk! (fonts/x.300pk: No space left on device)"},
    };
    for (const failure_case& c : cases) {
        // Names the row in a failure's output, since every row fails at the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conversion_failure(c.report, c.hints), c.reason);
    }
}

TEST(font_names, AreWhatMetafontCanBeGivenToInput) {
    for (const char* name : {"cmr10", "ec-lmr10", "my_font+1"}) EXPECT_TRUE(takes_font_name(name)) << name;
    // Each of these breaks one rule: nothing at all, a path, a semicolon, a space, a dot.
    for (const char* name : {"", "../cmr10", "cmr10;end", "cm r10", "cmr10.mf"}) {
        EXPECT_FALSE(takes_font_name(name)) << name;
    }
    // Every letter here is allowed, so only the length can refuse it.
    EXPECT_FALSE(takes_font_name(std::string(65, 'a')));
    EXPECT_TRUE(takes_mode_name("ljfour"));
    // A semicolon would end the mode's assignment and let METAFONT read the rest as commands.
    EXPECT_FALSE(takes_mode_name("cx;end"));
    EXPECT_FALSE(takes_mode_name(""));
}

}  // namespace
}  // namespace pxlfonts
