#pragma once

#include <cstdint>
#include <string>

#include "core/field_type.h"
#include "dataset/field_value.h"

namespace tessomar::dataset {

class TDataSet;

// A column of an open dataset, giving the current record's value in several forms.
// Owned by its dataset, created on open from the field definitions, freed on close.
class TField {
public:
    TField(TDataSet& dataset, int index, std::string name, core::TFieldType type, int size,
           int precision, bool required);

    TDataSet& DataSet() const { return dataset_; }
    const std::string& FieldName() const { return name_; }
    core::TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Precision() const { return precision_; }
    bool Required() const { return required_; }
    int Index() const { return index_; }        // 0-based position in the dataset
    int FieldNo() const { return index_ + 1; }  // 1-based, as the record hooks count
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    // The value of the record being worked on; no value when there is none.
    TFieldValue Value() const;
    // The value into an existing one, reusing the room of the text it holds.
    void ReadValue(TFieldValue& into) const;
    // Stores a value; the dataset must be in edit or insert state.
    void SetValue(const TFieldValue& value);

    bool IsNull() const { return IsNullValue(Value()); }
    std::string AsString() const { return ValueToText(Value()); }
    // Text is converted to the field's type (a text field takes it as is).
    void SetAsString(const std::string& text);
    // Integers as they are, texts read as a whole decimal number (EConvertError
    // otherwise, the empty text included); no value is 0 for non-text fields.
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value);
    void Clear() { SetValue(std::monostate{}); }

private:
    TDataSet& dataset_;
    int index_;
    std::string name_;
    core::TFieldType type_;
    int size_;
    int precision_;
    bool required_;
    bool readOnly_ = false;
};

}  // namespace tessomar::dataset
