#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/date_time.h"
#include "core/field_type.h"

// The value encodings of field bytes, one decoder and one encoder per family, in the fixed
// value forms of the dataset types that the field codec hands over. Decoders read only the
// field's bytes given to them; encoders write only those.
namespace tessomar::dbf::field_encoding {

using core::TDateTime;
using core::TFieldType;

// Where a decoded value goes and in which form; no destination asks only whether there is
// a value. The destination holds at least the form's size (the codec checks).
struct TValueTarget {
    TFieldType Type;
    void* Dest;
    std::size_t Size;
    bool NativeFormat;  // ftDate as a day number instead of a date-time value
};

// A caller's value for an encoder; reading more than it holds is the caller's error
// (std::invalid_argument).
class TValueSource {
public:
    TValueSource(const void* data, std::size_t size) : data_(data), size_(size) {}

    const void* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::uint16_t UInt16() const;
    std::int64_t Int64() const;
    double Double() const;
    // The value as an integer of the given dataset type's form, converting floats.
    std::int64_t Integer(TFieldType type) const;
    // The value as a double of the given dataset type's form.
    double Float(TFieldType type) const;
    // A date-time value; with the native-format flag an ftDate value is a day number.
    TDateTime Date(TFieldType type, bool nativeFormat) const;

private:
    void Need(std::size_t size) const;

    const void* data_;
    std::size_t size_;
};

// The characters of a value stored as text: trailing blanks never count, nor, for values
// other than text, leading blanks and the NUL bytes some writers pad numbers with.
std::string_view Characters(std::span<const std::uint8_t> bytes, TFieldType type);

// Texts other writers store for a value never set: '?' in a logical field, a number field
// filled with asterisks, a date of zeros. They read as no value rather than as false, 0 or
// 30 December 1899. `text` is not empty.
bool IsUnsetMarker(std::string_view text, TFieldType type);

// Each decoder: whether the field has a value; with a destination it is written there.
bool DecodeInteger(std::span<const std::uint8_t> bytes, const TValueTarget& target);
bool DecodeSortableInteger(std::span<const std::uint8_t> bytes, const TValueTarget& target);
bool DecodeDouble(std::span<const std::uint8_t> bytes, const TValueTarget& target);
bool DecodeSortableDouble(std::span<const std::uint8_t> bytes, const TValueTarget& target);
// `milliseconds`: the stored double counts milliseconds of day numbers; otherwise it is the
// date-time value itself.
bool DecodeTimeStamp(std::span<const std::uint8_t> bytes, bool milliseconds,
                     const TValueTarget& target);
bool DecodeJulianDateTime(std::span<const std::uint8_t> bytes, const TValueTarget& target);
bool DecodeCurrency(std::span<const std::uint8_t> bytes, const TValueTarget& target);
// A memo block number kept as a 4-byte integer; block 0 is no memo.
bool DecodeBinaryBlock(std::span<const std::uint8_t> bytes, const TValueTarget& target);
bool DecodeRawBytes(std::span<const std::uint8_t> bytes, const TValueTarget& target);
// Character-stored values (text, digits, logicals, dates, text block numbers).
bool DecodeCharacters(std::span<const std::uint8_t> bytes, const TValueTarget& target);

// Each encoder writes the value, or with no source the field's empty form.
void EncodeInteger(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type);
void EncodeSortableInteger(std::span<std::uint8_t> bytes, const TValueSource* source,
                           TFieldType type);
void EncodeDouble(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type);
void EncodeSortableDouble(std::span<std::uint8_t> bytes, const TValueSource* source,
                          TFieldType type);
void EncodeTimeStamp(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type,
                     bool nativeFormat, bool milliseconds);
void EncodeJulianDateTime(std::span<std::uint8_t> bytes, const TValueSource* source,
                          TFieldType type, bool nativeFormat);
void EncodeCurrency(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type);
void EncodeBinaryBlock(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type);
// The bytes as given, cut to the field; the rest zero-filled, as a blank record has it.
void EncodeRawBytes(std::span<std::uint8_t> bytes, const TValueSource& source);
// `zeroPadded`: integers are padded with zeros (text memo block numbers: 0000000012).
void EncodeCharacters(std::span<std::uint8_t> bytes, const TValueSource* source, TFieldType type,
                      bool nativeFormat, int decimals, bool zeroPadded);

}  // namespace tessomar::dbf::field_encoding
