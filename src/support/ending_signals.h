// The removal of a temporary file on every signal whose default action ends
// the process: those a user, a shell or the system sends (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ, the real-time
// signals from 32 on, ...) and those of a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGSYS, SIGTRAP).  The handler removes the file, then takes the
// signal's default action.  A signal that the process ignores or handles
// itself is left as it is.
//
// State: the one file armed, as a directory descriptor and a name in it, so
// that the handler needs no path of any length; set and cleared only with
// the signals blocked.  Only SIGKILL, a crash of the system or a power
// failure can leave the file behind.
//
// Signals 32 and 33, which the C library keeps for itself, are caught and
// blocked through the kernel's own calls (Linux-only), so the masks here
// are the kernel's: one bit a signal, signal n at bit n - 1.
#pragma once

#include <csignal>
#include <cstdint>

// Installs the handler, once per process.
void install_ending_handlers();

// Blocks the ending signals for a scope, so that the handler never sees a
// file half made, half armed or half renamed.
class ending_signals_blocked {
public:
    ending_signals_blocked();
    ~ending_signals_blocked();
    ending_signals_blocked(const ending_signals_blocked&) = delete;
    ending_signals_blocked& operator=(const ending_signals_blocked&) = delete;

    // Leaves them blocked beyond the scope, for the rest of the process:
    // one that came meanwhile must not end it before it has said what it
    // must.
    void keep_blocked() { keep_ = true; }

private:
    uint64_t old_ = 0;
    bool keep_ = false;
};

// The handler removes `name` (fewer than 64 characters) in the directory
// `dir_fd` from now on.  Call with the signals blocked.
void arm_removal(int dir_fd, const char* name);

// The handler removes nothing from now on.
void disarm_removal();
