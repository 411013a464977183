#pragma once

// A field an expression names: the value the expression reads, refreshed from each record.

#include <cstdint>
#include <optional>

#include "core/code_page.h"
#include "dbf/expression_types.h"
#include "dbf/expression_value.h"
#include "dbf/field_def.h"

namespace tessomar::dbf {

class TDbfFile;

// The expression type of a field's dataset type; none for types expressions cannot read.
std::optional<TExpressionType> ExpressionTypeOfField(core::TFieldType type);

// Refers to a definition of the table file, which must outlive it. Numbers, dates and
// logicals read as 0 (0.0, false) when the field is empty.
class TFieldVar {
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

private:
    void RefreshText(const std::uint8_t* record);

    const TDbfFile& file_;
    const TDbfFieldDef& def_;
    TExpressionType type_;
    TStringFieldMode mode_ = smRaw;
    TExprValue value_;
};

}  // namespace tessomar::dbf
