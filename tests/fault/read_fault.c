/* A fault for the tests, loaded with LD_PRELOAD into a program under test: reads of one
 * file fail with EIO from a given byte on, as reads of a disk with a bad sector do. A read
 * that starts before that byte gets the bytes before it; the next one gets the error.
 *
 *   TESSOMAR_FAULT_FILE   the file's name (its last path component)
 *   TESSOMAR_FAULT_AFTER  the offset of the first byte that cannot be read
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxDescriptors = 4096 };

static char faulty[kMaxDescriptors]; /* descriptors open on the file */

static int IsFaultFile(const char* path)
{
    const char* name = getenv("TESSOMAR_FAULT_FILE");
    if (name == NULL || path == NULL) return 0;
    const char* slash = strrchr(path, '/');
    return strcmp(slash != NULL ? slash + 1 : path, name) == 0;
}

static off_t FaultOffset(void)
{
    const char* after = getenv("TESSOMAR_FAULT_AFTER");
    return after != NULL ? (off_t)strtoll(after, NULL, 10) : 0;
}

static int Track(int fd, const char* path)
{
    if (fd >= 0 && fd < kMaxDescriptors) faulty[fd] = (char)IsFaultFile(path);
    return fd;
}

/* How many of `count` bytes at `offset` may be read; -1 (errno EIO) when none. */
static ssize_t Allowed(int fd, size_t count, off_t offset)
{
    if (fd < 0 || fd >= kMaxDescriptors || !faulty[fd] || count == 0) return (ssize_t)count;
    const off_t limit = FaultOffset();
    if (offset >= limit) {
        errno = EIO;
        return -1;
    }
    return (ssize_t)(offset + (off_t)count > limit ? (size_t)(limit - offset) : count);
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

static mode_t ModeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

#define DEFINE_OPEN(name)                                           \
    int name(const char* path, int flags, ...)                      \
    {                                                               \
        va_list args;                                               \
        va_start(args, flags);                                      \
        const mode_t mode = ModeOf(flags, args);                    \
        va_end(args);                                               \
        return Track(NEXT(#name, OpenFn)(path, flags, mode), path); \
    }
#define DEFINE_OPENAT(name)                                                \
    int name(int dir, const char* path, int flags, ...)                    \
    {                                                                      \
        va_list args;                                                      \
        va_start(args, flags);                                             \
        const mode_t mode = ModeOf(flags, args);                           \
        va_end(args);                                                      \
        return Track(NEXT(#name, OpenAtFn)(dir, path, flags, mode), path); \
    }

DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t allowed = Allowed(fd, count, offset);
    if (allowed < 0) return -1;
    return NEXT("pread", ssize_t(*)(int, void*, size_t, off_t))(fd, buffer, (size_t)allowed,
                                                                offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    ssize_t (*next)(int, void*, size_t) = NEXT("read", ssize_t(*)(int, void*, size_t));
    if (fd < 0 || fd >= kMaxDescriptors || !faulty[fd]) return next(fd, buffer, count);
    const ssize_t allowed = Allowed(fd, count, lseek(fd, 0, SEEK_CUR));
    return allowed < 0 ? -1 : next(fd, buffer, (size_t)allowed);
}

int close(int fd)
{
    if (fd >= 0 && fd < kMaxDescriptors) faulty[fd] = 0;
    return NEXT("close", int (*)(int))(fd);
}
