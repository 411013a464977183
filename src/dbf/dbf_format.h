#pragma once

#include <cstddef>
#include <cstdint>

// Layout facts of table headers, field descriptors and records shared by the readers
// and writers of tables.
namespace tessomar::dbf::dbf_format {

// Table header (little-endian).
inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kUpdateYearOffset = 1;  // year - 1900, modulo 256
inline constexpr std::size_t kUpdateMonthOffset = 2;
inline constexpr std::size_t kUpdateDayOffset = 3;
inline constexpr std::size_t kRecordCountOffset = 4;    // signed 32-bit
inline constexpr std::size_t kHeaderLengthOffset = 8;   // unsigned 16-bit
inline constexpr std::size_t kRecordLengthOffset = 10;  // unsigned 16-bit
inline constexpr std::size_t kTableFlagsOffset = 28;    // dBase: production index; VFP: flags
inline constexpr std::size_t kLanguageIdOffset = 29;
inline constexpr std::size_t kLanguageNameOffset = 32;  // dBase 7 only
inline constexpr std::size_t kLanguageNameMax = 31;
inline constexpr std::int32_t kFixedHeaderSize = 32;
inline constexpr std::int32_t kDbase7FixedHeaderSize = 68;
inline constexpr std::int32_t kVfpBacklinkSize = 263;
inline constexpr std::uint8_t kVfpTableHasMemo = 0x02;
inline constexpr std::uint8_t kDbaseHasMemo = 0x80;
inline constexpr std::uint8_t kDbaseIVHasMemo = 0x88;
inline constexpr std::uint8_t kDbaseIVMemoBit = 0x08;  // memos with block headers
inline constexpr std::uint8_t kHeaderTerminator = 0x0D;
inline constexpr std::uint8_t kEndOfFile = 0x1A;
inline constexpr std::int32_t kMaxLength16 = 65535;
inline constexpr int kMaxFieldCount = 4095;

// Version bytes.
inline constexpr std::uint8_t kVersionDbaseIII = 0x03;
inline constexpr std::uint8_t kVersionDbase7 = 0x04;
inline constexpr std::uint8_t kVersionFoxBase = 0x02;
inline constexpr std::uint8_t kVersionFoxProMemo = 0xF5;
inline constexpr std::uint8_t kVersionFoxProMemoAlt = 0xFB;
inline constexpr std::uint8_t kVersionVfp = 0x30;
inline constexpr std::uint8_t kVersionVfpAutoInc = 0x31;
inline constexpr std::uint8_t kVersionVfpVarTypes = 0x32;

// Field descriptor, 32-byte form.
inline constexpr std::int32_t kDescriptorSize = 32;
inline constexpr std::size_t kNameLength = 11;
inline constexpr std::size_t kNameWritten = 10;
inline constexpr std::size_t kTypeOffset = 11;
inline constexpr std::size_t kFieldOffsetOffset = 12;  // FoxPro: offset in the record
inline constexpr std::size_t kLengthOffset = 16;
inline constexpr std::size_t kDecimalsOffset = 17;
inline constexpr std::size_t kVfpFlagsOffset = 18;
inline constexpr std::size_t kVfpAutoIncNextOffset = 19;
inline constexpr std::size_t kVfpAutoIncStepOffset = 23;
inline constexpr std::uint8_t kVfpSystemColumn = 0x01;
inline constexpr std::uint8_t kVfpNullable = 0x02;
inline constexpr std::uint8_t kVfpAutoInc = 0x0C;
inline constexpr std::uint8_t kVfpNullFlagsFlags = 0x05;

// Field descriptor, 48-byte form (dBase 7).
inline constexpr std::int32_t kDbase7DescriptorSize = 48;
inline constexpr std::size_t kDbase7NameLength = 32;
inline constexpr std::size_t kDbase7NameWritten = 31;
inline constexpr std::size_t kDbase7TypeOffset = 32;
inline constexpr std::size_t kDbase7LengthOffset = 33;
inline constexpr std::size_t kDbase7DecimalsOffset = 34;
inline constexpr std::size_t kDbase7AutoIncNextOffset = 40;

// dBase 7 field properties after the terminator: a header of 16-bit words, then entries.
inline constexpr std::int32_t kPropertiesHeaderSize = 16;
inline constexpr std::size_t kPropertyCountOffset = 0;
inline constexpr std::size_t kPropertyArrayOffset = 2;
inline constexpr std::int32_t kPropertyEntrySize = 15;
inline constexpr std::size_t kPropertyFieldOffset = 2;
inline constexpr std::size_t kPropertyKindOffset = 4;
inline constexpr std::size_t kPropertyDataOffset = 11;
inline constexpr std::size_t kPropertyDataSizeOffset = 13;
enum TPropertyKind : std::uint8_t { pkRequired = 1, pkMinimum = 2, pkMaximum = 3, pkDefault = 4 };

// Special field names.
inline constexpr const char* kNullFlagsName = "_NULLFLAGS";
inline constexpr const char* kLockFieldName = "_DBASELOCK";
inline constexpr std::int32_t kLockStampSize = 8;  // lock field bytes before the user name
// Length of a date-time field stored as text when a table is created.
inline constexpr std::int32_t kDateTimeAsTextSize = 22;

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
inline constexpr std::int32_t kBinaryMemoSize = 4;     // memo block number as an integer
inline constexpr std::int32_t kTextMemoSize = 10;      // memo block number as text
inline constexpr std::int32_t kDateSize = 8;           // YYYYMMDD
inline constexpr std::int32_t kDateTimeTextSize = 14;  // YYYYMMDDhhmmss
inline constexpr std::int32_t kCurrencyPrecision = 4;
inline constexpr std::int64_t kCurrencyScale = 10000;

}  // namespace tessomar::dbf::dbf_format
