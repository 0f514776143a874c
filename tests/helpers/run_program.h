// Runs a real executable the way a user does, for the end-to-end tests: in a
// working directory of the test's choosing, standard input from a file
// (/dev/null by default), standard output and error captured through pipes
// (so nothing of the test's own lands beside the program's files), and a
// time limit after which the process is killed.
//
//   program_result r = run_program({QUILLMARK_EXE, "in.gf", "out"}, dir.path());
//   EXPECT_EQ(r.status, 0) << r.out;
//
// The options set what a user's shell or system may set: a umask, a file
// size limit, ignored signals, closed standard descriptors, standard output
// or error sent to a file, variables of the environment, and another user
// to run as (root only).  A program that runs as another user must be one
// that user can reach: reachable_copy places a copy of it in the test's
// directory.  start_program leaves the pipes unread until finish_program,
// so that a program that reports much stops halfway, in a full pipe.
//
// Safe to call from several threads at once: every descriptor it makes is
// close-on-exec, so one child never holds another's pipe open, and the
// child runs only system calls between fork and exec.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
extern char** environ;
}

struct program_result {
    bool timed_out = false;  // killed at the time limit
    int status = -1;         // the exit status, or -1 when not ended by exit
    int signal = 0;          // the signal that ended it
    std::string out, err;    // err also holds the runner's own failure, if any
};

struct program_options {
    std::chrono::milliseconds time_limit = std::chrono::seconds(20);
    std::string input = "/dev/null";  // standard input
    bool err_to_out = false;          // standard error into `out`, in order

    bool close_input = false;    // standard input closed
    bool close_output = false;   // standard output closed
    bool report_unread = false;  // the reading end of standard output's pipe closed at once
    std::string output;          // standard output into this file, not the pipe
    bool append_output = false;  // ... appended to it, as >> does
    std::string error_output;    // standard error appended to this file, as 2>> does
    int umask = -1;              // the umask, unless -1
    rlim_t file_size_limit = RLIM_INFINITY;
    std::vector<int> ignored_signals;
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's own
    uid_t user = static_cast<uid_t>(-1);                           // run as this user and group (root only), unless -1
};

// A program started and not yet waited for.
struct started_program {
    pid_t pid = -1;
    int out = -1, err = -1;  // the pipes' reading ends, or -1
    program_result failed;   // the runner's failure, when pid is -1
};

inline started_program start_program(const std::vector<std::string>& args, const std::string& dir,
                                     const program_options& options = {}) {
    started_program s;
    int out_pipe[2], err_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || (!options.err_to_out && pipe2(err_pipe, O_CLOEXEC) != 0)) {
        s.failed.err = std::string("run_program: pipe: ") + std::strerror(errno);
        return s;
    }
    // Everything the child needs, made before the fork.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : options.environment) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) env_strings.push_back(entry);
    }
    for (const auto& [name, value] : options.environment) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    int exec_error[2];
    if (pipe2(exec_error, O_CLOEXEC) != 0) {
        s.failed.err = std::string("run_program: pipe: ") + std::strerror(errno);
        return s;
    }

    pid_t pid = fork();
    if (pid == 0) {
        auto fail = [&](int code) {
            int e = errno;
            [[maybe_unused]] ssize_t w = write(exec_error[1], &e, sizeof e);
            _exit(code);
        };
        if (!dir.empty() && chdir(dir.c_str()) != 0) fail(126);
        if (options.close_input) {
            close(0);
        } else {
            int fd = open(options.input.c_str(), O_RDONLY);
            if (fd < 0 || (fd != 0 && (dup2(fd, 0) != 0 || close(fd) != 0))) fail(126);
        }
        if (options.close_output) {
            close(1);
        } else if (!options.output.empty()) {
            int fd =
                open(options.output.c_str(), O_WRONLY | O_CREAT | (options.append_output ? O_APPEND : O_TRUNC), 0666);
            if (fd < 0 || (fd != 1 && (dup2(fd, 1) != 1 || close(fd) != 0))) fail(126);
        } else {
            dup2(out_pipe[1], 1);
        }
        if (!options.error_output.empty()) {
            int fd = open(options.error_output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            if (fd < 0 || (fd != 2 && (dup2(fd, 2) != 2 || close(fd) != 0))) fail(126);
        } else if (options.err_to_out) {
            if (options.close_output) {
                dup2(out_pipe[1], 2);
            } else {
                dup2(1, 2);
            }
        } else {
            dup2(err_pipe[1], 2);
        }
        if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (options.file_size_limit != RLIM_INFINITY) {
            rlimit limit{options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail(126);
        }
        for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
        if (options.user != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(options.user) != 0 || setuid(options.user) != 0)) {
            fail(126);
        }
        execve(argv[0], argv.data(), envp.data());
        fail(127);
    }
    close(exec_error[1]);
    close(out_pipe[1]);
    if (err_pipe[1] >= 0) close(err_pipe[1]);
    int child_errno = 0;
    ssize_t got = pid < 0 ? 0 : read(exec_error[0], &child_errno, sizeof child_errno);
    close(exec_error[0]);
    if (pid < 0 || got > 0) {
        s.failed.err = "run_program: cannot run " + args[0] + ": " + std::strerror(pid < 0 ? errno : child_errno);
        if (pid > 0) {
            int ignored;
            waitpid(pid, &ignored, 0);
            s.failed.status = 127;
        }
        close(out_pipe[0]);
        if (err_pipe[0] >= 0) close(err_pipe[0]);
        return s;
    }
    s.pid = pid;
    s.out = out_pipe[0];
    s.err = err_pipe[0];
    if (options.report_unread) {
        close(s.out);
        s.out = -1;
    }
    return s;
}

