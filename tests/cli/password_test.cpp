// The password prompt on a real pseudo terminal, in a child process that has it as its
// controlling terminal.
#include "cli/password.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tessomar::cli {
namespace {

// Reads from the master side until `text` has arrived (or the child has gone).
bool WaitFor(int master, const std::string& text)
{
    std::string seen;
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(PasswordTest, CtrlCAtThePromptLeavesTheTerminalEchoing)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "this machine has no pseudo terminals";
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new session whose controlling terminal is the pseudo terminal.
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0) ::_exit(3);
        ::unsetenv(kPasswordVariable);
        ReadPassword("Password: ");
        ::_exit(0);
    }
    ASSERT_TRUE(WaitFor(master, "Password: "));
    // The prompt is out; echo goes off right after it.
    const int watch = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    termios settings{};
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(::tcgetattr(watch, &settings), 0);
        if ((settings.c_lflag & ECHO) == 0) break;
        ::usleep(10000);
    }
    ASSERT_EQ(settings.c_lflag & ECHO, 0u) << "echo should be off while the password is typed";

    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    ASSERT_EQ(::tcgetattr(watch, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    ::close(watch);
    ::close(master);
}

}  // namespace
}  // namespace tessomar::cli
