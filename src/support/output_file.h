// The output file's whole life: the temporary, the writes, the commit, the
// copy.  The converter's PXL file, pxlshow's PNG sheet and pxlfonts' fonts
// are written through it: the PXL writer puts every byte with output_put,
// the sheet's encoder writes on the record's stream.  The input is read elsewhere (support/file_window);
// here it is only looked at, to refuse it as the output.
//
// What the name reaches is found by one walk of it (support/name_walk),
// which judges every symbolic link on the way and what it finds at the end,
// and opens it for writing without creating or truncating anything; the
// temporary is then made and renamed in the directory that walk reached.
//
// A regular output (or a new one) is never written in place.  The bytes go
// to a private temporary, `.quillmark-XXXXXXXXXX.tmp` beside the target,
// created exclusively under a random name with the mode 0600, so that
// nobody else can open it while it is written.  The commit flushes it,
// gives it the final owner, group and mode (a replaced file's, or 0666 less
// the umask for a new one), has the system write it to the disk, renames it
// over the target and writes the directory to the disk: the target holds
// either its old bytes or the whole new font, never a part of one.
//
// A target that a rename would give another identity, or that a rename
// cannot replace, keeps its identity instead: another hard link to it, an
// owner or group that this run cannot give a new file, an access control
// list or another extended attribute, which a new file would lack (and
// with it the access they grant or withhold), a sticky directory
// where the rename would be refused, a file mounted over its name, a
// directory without room for the temporary (then the temporary goes to
// $TMPDIR, or /tmp).  These are known before the conversion starts.  The
// font is completed in the temporary, written to the disk, then copied into
// the existing file, which is written to the disk too; only then does the
// temporary go.  One run at a time copies into a file (an exclusive lock on
// it), and no ending signal is taken during the copy.  If the copy
// fails, the temporary is kept (`kept`): it holds the whole font.
//
// After a failure discard_output_file removes the temporary, and every
// signal whose default action ends the process removes it too before it
// takes that action (support/ending_signals).  Only SIGKILL or a crash of
// the process or the system can leave it, and then under its hidden name;
// during the copy into an existing file, they leave a part of the output
// under its name, with the whole in the temporary.  Devices and FIFOs are
// written directly and are never renamed over or removed.  An output that
// is the program's standard output or error is refused, except for the
// null device: the report and the output would be mixed in it; so is a
// terminal, which binary bytes would garble.
//
// State: the one output of the run (output_file): its name, its stream and
// its temporary, which is the one that the signal handler removes.  Only one
// output is open at a time in a process.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

struct output_place;

enum class output_opened {
    ready,          // open for writing
    cannot_create,  // a read-only target, a directory, no room for a temporary, a planted link, ...
    is_input,       // the target is the open input file
    is_gf_file,     // the target exists and begins as a GF file does
    is_report,      // the target is the program's standard output or error
    is_terminal,    // the target is a terminal
};

struct output_file {
    std::string name;             // the name the messages show; the caller sets it, nothing here changes it
    std::FILE* stream = nullptr;  // open_output_file's stream, until the commit or discard
    std::string temp;             // the temporary's path; empty when direct
    bool copy_in = false;         // the commit copies into the target, keeping its identity
    std::string kept;             // after a failed copy: the temporary, which holds the whole output
    int error = 0;                // the system's reason for the last failure to create or write
    // Called once before the copy waits for another program's lock on the
    // target, so that the caller can say why the run waits.
    std::function<void(const output_file&)> before_waiting;

    // The system's view of them, for the commit.
    int dir_fd = -1;          // the temporary's directory (the target's, unless copy_in)
    std::string temp_base;    // the temporary's name in dir_fd
    std::string target_base;  // the target's name in dir_fd (not copy_in)
    int target_fd = -1;       // an existing target, open for writing; -1 for a new one
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // the final mode

    // The stream's buffer for the temporary and the null device (its size
    // in buffer_bytes); it outlives every stream of the record.
    std::unique_ptr<char[]> buffer;
    std::size_t buffer_bytes = 0;
    // The temporary's descriptor, which its stream writes through this unit,
    // so that a failed write leaves the system's reason in `error`.
    int temp_fd = -1;

    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();  // removes a temporary still held
};

// Before anything else: opens /dev/null on any of the descriptors 0, 1 and 2
// that is closed, so that no file of the run can take those numbers and a
// closed standard input reads as ended.
void guard_standard_descriptors();

// True when two statuses are of one file: the same device and inode.
bool same_file(const struct stat& a, const struct stat& b);

// Prepares the output `name` and, when it is ready, opens out.stream for
// binary writing on it.  The name is opened as it stands: a reserved device
// name is the caller's to translate.  out.name is left as it is.
// `input_fd`, when not -1, is the open input file, which the output must not
// be.  A ready output owns its temporary until the commit or the discard.
// Any other result leaves the system's reason in out.error, where it has one.
output_opened open_output_file(output_file& out, const char* name, int input_fd);

// The same for what a walk of the output's name has reached.
output_opened open_output_at(output_file& out, output_place place, int input_fd);

// Writes the n bytes at `bytes` to a ready output, with one unlocked call on
// its stream.  A failure sets the stream's error indicator, which
// output_failed and the commit see; on the temporary it also leaves the
// system's reason in out.error (a direct output's stream keeps none).
inline void output_put(output_file& out, const unsigned char* bytes, std::size_t n) {
    fwrite_unlocked(bytes, 1, n, out.stream);
}

// True when a byte written so far may have been lost (the stream's error
// indicator), or when there is no stream.
inline bool output_failed(const output_file& out) { return out.stream == nullptr || ferror_unlocked(out.stream) != 0; }

// Completes the output: flushes and closes the stream and puts the bytes in
// place as above.  False when any byte may have been lost; the target is
// then as it was, except after a failed copy into it, when `kept` names the
// temporary that holds the whole output; out.error holds the reason.  When
// another program holds a lock on a target to be filled in place, the copy
// calls out.before_waiting, then waits for it.  A signal during the copy takes
// effect when the copy is over; after a failed copy the ending signals stay
// blocked, so that the caller's message naming `kept` is said before the
// program ends.
bool commit_output_file(output_file& out);

// After a failure: closes the stream and removes the temporary, leaving the
// target as it was.  A direct output is only closed.
void discard_output_file(output_file& out);
