#pragma once

#include <cstdint>

// Layout of the memo files: a 512-byte header, then fixed-size blocks counted from the start
// of the file (the header occupies the first block or blocks).
namespace tessomar::dbf::memo_format {

inline constexpr std::int32_t kHeaderSize = 512;

// .dbt header, little-endian.
inline constexpr int kDbaseNextFreeOffset = 0;   // 32-bit
inline constexpr int kDbaseVersionOffset = 16;   // 1 byte
inline constexpr int kDbaseBlockLenOffset = 20;  // 16-bit; ignored for dBase III tables
inline constexpr std::uint8_t kDbaseIIIVersion = 3;
inline constexpr std::int32_t kDbaseIIIBlockSize = 512;

// .fpt header, big-endian.
inline constexpr int kFoxNextFreeOffset = 0;  // 32-bit
inline constexpr int kFoxBlockLenOffset = 6;  // 16-bit

// Block sizes given to a file whose header names none.
inline constexpr std::int32_t kDefaultFoxBlockSize = 64;
inline constexpr std::int32_t kDefaultDbaseBlockSize = 512;

// The 8-byte header in front of a memo's data in its first block. dBase IV: the signature
// FF FF 08 00, then the little-endian length of data plus this header. FoxPro: a big-endian
// type (1 = text), then the big-endian length of the data.
inline constexpr std::int32_t kBlockHeaderSize = 8;
inline constexpr int kBlockLengthOffset = 4;
inline constexpr std::uint8_t kDbaseIVSignature[4] = {0xFF, 0xFF, 0x08, 0x00};
inline constexpr std::uint32_t kFoxTextType = 1;
inline constexpr std::uint32_t kFoxUnknownLength = 0xFFFFFFFF;

// dBase III memos have no block header: the text ends with two of these (or one and a NUL).
inline constexpr std::uint8_t kTerminator = 0x1A;
inline constexpr std::int32_t kDbaseIIITrailerSize = 2;

// Bytes that fill unused block space: FoxPro writes zeros, dBase spaces.
inline constexpr std::uint8_t kFoxPadByte = 0x00;
inline constexpr std::uint8_t kDbasePadByte = 0x20;

// The most a memo may hold: a stated length above this is damage, not data.
inline constexpr std::int64_t kMaxMemoSize = 256 * 1024 * 1024;

}  // namespace tessomar::dbf::memo_format
