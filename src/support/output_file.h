// The output file's whole life, and the program's other dealings with the
// system about files: every POSIX call about the PXL file lives here.
//
// A regular output (or one that does not exist yet) is never written in
// place.  open_output creates a hidden temporary file beside it, exclusively
// and under a random name, and the PXL bytes go there; commit_output flushes
// it, has the system write it to the disk, closes it and renames it over
// the target, so that the target holds either its old bytes or the whole
// new font, never a part of one, whatever happens to the run.  After a
// fatal error discard_output removes the temporary, and the signals that
// end a run (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ) remove it too before
// they take their default action.  Only SIGKILL or a crash of the system can
// leave it behind, and then under its hidden name.
//
// The target is the named file with its symbolic links followed: the link
// stays and the file it leads to is replaced.  A new target gets the mode
// that creating it would give (0666 less the umask); a replaced one keeps
// its mode.  Outputs that are not regular files (the null device, a
// terminal, a FIFO, /dev/stdout) and a file that is the program's standard
// output or error are written directly and are never renamed over or
// removed.
//
// State: the one output of the run (output_file), and, for the signal
// handler, the temporary's path prepared while no signal can see it half
// written.  Only one output is open at a time in a process.
#pragma once

#include <cstdio>
#include <string>

#include "support/file_window.h"

enum class output_opened {
    ready,          // the file window is open for writing
    cannot_create,  // no temporary beside it, a read-only target, a directory, ...
    is_input,       // the target is the open input file
    is_gf_file,     // the target exists and begins as a GF file does
};

struct output_file {
    std::string target;  // the file that the commit replaces; empty when direct
    std::string temp;    // the hidden temporary beside it; empty when direct

    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();  // removes a temporary still held
};

// Before anything else: opens /dev/null on any of the descriptors 0, 1 and 2
// that is closed, so that no file of the run can take those numbers and a
// closed standard input reads as ended.
void guard_standard_descriptors();

// Prepares the output named f.name and, when it is ready, opens f for
// binary writing on it.  `input`, when given, is the open GF file, which the
// output must not be.  A ready output owns its temporary until commit_output or
// discard_output.
output_opened open_output(output_file& out, file_window& f, const file_window* input);

// Completes the output: flushes and closes f's stream (a regular file is
// first written to the disk) and renames the temporary over the target.
// False when any byte may have been lost; the temporary is then removed and
// the target stays as it was.
bool commit_output(output_file& out, file_window& f);

// After a fatal error: closes f's stream and removes the temporary, leaving
// the target as it was.  A direct output is only closed.
void discard_output(output_file& out, file_window& f);
