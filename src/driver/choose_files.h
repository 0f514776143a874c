// The file dialogue: takes the GF and PXL file names from the command line
// (exactly one or two arguments), and otherwise, or when a file cannot be
// opened, asks for them on the console until the GF file is open for reading
// and the PXL file is created.
//
// Names are completed with the default extensions .gf and .pxl, the output
// defaults to the input's name without its extension, one blank as the
// output answer selects the null device, and the reserved device names open
// their devices.  Names are used as completed, never cut; only an input
// that cannot be opened so is tried under the 8.3 form of its last
// component.  The output is prepared through support/output_file, whose
// creation of the temporary file is the test of whether it can be created.
// An output that is the open input file, or an existing GF file, is refused
// like one that cannot be created: replacing it would lose a font.  When an
// answer is needed and standard input has ended, the run ends.
#pragma once

#include "run_state.h"

// `count` arguments in `args`, not counting the program's own name.
void choose_files(run_state& run, int count, char** args);
