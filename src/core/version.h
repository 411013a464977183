#pragma once

// The version the programs print for --version.

#include <string>
#include <string_view>

namespace tessomar::core {

// "PROGRAM 0.1.0", with "(git DESCRIPTION)" added when the program was built from a git
// checkout: the commit it was built from, and "-dirty" when files differed from it.
std::string VersionText(std::string_view program);

}  // namespace tessomar::core
