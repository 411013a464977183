#pragma once

// Text conversion between the code pages tables are written in and UTF-8.
// Code pages are named by their Windows numbers (437, 1252, 65001 ...), as language drivers do.
// Single-byte code pages decode through a 256-entry table in which a byte the code page leaves
// undefined stands for the Unicode code point of the same value (or, where another byte
// decodes to that, for kPrivateUseBase + byte), so every byte survives a round trip. Multi-byte
// code pages (932, 936, 949, 950, 65001) go through iconv.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tessomar::core {

using TCodePage = std::uint32_t;

inline constexpr TCodePage kUtf8CodePage = 65001;

// Written for every character the destination code page cannot represent, and for every
// malformed UTF-8 sequence handed to an encoder.
inline constexpr char kUnmappableByte = '?';

// Written for every byte sequence a multi-byte code page does not define.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// An undefined byte of a single-byte code page whose own value is taken by another byte
// decodes to this base plus the byte.
inline constexpr char32_t kPrivateUseBase = 0xF700;

// Appends the UTF-8 form of one code point.
void AppendCodePoint(char32_t c, std::string& out);

struct TCodePageInfo {
    TCodePage Number;
    std::string_view Name;  // "CP1252", "Mazovia", "UTF-8": what a user picks from a list
};

// Every code page the converters handle, ordered by number.
std::span<const TCodePageInfo> SupportedCodePages();

bool IsCodePageSupported(TCodePage codePage);

// Conversions of one code page. Not safe to share between threads (multi-byte code pages keep
// iconv state); the free functions below keep one converter per code page and thread.
class TCodePageConverter {
public:
    // Throws std::invalid_argument for a code page that is not supported.
    explicit TCodePageConverter(TCodePage codePage);
    ~TCodePageConverter();
    TCodePageConverter(const TCodePageConverter&) = delete;
    TCodePageConverter& operator=(const TCodePageConverter&) = delete;

    TCodePage CodePage() const { return codePage_; }
    bool IsSingleByte() const;

    // Appends the UTF-8 form of `bytes` to `out`.
    void AppendUtf8(std::string_view bytes, std::string& out);

    // Appends the code page's form of `utf8` to `out`, at most `limit` bytes and never a
    // partial character.
    void AppendEncoded(std::string_view utf8, std::string& out,
                       std::size_t limit = std::string::npos);

private:
    struct Impl;
    TCodePage codePage_;
    std::unique_ptr<Impl> impl_;
};

// Bytes in `codePage` as UTF-8.
std::string ToUtf8(TCodePage codePage, std::string_view bytes);

// UTF-8 text as bytes in `codePage`, at most `limit` bytes and never a partial character.
std::string FromUtf8(TCodePage codePage, std::string_view utf8,
                     std::size_t limit = std::string::npos);

}  // namespace tessomar::core
