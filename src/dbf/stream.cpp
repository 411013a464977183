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

[[noreturn]] void RaiseOpenError(const std::string& fileName, const std::string& reason)
{
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
}

[[noreturn]] void RaiseOpenError(const std::string& fileName, int error)
{
    RaiseOpenError(fileName, std::strerror(error));
}

const char* KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

void CheckRegular(const std::string& fileName, mode_t mode)
{
    if (!S_ISREG(mode)) {
        RaiseOpenError(fileName,
                       std::string("It is ") + KindOfFile(mode) + ", not a regular file.");
    }
}

bool IsSymbolicLink(const std::string& fileName)
{
    struct stat info {};
    return ::lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Opens a regular file. Opening a FIFO for reading waits for a writer and opening a device
// may do anything, so the entry is looked at first; it is then opened without waiting, in
// case it changed in between, and looked at again through the descriptor.
int OpenRegularFile(const std::string& fileName, int flags, mode_t mode = 0)
{
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0) {
        CheckRegular(fileName, info.st_mode);
    } else {
        const int error = errno;
        if (error == ENOENT && IsSymbolicLink(fileName)) {
            RaiseOpenError(fileName, "It is a symbolic link that leads nowhere.");
        }
        if (error != ENOENT || (flags & O_CREAT) == 0) RaiseOpenError(fileName, error);
    }
    int fd = -1;
    do {
        fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseOpenError(fileName, errno);
    const int error = ::fstat(fd, &info) != 0 ? errno : 0;
    if (error != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error != 0) RaiseOpenError(fileName, error);
        CheckRegular(fileName, info.st_mode);
    }
    // Reads and writes of a regular file never wait anyway; the flag is dropped so that
    // nothing depends on that.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TAccess access, bool denyWrite)
{
    fd_ = OpenRegularFile(fileName, access == faReadWrite ? O_RDWR : O_RDONLY);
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

void CreateEmptyFile(const std::string& fileName)
{
    const int fd = OpenRegularFile(fileName, O_CREAT | O_WRONLY, 0666);
    const int error = ::ftruncate(fd, 0) != 0 ? errno : 0;
    ::close(fd);
    if (error != 0) {
        throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(error));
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
        // Bytes read before a failure are no data to go on with: the caller learns of it.
        if (n < 0) {
            return -1;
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
