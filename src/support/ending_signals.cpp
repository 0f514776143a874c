#include "support/ending_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// What the handler removes, written only while `armed` is 0 and the
// signals are blocked.
char armed_name[64];
volatile int armed_dir = -1;
volatile std::sig_atomic_t armed = 0;

std::vector<int> ending_signals() {
    std::vector<int> s = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGXFSZ, SIGQUIT, SIGUSR1,
                          SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
                          SIGSEGV, SIGBUS,  SIGILL,    SIGFPE,  SIGABRT, SIGSYS,  SIGTRAP};
#ifdef SIGSTKFLT
    s.push_back(SIGSTKFLT);
#endif
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) s.push_back(rt);
    return s;
}

// Only async-signal-safe calls: unlinkat, signal, raise.  The signal is
// blocked while its handler runs, so the raised one is taken, with its
// default action, as soon as the handler returns; a crash signal met again
// at the faulting instruction takes it too.
extern "C" void remove_and_die(int sig) {
    // The handler returns before the raised signal is taken: the code it
    // interrupted must not see another errno meanwhile.
    int saved = errno;
    if (armed) unlinkat(armed_dir, armed_name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals()) sigaddset(&set, s);
    return set;
}

}  // namespace

void install_ending_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = remove_and_die;
    action.sa_mask = ending_set();
    // Only a signal at its default action: one that the caller ignores
    // (nohup, a shell's background job) or that a handler already takes
    // (a sanitizer's) is left as it is.
    for (int s : ending_signals()) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) {
            sigaction(s, &action, nullptr);
        }
    }
}

ending_signals_blocked::ending_signals_blocked() {
    sigset_t block = ending_set();
    sigprocmask(SIG_BLOCK, &block, &old_);
}

ending_signals_blocked::~ending_signals_blocked() {
    if (!keep_) sigprocmask(SIG_SETMASK, &old_, nullptr);
}

void arm_removal(int dir_fd, const char* name) {
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::size_t n = std::strlen(name);
    if (n >= sizeof armed_name) return;
    std::memcpy(armed_name, name, n + 1);
    armed_dir = dir_fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = 1;
}

void disarm_removal() {
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
