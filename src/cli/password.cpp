#include "cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace tessomar::cli {

namespace {

// The controlling terminal, opened for the prompt and closed however the read ends.
class TTerminal {
public:
    TTerminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TTerminal()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Write(const std::string& text) const
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }

private:
    int fd_;
};

// Echo off while it lives; the terminal's settings come back however the read ends.
class TEchoOff {
public:
    explicit TEchoOff(int fd) : fd_(fd), saved_(::tcgetattr(fd, &settings_) == 0)
    {
        if (!saved_) return;
        termios quiet = settings_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    ~TEchoOff()
    {
        if (saved_) ::tcsetattr(fd_, TCSAFLUSH, &settings_);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    int fd_;
    termios settings_{};
    bool saved_;
};

}  // namespace

std::string ReadPassword(const std::string& prompt)
{
    if (const char* value = std::getenv(kPasswordVariable)) return value;
    TTerminal terminal;
    if (!terminal.IsOpen()) return {};
    terminal.Write(prompt);
    std::string password;
    {
        TEchoOff quiet(terminal.Fd());
        char c = 0;
        while (::read(terminal.Fd(), &c, 1) == 1 && c != '\n') password += c;
    }
    return password;
}

}  // namespace tessomar::cli
