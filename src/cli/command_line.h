#pragma once

// What the command-line tools share in reading their arguments: options with and without
// values, numbers and code pages, and the server a tool talks to. Form only: nothing here
// touches a file or a server.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"

namespace tessomar::cli {

// The exit statuses of the tools that talk to a server.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The command line is wrong; the message says why (exit status 2). The usage text follows
// it, unless the message alone says what to mend (a name not found).
class EUsageError : public std::runtime_error {
public:
    explicit EUsageError(const std::string& message, bool showUsage = true)
        : std::runtime_error(message), showUsage_(showUsage)
    {
    }
    bool ShowUsage() const { return showUsage_; }

private:
    bool showUsage_;
};

// The options a tool knows: with one value, with a value and repeatable, without a value.
struct TOptionNames {
    std::vector<std::string_view> Values;
    std::vector<std::string_view> Lists;
    std::vector<std::string_view> Flags;
};

// The options as given, each at most once but the list options, and the positional
// arguments.
struct TRawArguments {
    std::map<std::string, std::string, std::less<>> Options;
    std::map<std::string, std::vector<std::string>, std::less<>> Lists;
    std::vector<std::string> Positional;

    bool Has(std::string_view option) const { return Options.find(option) != Options.end(); }
    std::string Value(std::string_view option) const;
    std::vector<std::string> List(std::string_view option) const;
};

// "--name value" and "--name=value"; "--" ends the options. Raises EUsageError for an
// unknown or repeated option, a missing value, a value given to a flag, and --password.
TRawArguments SplitArguments(int argc, const char* const* argv, const TOptionNames& names);

// Whether --help is among the options.
bool AsksForHelp(int argc, const char* const* argv);
// Whether --version is among the options.
bool AsksForVersion(int argc, const char* const* argv);

// A whole decimal number within [low, high]; EUsageError naming the option otherwise.
long NumberOption(std::string_view option, const std::string& text, long low, long high);
// A code page the converters know; EUsageError otherwise.
core::TCodePage CodePageOption(const std::string& text);

// The server: a connection of the list, or the settings given one by one.
struct TServerArguments {
    std::optional<std::string> Connection;  // a `descr` of the connection list
    std::string DbType;
    std::string Host;
    int Port = 0;  // 0: the client library's default
    std::string User;
    std::string Database;
};

// The server options' names, to add to a tool's value options.
extern const std::vector<std::string_view> kServerOptions;

// Reads --connection or --dbtype with what that server type needs; EUsageError for
// options that do not go together or are missing.
void ReadServerArguments(const TRawArguments& raw, TServerArguments& server);

}  // namespace tessomar::cli
