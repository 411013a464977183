#pragma once

#include <cstdint>
#include <string>

namespace tessomar::dbf {

// The lock-conflict code that LockFile leaves in errno when another process holds the
// range (EACCES).
inline constexpr int kLockViolation = 13;

// The locks belong to the open file (not the process): see os_locks.cpp.
// Places a non-blocking POSIX write lock on [offset, offset + length). A range held by
// another process answers false with errno = kLockViolation. Any other failure (a file
// system without lock support, a descriptor opened read-only) answers true: the engine
// then works without locks.
bool LockFile(int handle, std::int64_t offset, std::int64_t length);
// The same with a read lock, which other read locks share.
bool LockFileShared(int handle, std::int64_t offset, std::int64_t length);
// Releases such a range; whether the call succeeded.
bool UnlockFile(int handle, std::int64_t offset, std::int64_t length);

// The name written into lock stamps: the machine field of uname, at most 64 characters.
const std::string& LockUserName();

}  // namespace tessomar::dbf
