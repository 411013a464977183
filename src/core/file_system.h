#pragma once

// Questions about files that several layers ask.

#include <string>

namespace tessomar::core {

// Whether anything exists under the name (a file, a folder, a device...).
bool FileExists(const std::string& name);

}  // namespace tessomar::core
