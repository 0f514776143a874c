// Runs a real executable the way a user does, for the end-to-end tests: in a
// working directory of the test's choosing, standard input from a file
// (/dev/null by default), standard output and error captured through pipes
// (so nothing of the test's own lands beside the program's files), and a
// time limit after which the process is killed.
//
//   program_result r = run_program({QUILLMARK_EXE, "in.gf", "out"}, dir.path());
//   EXPECT_EQ(r.status, 0) << r.out;
//
// Safe to call from several threads at once: every descriptor it makes is
// close-on-exec, so one child never holds another's pipe open.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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
};

inline program_result run_program(const std::vector<std::string>& args, const std::string& dir,
                                  const program_options& options = {}) {
    program_result r;
    int out_pipe[2], err_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || (!options.err_to_out && pipe2(err_pipe, O_CLOEXEC) != 0)) {
        r.err = std::string("run_program: pipe: ") + std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, options.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, options.err_to_out ? out_pipe[1] : err_pipe[1], 2);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    if (err_pipe[1] >= 0) close(err_pipe[1]);
    if (e != 0) {
        close(out_pipe[0]);
        if (err_pipe[0] >= 0) close(err_pipe[0]);
        r.err = "run_program: cannot run " + args[0] + ": " + std::strerror(e);
        return r;
    }

    // Read both streams until both end, or until the time is up.
    auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_streams = err_pipe[0] >= 0 ? 2 : 1;
    while (open_streams > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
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
    // A program may close its streams and still run on.
    int wstatus = 0;
    for (auto pause = std::chrono::microseconds(50);;) {
        pid_t done = waitpid(pid, &wstatus, r.timed_out ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (done == 0 && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            continue;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    return r;
}
