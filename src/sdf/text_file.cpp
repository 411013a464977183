#include "sdf/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.h"
#include "dataset/errors.h"
#include "sdf/sdf_format.h"

namespace tessomar::sdf {

using dataset::EFileError;

namespace {

// Owns a file descriptor.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : fd_(fd) {}
    ~TFileHandle()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting whether the last writes went through.
    bool Close()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

[[noreturn]] void FailOpen(const std::string& fileName)
{
    throw EFileError("Unable to open file \"" + fileName + "\"");
}

[[noreturn]] void FailCreate(const std::string& fileName)
{
    throw EFileError("Unable to create file \"" + fileName + "\"");
}

mode_t CurrentUmask()
{
    // The program is single-threaded, so reading the mask by setting it is safe.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Removes the temporary file unless it was renamed into place.
struct TTempFileGuard {
    std::string Path;
    bool Keep = false;
    ~TTempFileGuard()
    {
        if (!Keep) ::unlink(Path.c_str());
    }
};

}  // namespace

std::vector<std::string> ReadLines(const std::string& fileName)
{
    TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode))
        FailOpen(fileName);
    std::string data;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailOpen(fileName);
        if (n == 0) break;
        data.append(chunk, static_cast<size_t>(n));
    }
    return SplitLines(data);
}

void CreateEmptyFile(const std::string& fileName, mode_t mode)
{
    TFileHandle file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.get() < 0 || !file.Close()) FailCreate(fileName);
}

void WriteLinesAtomically(const std::string& fileName, const std::vector<std::string>& lines,
                          mode_t createMode)
{
    const size_t slash = fileName.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.empty()) FailCreate(fileName);

    mode_t mode = createMode & ~CurrentUmask();
    struct stat old {};
    if (::stat(fileName.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) FailCreate(fileName);
        mode = old.st_mode & 07777;
    }

    std::string tempPath = dir + "." + base + ".XXXXXX";
    TFileHandle file(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (file.get() < 0) FailCreate(fileName);
    TTempFileGuard guard{tempPath};
    if (::fchmod(file.get(), mode) != 0 || !WriteAll(file.get(), core::JoinLines(lines)) ||
        ::fsync(file.get()) != 0 || !file.Close())
        FailCreate(fileName);
    if (::rename(tempPath.c_str(), fileName.c_str()) != 0) FailCreate(fileName);
    guard.Keep = true;
}

}  // namespace tessomar::sdf
