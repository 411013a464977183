// The programs that hold passwords, run as a user runs them: no core dump and no debugger
// of the same user may read their memory.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "dbf/table_bytes.h"
#include "run_program.h"

namespace tessomar::cli {
namespace {

namespace fs = std::filesystem;

// How long a program may take to reach the point the test waits for; only a program
// that never gets there (a fault) waits this long.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr std::uint8_t kDBase3 = 0x03;

// A program of the build, running in its own process as a user who is not root: root
// runs it as `nobody`, since the kernel shows a process's non-dumpable state to others
// by giving its /proc files to root. Killed when the object goes.
class TRunningProgram {
public:
    TRunningProgram(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, const fs::path& dir,
                    uid_t user, gid_t group)
    {
        std::vector<std::string> entries = testing::ProgramEnvironment(environment);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            if (user != ::geteuid() &&
                (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(quiet);
    }
    ~TRunningProgram()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // The owner the kernel gives the process's /proc files: root when it is not dumpable.
    uid_t ProcOwner() const
    {
        struct stat info {};
        EXPECT_EQ(::stat(("/proc/" + std::to_string(pid_) + "/status").c_str(), &info), 0);
        return info.st_uid;
    }

private:
    pid_t pid_ = -1;
};

class PasswordProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        user_ = ::geteuid();
        group_ = ::getegid();
        if (user_ == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) GTEST_SKIP() << "root needs the user nobody to run the programs";
            user_ = nobody->pw_uid;
            group_ = nobody->pw_gid;
            fs::permissions(dir_.Path(), fs::perms::all);
        }
    }

    // Waits until `ready` holds while the program runs; false when it ended first.
    static bool WaitUntil(const TRunningProgram& program, const std::function<bool()>& ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!ready()) {
            if (!program.Running() || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(kPollStep);
        }
        return true;
    }

    testing::TTempDir dir_{"tessomar_dump"};
    uid_t user_ = 0;
    gid_t group_ = 0;
};

// A TCP port on the local machine that accepts connections and never answers: a server
// that keeps a client waiting at its login.
class TSilentServer {
public:
    TSilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on the loopback interface");
        port_ = ntohs(address.sin_port);
    }
    ~TSilentServer()
    {
        if (client_ >= 0) ::close(client_);
        ::close(fd_);
    }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;

    int Port() const { return port_; }
    // Whether a client has connected (taking its connection when it has).
    bool ClientArrived()
    {
        pollfd waiting{fd_, POLLIN, 0};
        if (client_ < 0 && ::poll(&waiting, 1, 0) == 1) client_ = ::accept(fd_, nullptr, nullptr);
        return client_ >= 0;
    }

private:
    int fd_;
    int port_ = 0;
    int client_ = -1;
};

TEST_F(PasswordProcessTest, ImportHoldingAPasswordCannotBeDumped)
{
    const fs::path source = dir_.Path() / "source.dbf";
    std::ofstream(source, std::ios::binary)
        << dbf::table_bytes::TableBytes(kDBase3, 0, {{"NAME", 'C', 5}}, {{"abc"}});
    fs::permissions(source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TSilentServer server;
    TRunningProgram import({TESSOMAR_IMPORT_BINARY, "--dbtype", "postgresql", "--host", "127.0.0.1",
                            "--port", std::to_string(server.Port()), "--user", "ada", "--database",
                            "shop", "--table", "t", source.string()},
                           {{"TESSOMAR_PASSWORD", "Very-Secret-1"}}, dir_.Path(), user_, group_);
    // The program logs in with the password in its memory and waits for the server.
    ASSERT_TRUE(WaitUntil(import, [&server] { return server.ClientArrived(); }));
    EXPECT_EQ(import.ProcOwner(), 0u) << "the process can be dumped with its password";
}

#ifdef TESSOMAR_GUI_BINARY
TEST_F(PasswordProcessTest, WizardHoldingTheListCannotBeDumped)
{
    const fs::path list = dir_.Path() / "servers.csv";
    TRunningProgram wizard({TESSOMAR_GUI_BINARY},
                           {{"TESSOMAR_SERVERS_FILE", list.string()},
                            {"HOME", dir_.Path().string()},
                            {"XDG_CONFIG_HOME", dir_.File("config")},
                            {"XDG_DATA_HOME", dir_.File("data")},
                            {"QT_QPA_PLATFORM", "offscreen"}},
                           dir_.Path(), user_, group_);
    // The wizard writes the list when it starts, and then holds it with its passwords.
    ASSERT_TRUE(WaitUntil(wizard, [&list] { return fs::exists(list); }));
    EXPECT_EQ(wizard.ProcOwner(), 0u) << "the process can be dumped with the list's passwords";
}
#endif

}  // namespace
}  // namespace tessomar::cli
