#include "dbf/file_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tessomar::dbf {

namespace {

// Touching a page of a view that lies beyond the end of its file (another program cut
// the file short) raises SIGBUS. The handler below puts a page of zeros there and marks
// the view broken; a fault anywhere else goes on to the handler that was there before.
// Lock-free atomics only, as a signal handler may read nothing else.
struct TGuardedView {
    std::atomic<std::uintptr_t> Begin{0};
    std::atomic<std::uintptr_t> End{0};  // 0: the entry is free
    std::atomic<bool> Broken{false};
};

constexpr int kGuardedViews = 64;
std::array<TGuardedView, kGuardedViews> guarded;
struct sigaction previousAction {};
std::uintptr_t systemPageSize = 0;  // set before the handler is installed

void RestorePreviousAndReturn(int signal, siginfo_t* info, void* context)
{
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN &&
        previousAction.sa_handler != nullptr) {
        previousAction.sa_handler(signal);
        return;
    }
    // Returning re-runs the faulting access, which now ends the process as it would have.
    ::signal(signal, SIG_DFL);
}

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TGuardedView& view : guarded) {
        const std::uintptr_t begin = view.Begin.load();
        if (begin == 0 || address < begin || address >= view.End.load()) continue;
        void* page = reinterpret_cast<void*>(address - address % systemPageSize);
        if (::mmap(page, systemPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED) {
            view.Broken.store(true);
            return;
        }
    }
    RestorePreviousAndReturn(signal, info, context);
}

void InstallHandlerOnce()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        systemPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

// Local file systems, where every process reads and writes a file through the one page
// cache. A network file system keeps a client's mapped pages until that client reads the
// file again, so a view there could show another computer's changes late or never.
bool SharesPageCache(int fd)
{
    constexpr std::array<unsigned long, 12> kLocal = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0x794C7630,  // overlayfs
        0x2FC12FC1,  // zfs
        0xF2F52010,  // f2fs
        0x4D44,      // fat
        0x2011BAB0,  // exfat
        0x7366746E,  // ntfs3
        0x5346544E,  // ntfs
        0x3153464A,  // jfs
    };
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    for (const unsigned long local : kLocal) {
        if (type == local) return true;
    }
    return false;
}

int ClaimSlot(std::uintptr_t begin, std::uintptr_t end)
{
    for (int i = 0; i < kGuardedViews; ++i) {
        std::uintptr_t free = 0;
        TGuardedView& view = guarded[static_cast<std::size_t>(i)];
        if (view.End.compare_exchange_strong(free, end)) {
            view.Broken.store(false);
            view.Begin.store(begin);
            return i;
        }
    }
    return -1;
}

}  // namespace

TFileMap::~TFileMap() { Unmap(); }

bool TFileMap::Map(int fd, std::int64_t length, std::int64_t room, bool writable)
{
    Unmap();
    if (length <= 0 || !SharesPageCache(fd)) return false;
    InstallHandlerOnce();
    const auto pageSize = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    // Pages of the mapping past the file's end are never read before the file reaches them.
    const std::int64_t mapped = (std::max(length, room) + pageSize - 1) / pageSize * pageSize;
    void* base = ::mmap(nullptr, static_cast<std::size_t>(mapped),
                        writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(base);
    slot_ = ClaimSlot(begin, begin + static_cast<std::uintptr_t>(mapped));
    if (slot_ < 0) {
        ::munmap(base, static_cast<std::size_t>(mapped));
        return false;
    }
    base_ = static_cast<std::uint8_t*>(base);
    length_ = length;
    mappedLength_ = mapped;
    writable_ = writable;
    return true;
}

void TFileMap::Unmap()
{
    if (base_ == nullptr) return;
    ::munmap(base_, static_cast<std::size_t>(mappedLength_));
    TGuardedView& view = guarded[static_cast<std::size_t>(slot_)];
    view.Begin.store(0);
    view.End.store(0);  // free again
    base_ = nullptr;
    length_ = 0;
    mappedLength_ = 0;
    writable_ = false;
    slot_ = -1;
}

bool TFileMap::Grow(std::int64_t length)
{
    if (base_ == nullptr || length > mappedLength_) return false;
    length_ = std::max(length_, length);
    return true;
}

bool TFileMap::Broken() const
{
    return base_ != nullptr && guarded[static_cast<std::size_t>(slot_)].Broken.load();
}

bool TFileMap::Holds(std::int64_t offset, std::int32_t length) const
{
    return base_ != nullptr && offset >= 0 && length >= 0 && offset + length <= length_;
}

bool TFileMap::Read(std::int64_t offset, void* to, std::int32_t length) const
{
    if (!Holds(offset, length)) return false;
    std::memcpy(to, base_ + offset, static_cast<std::size_t>(length));
    return !Broken();
}

bool TFileMap::Write(std::int64_t offset, const void* from, std::int32_t length)
{
    if (!writable_ || !Holds(offset, length)) return false;
    std::memcpy(base_ + offset, from, static_cast<std::size_t>(length));
    return true;
}

std::optional<bool> TFileMap::Equals(std::int64_t offset, const void* bytes,
                                     std::int32_t length) const
{
    if (!Holds(offset, length)) return std::nullopt;
    const bool equal = std::memcmp(base_ + offset, bytes, static_cast<std::size_t>(length)) == 0;
    if (Broken()) return std::nullopt;
    return equal;
}

}  // namespace tessomar::dbf