// Reads both streams until both end, or until the time is up, and waits
// for the program.
inline program_result finish_program(started_program& s, const program_options& options = {}) {
    if (s.pid < 0) return s.failed;
    program_result r;
    auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    struct pollfd fds[2] = {{s.out, POLLIN, 0}, {s.err, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_streams = (s.out >= 0) + (s.err >= 0);
    while (open_streams > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(s.pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll passes over negative descriptors
                --open_streams;
            }
        }
    }
    for (struct pollfd& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    s.out = s.err = -1;
    // A program may close its streams and still run on.
    int wstatus = 0;
    for (auto pause = std::chrono::microseconds(50);;) {
        pid_t done = waitpid(s.pid, &wstatus, r.timed_out ? 0 : WNOHANG);
        if (done == s.pid || (done < 0 && errno != EINTR)) break;
        if (done == 0 && std::chrono::steady_clock::now() > deadline) {
            kill(s.pid, SIGKILL);
            r.timed_out = true;
            continue;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    s.pid = -1;
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    return r;
}

inline program_result run_program(const std::vector<std::string>& args, const std::string& dir,
                                  const program_options& options = {}) {
    started_program s = start_program(args, dir, options);
    return finish_program(s, options);
}

// Where a program is on the PATH, as a shell would find it, or "" when it is
// not there: the runner executes a path, never searches.
inline std::string on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', at), dirs.size());
        std::string d = dirs.substr(at, end - at);
        at = end + 1;
        if (d.empty()) continue;
        std::string file = (std::filesystem::path(d) / program).string();
        if (access(file.c_str(), X_OK) == 0) return file;
    }
    return "";
}

// Whether `user` can reach `path` (search every directory above it and
// open it as `what`, R_OK or X_OK), asked of the system as that user.
inline bool user_can_reach(uid_t user, const std::string& path, int what = X_OK) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
        _exit(access(path.c_str(), what) == 0 ? 0 : 1);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return false;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// A copy of the executable `exe` in `dir`, mode 0755, for a run as another
// user, who may not reach the build tree (a checkout in a private
// directory).  Empty when it cannot be made.
inline std::string reachable_copy(const std::string& exe, const std::string& dir) {
    std::filesystem::path to = std::filesystem::path(dir) / std::filesystem::path(exe).filename();
    std::error_code ec;
    std::filesystem::copy_file(exe, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || chmod(to.c_str(), 0755) != 0) return "";
    return to.string();
}
