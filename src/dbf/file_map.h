#pragma once

// TFileMap: a read-only view of an open file through the system's page cache. Reading
// through it costs no system call, and what any process writes to the file shows in it at
// once, since the view and every read or write of the file go through the same cache.

#include <cstdint>
#include <optional>

namespace tessomar::dbf {

// The descriptor mapped must stay open while the view is in use. A file that another
// program cuts short under the view does not bring the process down: a page wholly past
// the new end reads as zeros and marks the view broken, so that the caller reads the file
// instead (the bytes past the end in the file's new last page read as zeros).
class TFileMap {
public:
    TFileMap() = default;
    ~TFileMap();
    TFileMap(const TFileMap&) = delete;
    TFileMap& operator=(const TFileMap&) = delete;

    // Views the first `length` bytes of the file, replacing the view held; none when the
    // length is 0, the file lies on a network file system or the system cannot map it
    // (the caller then reads the file). The mapping reaches `room` bytes when that is more,
    // so that the view can follow the file as it grows (see Grow). A writable view needs a
    // descriptor open for writing and a file no other process changes meanwhile. True when a
    // view is held.
    bool Map(int fd, std::int64_t length, std::int64_t room = 0, bool writable = false);
    // The file has grown to `length` bytes, written by this process: the view holds them
    // where its mapping reaches that far. False when it does not (map it again).
    bool Grow(std::int64_t length);
    void Unmap();
    // The bytes the view holds: 0 when there is none.
    std::int64_t Length() const { return length_; }
    // The file was cut short under the view: map it again.
    bool Broken() const;

    // Copies `length` bytes at `offset` into `to`; false, copying nothing useful, when the
    // view does not hold them all or the file was cut short under the view.
    bool Read(std::int64_t offset, void* to, std::int32_t length) const;
    // Copies `length` bytes into the view at `offset`, into the file's pages as a write of the
    // file would; false, writing nothing, when the view is not writable or does not hold them.
    bool Write(std::int64_t offset, const void* from, std::int32_t length);
    // Whether the `length` bytes at `offset` equal `bytes`; none when the view cannot tell.
    std::optional<bool> Equals(std::int64_t offset, const void* bytes, std::int32_t length) const;

private:
    bool Holds(std::int64_t offset, std::int32_t length) const;

    std::uint8_t* base_ = nullptr;
    std::int64_t length_ = 0;
    std::int64_t mappedLength_ = 0;  // whole pages
    bool writable_ = false;
    int slot_ = -1;  // the view's entry among those guarded
};

}  // namespace tessomar::dbf
