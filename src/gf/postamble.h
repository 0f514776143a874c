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
#include <cstdio>

#include "support/messages.h"

struct run_state;

void locate_postamble(run_state& run);
void read_postamble(run_state& run);

// Prints a 16.16 fixed-point value with the fewest decimals (at most five)
// that identify it: 6554 prints 0.1, -98304 prints -1.5.
void print_fixed(report& out, int32_t s);

// The nearest integer, halves away from zero.
int32_t round_nearest(double x);

// The magnification that a horizontal resolution of hppp (16.16 pixels per
// point) stands for: 1000 at 200 pixels per inch.
int32_t mag_from_hppp(int32_t hppp);
