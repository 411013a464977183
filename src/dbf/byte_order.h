/*
 * Reads and writes 16-, 32- and 64-bit integers byte by byte, so neither the machine's byte order
 * nor the pointer's alignment matters. The 64-bit forms are built from two 32-bit halves, and
 * doubles pass through a 64-bit integer holding their bits. No length is checked: the caller must
 * provide as many bytes as the width needs.
 */
#pragma once

#include <bit>
#include <cstdint>

// Integers and doubles at unaligned byte positions, little- or big-endian.
namespace tessomar::dbf::byte_order {

inline std::uint16_t GetLE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline void PutLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::uint32_t GetLE32(const std::uint8_t* p)
{
    // Each byte is widened before the shift; promoted to int instead, a top byte of 0x80 or more
    // would reach the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline std::uint32_t GetBE32(const std::uint8_t* p)
{
    return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
           std::uint32_t{p[0]} << 24;
}

inline std::uint64_t GetLE64(const std::uint8_t* p)
{
    return std::uint64_t{GetLE32(p)} | std::uint64_t{GetLE32(p + 4)} << 32;
}

inline std::uint64_t GetBE64(const std::uint8_t* p)
{
    return std::uint64_t{GetBE32(p)} << 32 | std::uint64_t{GetBE32(p + 4)};
}

inline void PutLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline void PutBE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // The lowest byte goes last: 0x12345678 is stored as 12 34 56 78.
        p[3 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline void PutLE64(std::uint8_t* p, std::uint64_t v)
{
    PutLE32(p, static_cast<std::uint32_t>(v));
    PutLE32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void PutBE64(std::uint8_t* p, std::uint64_t v)
{
    PutBE32(p, static_cast<std::uint32_t>(v >> 32));
    PutBE32(p + 4, static_cast<std::uint32_t>(v));
}

inline double BitsToDouble(std::uint64_t bits) { return std::bit_cast<double>(bits); }

inline std::uint64_t DoubleToBits(double value) { return std::bit_cast<std::uint64_t>(value); }

}  // namespace tessomar::dbf::byte_order
