// The command line of pxlshow: which of its jobs to do, on what files.
//
//   pxlshow [--long | --short] [--] FONT.pxl...   check the files and list them
//   pxlshow --glyphs FONT.pxl [CODE...]           check one and draw characters
//   pxlshow --png SHEET.png FONT.pxl              check one and draw the whole font
//   pxlshow --compare [--glyphs] A.pxl B.pxl      compare two fonts
//   pxlshow --help | --version
//
// A list of fonts is one summary line a file; --long gives each file's full
// listing instead, and one file given alone is listed in full unless
// --short is given.
//
// Exit status: 0 for sound files (and all asked done), 1 for a file that
// breaks the structure, cannot be read, lacks a character asked for, or a
// sheet that cannot be written, and 2 for a command line it doesn't take.
// A comparison is 0 for the same fonts, 1 for fonts that differ, and 2 for
// a command line it doesn't take or a file that is broken or unreadable.
#pragma once

#include <cstddef>
#include <cstdio>

#include "pxlshow/pxl_file.h"
#include "support/version.h"

namespace pxlshow {

inline constexpr char version[] = QUILLMARK_RELEASE;

inline constexpr int exit_sound = 0;
inline constexpr int exit_broken = 1;
inline constexpr int exit_usage = 2;

inline constexpr int exit_same = 0;
inline constexpr int exit_different = 1;

// Runs the program with its arguments; standard output and error are `out`
// and `err`.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// How a font in a list is shown.
enum class list_form { summary, full };

// Checks the font read from `in`, prints it under `name` in the given form
// to `out` and every problem to `err`.  Returns the exit status.
int check_and_list(pxl_input& in, const char* name, list_form form, std::FILE* out, std::FILE* err);

// Checks two fonts and compares them, as --compare does.  Returns the exit
// status.
int check_and_compare(pxl_input& a, const char* name_a, pxl_input& b, const char* name_b, bool draw, std::FILE* out,
                      std::FILE* err);

}  // namespace pxlshow
