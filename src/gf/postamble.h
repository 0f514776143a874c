// The postamble reader: finds the GF postamble from the end of the file,
// checks the bytes that lead to it and end the file, prints the font's
// parameters and keeps them, with the TFM width of every listed character,
// for the PXL directory and trailer.
//
// A GF file ends with
//   post p[4] ds[4] cs[4] hppp[4] vppp[4] min_m[4] max_m[4] min_n[4] max_n[4]
//   locators (char_loc c dx[4] dy[4] w[4] p[4], char_loc0 c dm w[4] p[4],
//             no_op) in any order and number
//   post_post q[4] i 223 223 223 223 ...
// where q points back to post and i is the identification byte 131.  The
// file is found from its end: backward over the 223s to the identification
// byte, then through q to post.
#pragma once

#include <cstdint>

#include "font/font.h"
#include "gf/reader.h"
#include "support/report.h"

// Finds the postamble from the end of the file and leaves the reader just
// after its post command.  Ends the run when the bytes that lead to it are
// not sound.
void locate_postamble(gf_reader& gf, report& rep);

struct postamble {
    font_params font;
    int64_t pos = 0;  // of the post command
};

// Reads the postamble that locate_postamble found, prints the font's
// parameters and stores the TFM width of every character it lists.
postamble read_postamble(gf_reader& gf, report& rep, char_entries& chars);

// Prints a 16.16 fixed-point value with the fewest decimals (at most five)
// that identify it: 6554 prints 0.1, -98304 prints -1.5.
void print_fixed(report& out, int32_t s);
