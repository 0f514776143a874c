// The conversion run: the order of one conversion and its single exit route.
//
// convert_font runs a conversion on files that are already open: it prints
// the banner, has the postamble found and read, checks the preamble and
// echoes its comment, walks the GF commands from character to character
// (specials, yyy and no_op between them; boc and boc1 start a character,
// whose code and box are checked against the raster's limits before it is
// painted), and at post has the PXL directory and trailer written and prints
// the closing count.
//
// Every fatal error prints its message and unwinds to the run's entry
// (abort_run); the entry then has the output discarded (support/output_file):
// the PXL bytes written so far went to a temporary file, which goes, and the
// target keeps its old bytes.
#pragma once

#include "run_state.h"

// Runs a conversion on run.gf.gf_file (open for reading) and
// run.pxl.output (opened for writing by open_output_file).  Returns the exit
// status: 0 once the PXL file is complete and committed and the closing
// count has been printed, 1 after a fatal error, which leaves the target as
// it was.
int convert_font(run_state& run);

// The whole program: the file dialogue, then the conversion.
int quillmark_main(int argc, char** argv);
