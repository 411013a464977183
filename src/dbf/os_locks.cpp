#include "dbf/os_locks.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace tessomar::dbf {

namespace {

constexpr std::size_t kMaxUserNameLength = 64;

int SetLock(int handle, short type, std::int64_t offset, std::int64_t length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = ::getpid();
    int result = 0;
    do {
        result = ::fcntl(handle, F_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

bool LockFile(int handle, std::int64_t offset, std::int64_t length)
{
    if (SetLock(handle, F_WRLCK, offset, length) == 0) {
        return true;
    }
    if (errno == EACCES || errno == EAGAIN) {
        errno = kLockViolation;
        return false;
    }
    return true;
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
