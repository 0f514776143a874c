#include "pxlfonts/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "support/ending_signals.h"

namespace pxlfonts {
namespace {

struct child {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string said;
};

// An outcome as one line on the pipe: "made", or "failed " and the reason.
std::string encode(const font_outcome& o) { return o.made ? "made" : "failed " + o.reason; }

font_outcome decode(const std::string& said, int status) {
    if (said == "made") return {true, ""};
    if (said.starts_with("failed ")) return {false, said.substr(7)};
    if (WIFSIGNALED(status))
        return {false, "the process making it ended by signal " + std::to_string(WTERMSIG(status))};
    return {false, "the process making it ended without saying how"};
}

void write_all(int fd, const std::string& s) {
    for (std::size_t at = 0; at < s.size();) {
        const ssize_t n = write(fd, s.data() + at, s.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

bool start(const font_job& job, std::size_t index, child& c) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // Nothing buffered in the parent's streams may be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        {
            // An ending signal (a terminal's interrupt reaches the whole
            // process group) is taken once the font is settled and its
            // scratch directory gone: METAFONT, which the signal ends at
            // once, leaves no font to convert, and a conversion under way
            // is short and leaves a whole font or none.
            ending_signals_blocked blocked;
            write_all(fds[1], encode(make_font(job)));
        }
        _exit(0);
    }
    close(fds[1]);
    c = {pid, fds[0], index, ""};
    return true;
}

}  // namespace

void run_jobs(const std::vector<font_job>& jobs, int at_once,
              const std::function<void(std::size_t, const font_outcome&)>& done) {
    std::vector<child> running;
    std::size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && static_cast<int>(running.size()) < at_once) {
            child c;
            if (!start(jobs[next], next, c)) {
                done(next, {false, std::string("cannot start a process: ") + std::strerror(errno)});
                ++next;
                continue;
            }
            running.push_back(std::move(c));
            ++next;
        }
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        for (const child& c : running) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // Without poll, each child is read in turn, each read waiting
            // for it: every outcome is still handed on, every child waited
            // for.
            for (pollfd& p : fds) p.revents = POLLIN;
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            child& c = running[i];
            char chunk[4096];
            const ssize_t n = read(c.fd, chunk, sizeof chunk);
            if (n > 0) {
                c.said.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(c.fd);
            int status = 0;
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            const std::size_t index = c.index;
            const font_outcome outcome = decode(c.said, status);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(index, outcome);
        }
    }
}

}  // namespace pxlfonts
