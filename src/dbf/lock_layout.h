#pragma once

#include <cstdint>

// Where the byte-range locks lie, shared with every program that uses the same scheme.
namespace tessomar::dbf::lock_layout {

// Virtual locks (data files): page n is the single byte at kVirtualPageBase - n, far
// beyond any real data; the whole file is kVirtualAllLength bytes from
// kVirtualAllOffset, up to offset 2147483648 exclusive, covering pages below
// 1000000001.
inline constexpr std::int64_t kVirtualPageBase = 2147483647;
inline constexpr std::int64_t kVirtualAllOffset = 1147483647;
inline constexpr std::int64_t kVirtualAllLength = 1000000001;

// Data files opened by this engine hold a lock on this byte, just past the virtual pages,
// for as long as they are open: a read lock in the shared modes, and in the exclusive
// modes a write lock that runs from kVirtualAllOffset over every page byte as well, so
// that it is refused while any other open of the table, or any record lock, exists.
inline constexpr std::int64_t kOpenGateOffset = kVirtualAllOffset + kVirtualAllLength;

// Real locks (memo and index files): page n is its own bytes; the whole file is this
// many bytes from offset 0.
inline constexpr std::int64_t kRealAllLength = 2147483647;

}  // namespace tessomar::dbf::lock_layout
