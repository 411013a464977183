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

// Real locks (memo and index files): page n is its own bytes; the whole file is this
// many bytes from offset 0.
inline constexpr std::int64_t kRealAllLength = 2147483647;

}  // namespace tessomar::dbf::lock_layout
