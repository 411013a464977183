#pragma once

// Runs a real program of the build as a user would: its own process in a new session
// (no controlling terminal, so nothing can wait on a prompt), stdout and stderr captured.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tessomar::testing {

struct TRunResult {
    int Status = -1;  // exit status; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

// The test's environment without the variables that steer the tools, plus `extra`.
inline std::vector<std::string> ProgramEnvironment(const std::map<std::string, std::string>& extra)
{
    static const char* const kSteering[] = {"TESSOMAR_PASSWORD", "TESSOMAR_SERVERS_FILE"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool drop = extra.count(name) > 0;
        for (const char* steering : kSteering) drop = drop || name == steering;
        if (!drop) environment.push_back(text);
    }
    for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
    return environment;
}

inline std::string ReadWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program runs in `workDir`, which also receives the captured streams.
inline TRunResult RunProgram(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& extraEnvironment,
                             const std::filesystem::path& workDir)
{
    const auto outFile = workDir / "stdout.txt";
    const auto errFile = workDir / "stderr.txt";
    std::vector<std::string> environment = ProgramEnvironment(extraEnvironment);
    // Everything the child touches is made before the fork: the test double's threads may
    // hold the allocator's lock at that moment.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(outFile), ReadWhole(errFile)};
}

}  // namespace tessomar::testing
