#pragma once

// A field an expression names: the value the expression reads, refreshed from each record.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/code_page.h"
#include "dbf/expression_types.h"
#include "dbf/expression_value.h"
#include "dbf/expression_word.h"
#include "dbf/field_def.h"

namespace tessomar::dbf {

class TDbfFile;

// The expression type of a field's dataset type; none for types expressions cannot read.
std::optional<TExpressionType> ExpressionTypeOfField(core::TFieldType type);

// Refers to a definition of the table file, which must outlive it. Numbers, dates and
// logicals read as 0 (0.0, false) when the field is empty.
class TFieldVar final : public TVariableOwner {
public:
    TFieldVar(const TDbfFile& file, const TDbfFieldDef& def, TExpressionType type);

    const TDbfFieldDef& FieldDef() const { return def_; }
    TExpressionType Type() const { return type_; }
    TExprValue& Value() { return value_; }
    const TExprValue& Value() const { return value_; }

    // Text fields: raw points into the record; the translated modes copy into the value.
    TStringFieldMode Mode() const { return mode_; }
    void SetMode(TStringFieldMode mode) { mode_ = mode; }
    // The field size for text in smRaw and smAnsi, -1 (none) otherwise.
    std::int32_t FixedLen() const;

    void Refresh(const std::uint8_t* record);
    // The step routine that refreshes the variable (its owner) from the record being
    // evaluated, unless this evaluation has already done so.
    TExprFunc Loader() const;

private:
    template <void (TFieldVar::*Read)(const std::uint8_t*)>
    static void Load(TExprStep& step);
    // Numbers read as integers of type T, up to Digits of plain digits without the codec.
    template <typename T, core::TFieldType Type, int Digits>
    void RefreshInteger(const std::uint8_t* record);
    void RefreshBoolean(const std::uint8_t* record);
    void RefreshFloat(const std::uint8_t* record);
    // The field's bytes, never beyond the record: a field the header places past its end
    // has none.
    std::string_view StoredBytes(const std::uint8_t* record) const
    {
        return {reinterpret_cast<const char*>(record) + offset_, static_cast<std::size_t>(size_)};
    }
    void RefreshText(const std::uint8_t* record);
    void TranslateText(std::string_view bytes);
    void RefreshDate(const std::uint8_t* record);

    const TDbfFile& file_;
    const TDbfFieldDef& def_;
    TExpressionType type_;
    TStringFieldMode mode_ = smRaw;
    core::TCodePage textCodePage_;  // what the stored text is translated from
    // Whether the program's code page reads the stored text unchanged.
    bool sameCodePage_;
    // Numbers and dates in digits, without null flags: plain digits are read here.
    bool plainDigits_;
    std::int32_t offset_ = 0;
    std::int32_t size_ = 0;
    std::uint64_t loadedSerial_ = 0;
    TExprValue value_;
};

}  // namespace tessomar::dbf
