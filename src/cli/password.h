#pragma once

// Where a password not kept in the connection list comes from: never the command line.

#include <string>

namespace tessomar::cli {

inline constexpr char kPasswordVariable[] = "TESSOMAR_PASSWORD";

// The value of $TESSOMAR_PASSWORD when it is set; otherwise the line typed on the
// controlling terminal after `prompt`, not echoed; the empty text when there is no
// terminal (the server may then accept the login by other means).
std::string ReadPassword(const std::string& prompt);

}  // namespace tessomar::cli
