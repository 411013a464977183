#include "cli/password.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "core/secret_memory.h"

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

// What a signal that ends the program during the prompt puts back: a terminal left
// without echo would hide everything typed in it afterwards.
int gEchoFd = -1;
termios gEchoSettings{};

extern "C" void RestoreEchoAndDie(int signal)
{
    // Both calls are safe in a signal handler; the default action then ends the program.
    ::tcsetattr(gEchoFd, TCSAFLUSH, &gEchoSettings);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo off while it lives; the terminal's settings come back however the read ends,
// also when Ctrl-C or another signal ends the program during it.
class TEchoOff {
public:
    explicit TEchoOff(int fd) : fd_(fd), saved_(::tcgetattr(fd, &settings_) == 0)
    {
        if (!saved_) return;
        gEchoFd = fd_;
        gEchoSettings = settings_;
        struct sigaction restore {};
        restore.sa_handler = RestoreEchoAndDie;
        ::sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &restore, &previous_[i]);
        }
        termios quiet = settings_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    ~TEchoOff()
    {
        if (!saved_) return;
        ::tcsetattr(fd_, TCSAFLUSH, &settings_);
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

    int fd_;
    termios settings_{};
    bool saved_;
    std::array<struct sigaction, kSignals.size()> previous_{};
};

// Room for what is typed at the prompt; a longer password moves to a larger buffer.
constexpr std::size_t kTypedCapacity = 256;

// Appends without leaving a copy behind: a growing string frees its old buffer with the
// letters in it, so the buffer is replaced here, the old one wiped.
void AppendWithoutTrace(std::string& text, char c)
{
    if (text.size() == text.capacity()) {
        std::string larger;
        larger.reserve(2 * text.capacity());
        larger.append(text);
        core::WipeText(text);
        text.swap(larger);
    }
    text += c;
}

}  // namespace

std::string ReadPassword(const std::string& prompt)
{
    if (const char* value = std::getenv(kPasswordVariable)) return value;
    TTerminal terminal;
    if (!terminal.IsOpen()) return {};
    terminal.Write(prompt);
    std::string password;
    password.reserve(kTypedCapacity);
    {
        TEchoOff quiet(terminal.Fd());
        char c = 0;
        while (::read(terminal.Fd(), &c, 1) == 1 && c != '\n') AppendWithoutTrace(password, c);
        // Ctrl-D ends the answer without the line break the terminal echoes for Enter: the
        // lines after the prompt start on a line of their own all the same.
        if (c != '\n') terminal.Write("\n");
        ::explicit_bzero(&c, sizeof c);
    }
    return password;
}

}  // namespace tessomar::cli
