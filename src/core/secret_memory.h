#pragma once

// Keeping passwords out of what a process leaves behind: core dumps, other processes'
// eyes and freed memory.

#include <string>

namespace tessomar::core {

// Makes the running process non-dumpable: the kernel writes no core dump of it and no
// process of the same user may trace it or read its memory. The programs call it first
// thing, before any password is read. Raises std::system_error when the kernel refuses.
void ForbidCoreDumps();

// Overwrites the text's whole buffer with zeros, then empties it, so the freed memory
// no longer holds what the text held.
void WipeText(std::string& text) noexcept;

}  // namespace tessomar::core
