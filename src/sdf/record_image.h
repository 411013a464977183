#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar::sdf {

// Where each field lies in a record image: fields side by side in definition order.
class TImageLayout {
public:
    explicit TImageLayout(std::vector<int> fieldWidths);
    // The record width: the sum of the widths, or the default width when that is 0.
    std::int64_t RecordWidth() const { return recordWidth_; }
    int FieldCount() const { return fieldCount_; }

    std::vector<int> Widths;           // one per field, then the filler, if any
    std::vector<std::int64_t> Starts;  // offset of each slot

private:
    std::int64_t recordWidth_ = 0;
    int fieldCount_ = 0;
};

// A record image: each field's bytes padded to its width; a zero byte ends the image,
// and fields that start at or after it have no value. It is kept per field as the bytes
// written there plus one padding byte (space or zero) repeated to the width, so a
// record of many wide fields costs only what it holds, not the sum of the widths.
class TRecordImage {
public:
    explicit TRecordImage(std::shared_ptr<const TImageLayout> layout);

    const TImageLayout& Layout() const { return *layout_; }
    // Every byte becomes `pad`: zero for a new record, space before a line is parsed.
    void Reset(char pad);
    // Offset of the first zero byte; kNoZero when there is none, so that every field,
    // a zero-width one at the very end too, then has a value.
    static constexpr std::int64_t kNoZero = INT64_MAX;
    std::int64_t FirstZero() const;
    // The field's text up to the first zero byte (at most its width); none when the
    // field starts at or after the first zero byte. Without `padded` the trailing
    // padding spaces are left out, for callers that trim them anyway.
    std::optional<std::string> FieldText(int field, bool padded = true) const;
    // Puts bytes at the field's start, cut to its width, the rest of the field spaces;
    // later fields are untouched. Used when a line is parsed.
    void PutField(int field, std::string_view bytes);
    // Writes a value: the bytes from the first zero byte (or the field's start, if that
    // comes first) to the field's end become spaces, then the value up to its first
    // zero byte, cut to the width, goes to the field's start.
    void WriteField(int field, std::string_view value);
    // Fixed-width lines: the line as the image (cut to the record width, zeros after it)
    // and back (the bytes before the first zero byte).
    void FromRawLine(std::string_view line);
    std::string ToRawLine() const;

private:
    struct Slot {
        std::string Bytes;  // never longer than the slot's width
        char Pad = '\0';
    };
    void Changed() { firstZero_.reset(); }

    std::shared_ptr<const TImageLayout> layout_;
    std::vector<Slot> slots_;
    mutable std::optional<std::int64_t> firstZero_;
};

}  // namespace tessomar::sdf
