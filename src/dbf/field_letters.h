#pragma once

#include <cstdint>

#include "core/field_type.h"
#include "core/xbase_version.h"

// The field type letters of table descriptors and what each means in the dialects that
// have it: how the record bytes hold the value, the dataset type, the stored size. The
// descriptor reader, the value codec, table creation and the importer all ask here.
namespace tessomar::dbf::field_letters {

using core::TFieldType;
using core::TXBaseVersion;

// How a field's bytes in the record hold its value.
enum TValueEncoding : std::uint8_t {
    veText,             // characters, blank-padded
    veVarLength,        // characters or bytes; a flagged field keeps its length in its last byte
    veDigits,           // a number as right-aligned text
    veLogical,          // one character: T/t/Y/y true, F/f/N/n false, ? unset
    veDate,             // YYYYMMDD as text
    veMemoBlock,        // a memo block number: 10 digits, or a 4-byte little-endian integer
    veInteger,          // 4-byte little-endian two's complement
    veSortableInteger,  // 4-byte big-endian with the sign bit flipped; all zero: no value
    veDouble,           // 8-byte little-endian IEEE double
    veSortableDouble,   // 8-byte big-endian IEEE double made to sort as bytes; all zero: none
    veTimeStamp,        // 8-byte big-endian double: milliseconds, or a date-time value
    veJulianDateTime,   // 4-byte Julian day and 4-byte milliseconds, little-endian
    veCurrency,         // 8-byte little-endian integer of ten-thousandths
    veRawBytes,         // bytes as stored (the null-flags field)
};

// How a field's size and decimals follow from its letter.
enum TSizeRule : std::uint8_t {
    srFixed,       // FixedSize bytes, Precision decimals
    srCharacters,  // as stored, at most 255 (65535 in FoxPro dialects), no decimals
    srDigits,      // as stored within 1 to 20, decimals at most the size less 2
    srMemoBlock,   // 10 text digits; Visual FoxPro: a 4-byte integer unless 10 are stored
    srAsStored,    // size and decimals as stored
};

// Dialects as a set: one bit per TXBaseVersion.
using TDialects = std::uint16_t;
constexpr TDialects DialectBit(TXBaseVersion version)
{
    return static_cast<TDialects>(1u << version);
}
inline constexpr TDialects kFoxProDialects =
    DialectBit(core::xFoxPro) | DialectBit(core::xVisualFoxPro);
inline constexpr TDialects kAllDialects = 0xFFFF;
inline constexpr TDialects kDbaseDialects = kAllDialects & ~kFoxProDialects;
inline constexpr TDialects kVisualFoxPro = DialectBit(core::xVisualFoxPro);
inline constexpr TDialects kDbase7 = DialectBit(core::xBaseVII);

// One meaning of a letter.
struct TFieldLetter {
    char Letter;
    TDialects Dialects;  // the dialects in which the letter has this meaning
    TValueEncoding Encoding;
    // The dataset type; numbers in digits are narrowed by their size and decimals, and an
    // integer with an autoincrement step is ftAutoInc.
    TFieldType DataType;
    TSizeRule SizeRule;
    std::int32_t FixedSize;  // with srFixed: bytes in the record
    std::int32_t Precision;  // with srFixed: decimals
    bool VisualFoxProOnly;   // a new FoxPro table with such a field becomes Visual FoxPro
};

// The meaning of a letter (upper case) in a dialect; null when the dialect has none.
const TFieldLetter* FindLetter(char letter, TXBaseVersion version);

// The letter a new field of a dataset type gets in a dialect; 0 when it has none.
char LetterForType(TFieldType type, TXBaseVersion version);

// The value lives in the memo file; the record holds its block number.
inline bool IsMemoBlock(TValueEncoding encoding) { return encoding == veMemoBlock; }

// Encodings stored as characters, which a blank record fills with blanks; the binary ones
// start as zeros. A memo block number is characters unless it is the 4-byte integer.
bool IsCharacterEncoding(TValueEncoding encoding);

// A binary floating-point number, whose value is a double rather than exact decimal digits.
inline bool IsBinaryFloat(TValueEncoding encoding)
{
    return encoding == veDouble || encoding == veSortableDouble;
}

}  // namespace tessomar::dbf::field_letters
