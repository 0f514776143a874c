// The command line of pxlfonts: every PXL font that DVI files need, made
// where a driver looks for it.
//
//   pxlfonts [--dpi N] [--mode MODE] [--dir DIR] [--jobs N] [--force] DVI-FILE...
//   pxlfonts --help | --version
//
// The fonts of every file given, each font at each resolution once, are
// looked for in DIR under the names dvilj4 looks for them by with
// PKFONTS=DIR//: NAME.RESOLUTIONpk.  Those missing (all of them with
// --force) are made by METAFONT and the converter (pxlfonts/make_font),
// several at once (pxlfonts/workers).  Standard output has one line a font
// as it is settled, then a summary; standard error has what is wrong with
// a file or the command, and on a terminal a progress line.
//
// Exit status: 0 when every font is in DIR, 1 when any is missing (a font
// that could not be made, a DVI file refused), 2 for a command line it
// doesn't take.
#pragma once

#include <cstdio>

#include "support/version.h"

namespace pxlfonts {

inline constexpr char version[] = QUILLMARK_RELEASE;

inline constexpr int exit_all_there = 0;
inline constexpr int exit_missing = 1;
inline constexpr int exit_usage = 2;

// Runs the program with its arguments; standard output and error are `out`
// and `err`.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace pxlfonts
