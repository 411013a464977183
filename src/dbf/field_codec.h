#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dataset/field_value.h"
#include "dbf/field_def.h"
#include "dbf/field_encoding.h"

namespace tessomar::dbf {

// How dBase 7 timestamp ('@') fields hold their value: milliseconds of a day-number
// count, or the date-time value itself.
enum TDateTimeHandling { dtDateTime, dtBDETimeStamp };
enum TNullFlagType { nfNullFlag, nfVarlengthFlag };
enum TUpdateNullField { unfSet, unfClear };

// Turns the raw bytes of a field in a record buffer into a value of a requested dataset
// type and back. Values travel in the fixed forms of the dataset types: NUL-terminated
// text of at most Size characters (ftString), int16 (ftSmallint, ftBoolean as 0/1),
// int32 (ftInteger, ftAutoInc), int64 (ftLargeint; ftBCD as amount x 10000), double
// (ftFloat, ftCurrency, ftDateTime), int32 day number or double date-time (ftDate, by
// the native-format flag), raw bytes (ftBytes), uint16 length + bytes (ftVarBytes).
// Whatever the file says, no byte outside the field's own bytes within the record
// length and outside the caller's buffer is read or written.
// Refers to the table's field definitions, which must outlive it.
class TFieldCodec {
public:
    explicit TFieldCodec(const TDbfFieldDefs& defs);

    // Length of the records handed in; also drops the cached blank record.
    void SetRecordSize(std::int32_t size);
    // The Visual FoxPro null-flags field, or none.
    void SetNullField(const TDbfFieldDef* field);
    const TDbfFieldDef* NullField() const { return nullField_; }
    void SetDateTimeHandling(TDateTimeHandling handling) { dateTimeHandling_ = handling; }
    TDateTimeHandling DateTimeHandling() const { return dateTimeHandling_; }

    // Bytes a value of this type takes in a caller's buffer.
    static std::size_t ValueSize(const TDbfFieldDef& field, TFieldType type, bool nativeFormat);

    // Whether the field has a value; with a destination (at least ValueSize bytes,
    // std::invalid_argument otherwise) the value is written there.
    bool GetFieldData(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                      void* dest, std::size_t destSize, bool nativeFormat) const;
    // The field's value as a dataset value of the type: integers, floats (dates and
    // date-times as date-time values, currency as amounts), logicals, text as stored and
    // bytes without their length. `into` is overwritten; the room of a text it holds is
    // reused, so reading many records allocates nothing once it has grown. False (and no
    // value) when the field has none.
    bool ReadValue(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                   dataset::TFieldValue& into) const;
    // Encodes a value (no source: no value) into the record.
    void SetFieldData(const TDbfFieldDef& field, TFieldType type, const void* source,
                      std::size_t sourceSize, std::uint8_t* record, bool nativeFormat) const;

    bool IsNullFlagSet(const std::uint8_t* record, const TDbfFieldDef& field,
                       TNullFlagType which) const;
    void UpdateNullField(std::uint8_t* record, const TDbfFieldDef& field, TUpdateNullField action,
                         TNullFlagType which) const;

    // Copies the blank record (built on first use, with the fields' defaults) into a
    // record buffer.
    void InitRecord(std::uint8_t* record);
    void ResetBlankRecord() { blankRecord_.clear(); }

private:
    // A number stored in digits, every digit kept.
    bool ReadDigits(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                    dataset::TFieldValue& into) const;
    template <typename T>
    bool ReadNumber(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                    dataset::TFieldValue& into) const;
    bool ReadBytes(const TDbfFieldDef& field, TFieldType type, const std::uint8_t* record,
                   dataset::TFieldValue& into) const;
    std::span<const std::uint8_t> FieldBytes(const TDbfFieldDef& field,
                                             const std::uint8_t* record) const;
    std::span<std::uint8_t> FieldBytes(const TDbfFieldDef& field, std::uint8_t* record) const;
    bool DecodeVarLength(const TDbfFieldDef& field, const std::uint8_t* record,
                         std::span<const std::uint8_t> bytes, void* dest,
                         std::size_t destSize) const;
    void EncodeVarLength(const TDbfFieldDef& field, std::span<const std::uint8_t> value,
                         std::uint8_t* record) const;
    // The bytes a variable-length value holds: text up to its NUL, bytes after their length.
    static std::span<const std::uint8_t> VarLengthContent(
        const TDbfFieldDef& field, const field_encoding::TValueSource& value);
    void BuildBlankRecord();

    const TDbfFieldDefs& defs_;
    const TDbfFieldDef* nullField_ = nullptr;
    std::int32_t recordSize_ = 0;
    TDateTimeHandling dateTimeHandling_ = dtBDETimeStamp;
    std::vector<std::uint8_t> blankRecord_;
};

}  // namespace tessomar::dbf
