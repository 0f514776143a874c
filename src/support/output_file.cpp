#include "support/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/font_signature.h"
#include "support/names.h"

namespace {

// What the signal handler removes: the temporary's path, written only while
// `armed` is 0 and the signals are blocked.
char armed_path[PATH_MAX];
volatile std::sig_atomic_t armed = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// Only async-signal-safe calls: unlink, signal, raise.  The signal is
// blocked while its handler runs, so the raised one is taken, with its
// default action, as soon as the handler returns.
extern "C" void remove_temporary_and_die(int sig) {
    if (armed) unlink(armed_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals) sigaddset(&set, s);
    return set;
}

// Once per process.  A signal that the caller ignores (nohup, a shell's
// background job) or handles itself is left as it is.
void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_mask = ending_set();
    for (int s : ending_signals) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) sigaction(s, &action, nullptr);
    }
}

void disarm() {
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Ten letters and digits: 62^10 names, so that parallel runs practically
// never even meet each other's names (O_EXCL makes a meeting harmless).
std::string random_part() {
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t counter = 0;
    unsigned char bytes[10];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        uint64_t x = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
                     (static_cast<uint64_t>(getpid()) << 44) ^ (++counter * 0x9e3779b97f4a7c15u);
        for (unsigned char& b : bytes) {
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdu;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += digits[b % 62];
    return s;
}

// The file that writing `path` reaches: its symbolic links followed, a
// relative link counted from the link's own directory.  The target need not
// exist (a dangling link names the file to create).  False after 40 links.
bool follow_links(std::string& path) {
    for (int i = 0; i < 40; ++i) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return false;
        std::string to(link, static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return false;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool is_standard_output(const struct stat& st) {
    struct stat s;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fstat(fd, &s) == 0 && same_file(s, st)) return true;
    }
    return false;
}

// A GF file begins with pre (247) and the identification byte 131.
bool begins_as_gf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[2] = {};
    bool gf = read(fd, head, 2) == 2 && ::begins_as_gf(head, 2);
    close(fd);
    return gf;
}

output_opened open_directly(file_window& f, const char* path) {
    f.stream = path ? std::fopen(path, "wb") : nullptr;
    return f.stream ? output_opened::ready : output_opened::cannot_create;
}

// Creates the temporary beside `target` and arms the signal handler on it,
// with the signals blocked in between, so that no signal can find it
// created and unknown.  Returns its descriptor, or -1.
int create_temporary(const std::string& target, std::string& temp) {
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    install_handlers();
    sigset_t block = ending_set(), old;
    for (int tries = 0; tries < 100; ++tries) {
        temp = dir + ".quillmark-" + random_part() + ".tmp";
        if (temp.size() >= sizeof armed_path) return -1;
        sigprocmask(SIG_BLOCK, &block, &old);
        // The mode 0666 less the umask, as any new file.
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        int error = errno;
        if (fd >= 0) {
            temp.copy(armed_path, temp.size());
            armed_path[temp.size()] = '\0';
            std::atomic_signal_fence(std::memory_order_seq_cst);
            armed = 1;
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd >= 0) return fd;
        if (error != EEXIST) return -1;
    }
    return -1;
}

void forget(output_file& out) {
    if (!out.temp.empty()) {
        unlink(out.temp.c_str());
        disarm();
    }
    out.temp.clear();
    out.target.clear();
}

}  // namespace

output_file::~output_file() { forget(*this); }

void guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

output_opened open_output(output_file& out, file_window& f, const file_window* input) {
    forget(out);
    fw_close(f);
    f.writing = true;
    f.text_mode = false;
    // The reserved device names are the operating system's, not files.
    if (const reserved_device* dev = device_to_open(f.name)) return open_directly(f, dev->path);

    struct stat st;
    bool exists = stat(f.name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return output_opened::cannot_create;
    // A font is never written over, not even when it is also the program's
    // standard output or error and so would be written in place.
    if (exists && S_ISREG(st.st_mode)) {
        struct stat in;
        if (input && input->stream && fstat(fileno(input->stream), &in) == 0 && same_file(in, st))
            return output_opened::is_input;
        if (begins_as_gf(f.name)) return output_opened::is_gf_file;
    }
    if (exists && (!S_ISREG(st.st_mode) || is_standard_output(st))) return open_directly(f, f.name.c_str());

    std::string target = f.name;
    if (!follow_links(target)) return output_opened::cannot_create;
    // A file that could not be opened for writing is not replaced either.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return output_opened::cannot_create;

    std::string temp;
    int fd = create_temporary(target, temp);
    if (fd < 0) return output_opened::cannot_create;
    out.temp = temp;
    out.target = target;
    if (exists) {
        // The owner first: changing it may clear the set-id bits again.
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            [[maybe_unused]] int ignored = fchown(fd, st.st_uid, st.st_gid);
        }
        fchmod(fd, st.st_mode & 07777);
    }
    f.stream = fdopen(fd, "wb");
    if (f.stream == nullptr) {
        close(fd);
        forget(out);
        return output_opened::cannot_create;
    }
    return output_opened::ready;
}

bool commit_output(output_file& out, file_window& f) {
    std::FILE* stream = f.stream;
    f.stream = nullptr;
    bool whole = stream != nullptr;
    if (stream) {
        whole = std::fflush(stream) == 0 && std::ferror(stream) == 0;
        // On the disk before it takes the font's name, so that not even a
        // crash of the system can leave a part of it under that name.  A
        // file system that cannot sync (EINVAL) has taken the bytes all
        // the same.
        if (whole && !out.temp.empty() && fsync(fileno(stream)) != 0 && errno != EINVAL) whole = false;
        whole = std::fclose(stream) == 0 && whole;
    }
    if (out.temp.empty()) return whole;
    if (whole && rename(out.temp.c_str(), out.target.c_str()) != 0) whole = false;
    if (whole) {
        disarm();
        out.temp.clear();
    }
    forget(out);
    return whole;
}

void discard_output(output_file& out, file_window& f) {
    fw_close(f);
    forget(out);
}
