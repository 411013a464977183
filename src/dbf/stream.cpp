#include "dbf/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessomar::dbf {

namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, int error)
{
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(error));
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TAccess access, bool denyWrite)
{
    const int flags = (access == faReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    do {
        fd_ = ::open(fileName.c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        RaiseOpenError(fileName, errno);
    }
    // flock locks are independent of the fcntl byte-range locks on local file systems.
    // On NFS the kernel emulates flock with a whole-file fcntl lock, where this shared
    // lock would collide with other processes' byte-range write locks.
    if (denyWrite && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        RaiseOpenError(fileName, error);
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::int64_t TFileStream::Size() const
{
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

bool TFileStream::SetSize(std::int64_t size) { return size >= 0 && ::ftruncate(fd_, size) == 0; }

std::int64_t TFileStream::Read(void* buffer, std::int64_t length)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, bytes + done, static_cast<size_t>(length - done), position_ + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (done == 0) {
                return -1;
            }
            break;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    position_ += done;
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pwrite(fd_, bytes + done, static_cast<size_t>(length - done), position_ + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (done == 0) {
                return -1;
            }
            break;
        }
        done += n;
    }
    position_ += done;
    return done;
}

bool TMemoryStream::SetSize(std::int64_t size)
{
    if (size < 0) {
        return false;
    }
    data_.resize(static_cast<size_t>(size));
    return true;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t length)
{
    if (length <= 0 || position_ < 0 || position_ >= Size()) {
        return 0;
    }
    const std::int64_t count = std::min(length, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t length)
{
    if (length <= 0 || position_ < 0) {
        return 0;
    }
    if (position_ + length > Size()) {
        data_.resize(static_cast<size_t>(position_ + length));
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(length));
    position_ += length;
    return length;
}

}  // namespace tessomar::dbf
