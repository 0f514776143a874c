// A pseudo-terminal for the tests of what the programs do with a terminal:
// its master end, which reads what the terminal was sent, and the name of
// its other end, to open, to hand to a program or to point a link at.  The
// master end is closed when the object goes.
//
//   pseudo_terminal tty;
//   if (!tty.open()) GTEST_SKIP() << "no pseudo-terminal here";
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

class pseudo_terminal {
public:
    pseudo_terminal() = default;
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;
    ~pseudo_terminal() { close_master(); }

    // Opens a new one; false when this machine gives none.
    bool open() {
        close_master();
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
        const char* slave = ptsname(master_);
        if (slave == nullptr) return false;
        name_ = slave;
        return true;
    }

    // The other end opened for reading and writing in raw mode, so that the
    // bytes read at the master end are the bytes written; -1 when it cannot
    // be.  The caller closes it.
    int open_raw() const {
        int slave = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) return -1;
        termios raw{};
        if (tcgetattr(slave, &raw) != 0) {
            ::close(slave);
            return -1;
        }
        cfmakeraw(&raw);
        if (tcsetattr(slave, TCSANOW, &raw) != 0) {
            ::close(slave);
            return -1;
        }
        return slave;
    }

    // What the terminal has been sent, waiting a little for it.
    std::string arrived() const {
        std::string text;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 200) > 0) {
            char bytes[4096];
            ssize_t n = read(master_, bytes, sizeof bytes);
            if (n <= 0) break;
            text.append(bytes, static_cast<std::size_t>(n));
        }
        return text;
    }

    int master() const { return master_; }
    const std::string& name() const { return name_; }

private:
    void close_master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    int master_ = -1;
    std::string name_;
};
