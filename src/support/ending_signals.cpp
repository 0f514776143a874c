#include "support/ending_signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

// Linux-only: the two lowest real-time signals, 32 and 33, end a process
// by default like the others, but the C library keeps them for its threads
// and refuses them to sigaction and sigprocmask.  This program has one
// thread, so it takes them through the kernel's own calls: its action
// (struct kernel_action below, the kernel's layout) and its mask of 64
// signals.
constexpr int library_signals[] = {32, 33};
constexpr std::size_t kernel_set_bytes = sizeof(uint64_t);

struct kernel_action {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

bool kernel_action_of(int sig, const kernel_action* now, kernel_action* old) {
    return syscall(SYS_rt_sigaction, sig, now, old, kernel_set_bytes) == 0;
}

uint64_t kernel_bit(int sig) { return uint64_t{1} << (sig - 1); }

// Sets the signal's action back to its default: signal() would refuse the
// library's two.
void set_default(int sig) {
    kernel_action action{};
    if (!kernel_action_of(sig, nullptr, &action)) return;
    action.handler = SIG_DFL;
    kernel_action_of(sig, &action, nullptr);
}

// Only async-signal-safe calls: unlinkat and the kernel's own.  The signal
// is blocked while its handler runs, so the one sent again is taken, with
// its default action, as soon as the handler returns; a crash signal,
// raised again by its fault when the handler returns, takes it too.
extern "C" void remove_and_die(int sig) {
    // The handler returns before the signal sent again is taken: the code
    // it interrupted must not see another errno meanwhile.
    int saved = errno;
    if (armed) {
        armed = 0;
        unlinkat(armed_dir, armed_name, 0);
    }
    set_default(sig);
    syscall(SYS_tgkill, getpid(), gettid(), sig);
    errno = saved;
}

// The ending signals as the kernel's mask, the library's two included.
uint64_t kernel_ending_mask() {
    uint64_t mask = 0;
    for (int s : ending_signals()) mask |= kernel_bit(s);
    for (int s : library_signals) mask |= kernel_bit(s);
    return mask;
}

// The library's two signals get the handler with the action the library
// gave `model` (its flags and the return path its handlers need), where
// they are still at their default action.
void install_library_signals(int model) {
    kernel_action action{};
    if (!kernel_action_of(model, nullptr, &action) || action.handler != remove_and_die) return;
    action.mask = kernel_ending_mask();
    for (int s : library_signals) {
        kernel_action old{};
        if (kernel_action_of(s, nullptr, &old) && old.handler == SIG_DFL && !(old.flags & SA_SIGINFO)) {
            kernel_action_of(s, &action, nullptr);
        }
    }
}

}  // namespace

void install_ending_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = remove_and_die;
    sigemptyset(&action.sa_mask);
    for (int s : ending_signals()) sigaddset(&action.sa_mask, s);
    // Only a signal at its default action: one that the caller ignores
    // (nohup, a shell's background job) or that a handler already takes
    // (a sanitizer's) is left as it is.
    int model = 0;
    for (int s : ending_signals()) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL &&
            sigaction(s, &action, nullptr) == 0 && model == 0) {
            model = s;
        }
    }
    // Without one installed through the library, there is no action to
    // model the other two on: they are left as they are.
    if (model != 0) install_library_signals(model);
}

ending_signals_blocked::ending_signals_blocked() {
    uint64_t block = kernel_ending_mask();
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &block, &old_, kernel_set_bytes);
}

ending_signals_blocked::~ending_signals_blocked() {
    if (!keep_) syscall(SYS_rt_sigprocmask, SIG_SETMASK, &old_, nullptr, kernel_set_bytes);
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
