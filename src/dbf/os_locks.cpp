#include "dbf/os_locks.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace tessomar::dbf {

namespace {

constexpr std::size_t kMaxUserNameLength = 64;

// Open file description locks: they belong to the open file, not to the process, so
// closing another descriptor of the same file (another table object, a reopen) keeps
// them, and two opens in one process exclude each other as two processes do. Towards
// other processes they conflict with classic POSIX record locks like those do.
int SetLock(int handle, short type, std::int64_t offset, std::int64_t length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required by open file description locks
    int result = 0;
    do {
        result = ::fcntl(handle, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool PlaceLock(int handle, short type, std::int64_t offset, std::int64_t length)
{
    if (SetLock(handle, type, offset, length) == 0) {
        return true;
    }
    if (errno == EACCES || errno == EAGAIN) {
        errno = kLockViolation;
        return false;
    }
    return true;
}

}  // namespace

bool LockFile(int handle, std::int64_t offset, std::int64_t length)
{
    return PlaceLock(handle, F_WRLCK, offset, length);
}

bool LockFileShared(int handle, std::int64_t offset, std::int64_t length)
{
    return PlaceLock(handle, F_RDLCK, offset, length);
}

bool UnlockFile(int handle, std::int64_t offset, std::int64_t length)
{
    return SetLock(handle, F_UNLCK, offset, length) == 0;
}

const std::string& LockUserName()
{
    static const std::string name = [] {
        struct utsname info {};
        std::string machine = ::uname(&info) == 0 ? info.machine : "";
        if (machine.size() > kMaxUserNameLength) {
            machine.resize(kMaxUserNameLength);
        }
        return machine;
    }();
    return name;
}

}  // namespace tessomar::dbf
