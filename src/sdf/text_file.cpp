#include "sdf/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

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

// A file name split into its folder (with the final slash, empty for the current folder)
// and its last part.
struct TSplitName {
    std::string Dir;
    std::string Base;
};

TSplitName SplitName(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return {"", fileName};
    return {fileName.substr(0, slash + 1), fileName.substr(slash + 1)};
}

// The temporary files of a rewrite are named `.<name>.` and mkstemp's six letters or
// digits.
constexpr char kTemporaryLetters[] = "XXXXXX";
constexpr size_t kTemporaryLetterCount = sizeof kTemporaryLetters - 1;

std::string TemporaryPrefix(const std::string& base) { return "." + base + "."; }

bool IsTemporaryName(std::string_view name, const std::string& base)
{
    const std::string prefix = TemporaryPrefix(base);
    if (name.size() != prefix.size() + kTemporaryLetterCount || !name.starts_with(prefix))
        return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
}

// Removes one temporary file of the folder when it is a regular file of the user's that no
// write holds (a write locks its file until the rename). The name is looked up again just
// before the removal, so only the file that was checked goes.
void RemoveIfStale(int dirFd, const char* name)
{
    TFileHandle file(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    struct stat named {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return;
    // A folder the user may not change keeps the file; nothing depends on its removal.
    ::unlinkat(dirFd, name, 0);
}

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
    const TSplitName name = SplitName(fileName);
    if (name.Base.empty()) FailCreate(fileName);

    mode_t mode = createMode & ~CurrentUmask();
    struct stat old {};
    if (::lstat(fileName.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) FailCreate(fileName);
        mode = old.st_mode & 07777;
    }

    // mkostemp creates the file readable by its owner only; it gets its final mode once
    // every byte is in, so a process killed while writing leaves nothing others may read.
    std::string tempPath = name.Dir + TemporaryPrefix(name.Base) + kTemporaryLetters;
    TFileHandle file(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (file.get() < 0) FailCreate(fileName);
    TTempFileGuard guard{tempPath};
    // The lock tells RemoveStaleTemporaryFiles that the file is being written. It belongs
    // to the open file, so a second descriptor keeps it after the first is closed to learn
    // whether the writes went through, until the rename is done.
    if (::flock(file.get(), LOCK_EX) != 0) FailCreate(fileName);
    const TFileHandle lock(::dup(file.get()));
    if (lock.get() < 0 || !WriteAll(file.get(), core::JoinLines(lines)) ||
        ::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0 || !file.Close())
        FailCreate(fileName);
    if (::rename(tempPath.c_str(), fileName.c_str()) != 0) FailCreate(fileName);
    guard.Keep = true;
}

void RemoveStaleTemporaryFiles(const std::string& fileName)
{
    const TSplitName name = SplitName(fileName);
    const std::string dir = name.Dir.empty() ? "." : name.Dir;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
    // A folder that does not exist or that the user may not list has nothing to remove.
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (IsTemporaryName(entry->d_name, name.Base))
            RemoveIfStale(::dirfd(folder.get()), entry->d_name);
    }
}

TRestrictResult RestrictToOwner(const std::string& fileName, mode_t ownerMode)
{
    TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return rrMissing;
        if (errno == ELOOP) return rrLink;
        FailOpen(fileName);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) FailOpen(fileName);
    if (!S_ISREG(info.st_mode)) return rrNotRegular;
    if (info.st_uid != ::geteuid()) return rrForeign;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(file.get(), ownerMode) != 0)
        FailCreate(fileName);
    return rrRestricted;
}

}  // namespace tessomar::sdf
