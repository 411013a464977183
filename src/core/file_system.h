#pragma once

// Questions about files that several layers ask.

#include <string>

namespace tessomar::core {

// Whether anything exists under the name (a file, a folder, a device...).
bool FileExists(const std::string& name);

// Whether the folder holds an entry of that name, also a symbolic link that leads nowhere
// or into a loop (which FileExists does not see).
bool EntryExists(const std::string& name);

}  // namespace tessomar::core
