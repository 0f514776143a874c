// The file dialogue: takes the GF and PXL file names from the command line
// (exactly one or two arguments), and otherwise, or when a file cannot be
// opened, asks for them on the console until the GF file is open for reading
// and the PXL file is created.
//
// Names are completed with the default extensions .gf and .pxl, the output
// defaults to the input's name without its extension (for an empty output
// name too, on the command line as at the prompt), one blank as the
// output answer selects the null device, and the reserved device names open
// their devices.  An output name that ends in a slash names a directory,
// which receives the default name's last component; one that is
// an existing device or FIFO, or a file open in the process (/dev/stdout),
// is used as it is, without an extension.  Names are used as completed, at
// any length, never cut.  Only an input that cannot be opened so is tried
// under the 8.3 form of its last component.  The output is prepared through
// support/output_file, whose creation of the temporary file is the test of
// whether it can be created.  Each refusal has its message, then a blank
// line, and the dialogue goes on: a name the system would refuse for its
// length (a path of PATH_MAX characters, a component over its file
// system's NAME_MAX), an input or output holding a byte 0, an output that
// is the open input file or an existing GF file (replacing it would lose a
// font), and an output that is the program's standard output or error (the
// report would go into the font; the null device stays allowed).  When an
// answer is needed and standard input has ended, the run ends, and so it
// does when the input opens but its first block cannot be read.
#pragma once

#include <string>

#include "run_state.h"

// `count` arguments in `args`, not counting the program's own name.
void choose_files(run_state& run, int count, char** args);

// The console routines that read the answers.

// Discards standard input up to and including the next line feed or carriage
// return (only one of a CR LF pair).  Returns at once at the end of input.
void skip_input_line();

// Reads standard input up to, not including, the first line feed or carriage
// return into `line`, whole, at any length; the line end itself stays
// unread.  Returns false when not a single character could be read: the
// input had ended.
bool read_input_line(std::string& line);
