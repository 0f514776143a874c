// The command line of pxlshow: which of its three jobs to do, on what file.
//
//   pxlshow FONT.pxl                     check the file and list it
//   pxlshow --glyphs FONT.pxl [CODE...]  check it and draw characters
//   pxlshow --png SHEET.png FONT.pxl     check it and draw the whole font
//   pxlshow --help | --version
//
// Exit status: 0 for a sound file (and all asked done), 1 for a file that
// breaks the structure, cannot be read, lacks a character asked for, or a
// sheet that cannot be written, and 2 for a command line it doesn't take.
#pragma once

#include <cstddef>
#include <cstdio>

namespace pxlshow {

inline constexpr char version[] = "2.1";

inline constexpr int exit_sound = 0;
inline constexpr int exit_broken = 1;
inline constexpr int exit_usage = 2;

// Runs the program with its arguments; standard output and error are `out`
// and `err`.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// The plain job on bytes already in memory: checks them, prints the listing
// to `out` when the frame can be located and every problem to `err`, each
// under `name`.  Returns the exit status.
int check_and_list(const unsigned char* data, size_t size, const char* name, std::FILE* out,
                   std::FILE* err);

}  // namespace pxlshow
