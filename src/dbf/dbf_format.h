#pragma once

#include <cstdint>

// Layout facts of records and field descriptors shared by the readers and writers of
// tables.
namespace tessomar::dbf::dbf_format {

// Byte 0 of every record.
inline constexpr std::uint8_t kRecordActive = 0x20;
inline constexpr std::uint8_t kRecordDeleted = 0x2A;
// Text fields are padded with this; a field of nothing else is blank.
inline constexpr std::uint8_t kBlank = 0x20;
// A blank record's null-flags field.
inline constexpr std::uint8_t kNullFlagsBlank = 0xFF;

// A character-field letter some writers use besides 'C'.
inline constexpr char kCharacter91 = static_cast<char>(0x91);

// Field sizes.
inline constexpr std::int32_t kMaxCharSize = 255;
inline constexpr std::int32_t kMaxFoxProCharSize = 65535;
inline constexpr std::int32_t kMinNumericSize = 1;
inline constexpr std::int32_t kMaxNumericSize = 20;
inline constexpr std::int32_t kBinaryMemoSize = 4;   // memo block number as an integer
inline constexpr std::int32_t kTextMemoSize = 10;    // memo block number as text
inline constexpr std::int32_t kDateSize = 8;         // YYYYMMDD
inline constexpr std::int32_t kDateTimeTextSize = 14;  // YYYYMMDDhhmmss
inline constexpr std::int32_t kCurrencyPrecision = 4;
inline constexpr std::int64_t kCurrencyScale = 10000;

}  // namespace tessomar::dbf::dbf_format
