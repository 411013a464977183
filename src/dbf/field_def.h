#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/field_type.h"
#include "core/xbase_version.h"
#include "dbf/field_letters.h"

namespace tessomar::dbf {

using core::TFieldType;
using core::TXBaseVersion;

bool IsFoxProDialect(TXBaseVersion version);

// One field of a table: its native type letter, the dataset type derived from it, and
// the size and precision kept by the type's rules. Interprets its letter by the dialect
// it was created for (see TDbfFieldDefs::AddFieldDef).
class TDbfFieldDef {
public:
    explicit TDbfFieldDef(TXBaseVersion version = core::xUnknown, bool currencyAsBCD = true);

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name) { fieldName_ = name; }

    TFieldType FieldType() const { return fieldType_; }
    // Creating a field: derives the native letter for the dialect (EDbfError when it has
    // none) and applies the size rules.
    void SetFieldType(TFieldType type);

    // The letter in upper case; 0 when unknown in the dialect.
    char NativeFieldType() const { return nativeFieldType_; }
    // Derives the dataset type from the size and precision as they stand, then applies
    // the size rules.
    void SetNativeFieldType(char letter);

    std::int32_t Size() const { return size_; }
    void SetSize(std::int32_t size);
    std::int32_t Precision() const { return precision_; }
    void SetPrecision(std::int32_t precision);
    // The size the dataset type's default gives (creating a table without a size).
    void SetDefaultSize();

    // The field's length in the record as stored in the file, which the size rules do
    // not change; the Size when it was never set.
    std::int32_t StoredSize() const { return storedSize_ < 0 ? size_ : storedSize_; }
    void SetStoredSize(std::int32_t size) { storedSize_ = size; }

    // Takes what a dataset field definition holds, as when a table is created from one:
    // size 0 means none given, and currency types always take their default size.
    void AssignFromDataset(const std::string& name, TFieldType type, std::int32_t size,
                           std::int32_t precision, bool required);

    bool Required() const { return required_; }
    void SetRequired(bool on) { required_ = on; }
    std::int32_t NullPosition() const { return nullPosition_; }
    void SetNullPosition(std::int32_t position) { nullPosition_ = position; }
    std::int32_t VarLengthPosition() const { return varLengthPosition_; }
    void SetVarLengthPosition(std::int32_t position) { varLengthPosition_ = position; }
    // Position in the record; byte 0 is the deletion flag.
    std::int32_t Offset() const { return offset_; }
    void SetOffset(std::int32_t offset) { offset_ = offset; }
    std::uint32_t AutoIncNext() const { return autoIncNext_; }
    void SetAutoIncNext(std::uint32_t value) { autoIncNext_ = value; }
    std::int32_t AutoIncStep() const { return autoIncStep_; }
    void SetAutoIncStep(std::int32_t step);
    bool IsSystemField() const { return isSystemField_; }
    void SetIsSystemField(bool on) { isSystemField_ = on; }
    bool IsLockField() const { return isLockField_; }
    void SetIsLockField(bool on) { isLockField_ = on; }
    // Position of the old layout's field this one copies when restructuring; -1: new.
    std::int32_t CopyFrom() const { return copyFrom_; }
    void SetCopyFrom(std::int32_t position) { copyFrom_ = position; }
    // Position in its list.
    std::int32_t FieldIndex() const { return fieldIndex_; }
    void SetFieldIndex(std::int32_t index) { fieldIndex_ = index; }

    // Memo-type field: its value lives in the memo file.
    bool IsBlob() const;
    // How the record bytes hold the value (text for a letter the dialect does not know).
    field_letters::TValueEncoding Encoding() const
    {
        return letter_ != nullptr ? letter_->Encoding : field_letters::veText;
    }
    // The field's bytes are characters, which a blank record fills with blanks.
    bool StoredAsCharacters() const;
    // A binary floating-point number rather than exact decimal digits.
    bool IsBinaryNumber() const;
    // Only a Visual FoxPro table can hold a field of this letter.
    bool VisualFoxProOnly() const;

    // Default, minimum and maximum value: raw field bytes in the file's format, Size
    // bytes each (longer data is cut, shorter is padded with zeros).
    bool HasDefault() const { return hasDefault_; }
    bool HasMin() const { return hasMin_; }
    bool HasMax() const { return hasMax_; }
    std::span<const std::uint8_t> DefaultValue() const { return ValueBuffer(0); }
    std::span<const std::uint8_t> MinValue() const { return ValueBuffer(1); }
    std::span<const std::uint8_t> MaxValue() const { return ValueBuffer(2); }
    void SetDefaultValue(std::span<const std::uint8_t> bytes);
    void SetMinValue(std::span<const std::uint8_t> bytes);
    void SetMaxValue(std::span<const std::uint8_t> bytes);

    TXBaseVersion Version() const { return version_; }

private:
    void DeriveFieldType();
    void CheckSizePrecision();
    std::span<const std::uint8_t> ValueBuffer(int which) const;
    void StoreValue(int which, std::span<const std::uint8_t> bytes);

    std::string fieldName_;
    TFieldType fieldType_ = core::ftUnknown;
    char nativeFieldType_ = 0;
    const field_letters::TFieldLetter* letter_ = nullptr;  // the letter's meaning, or none
    std::int32_t size_ = 0;
    std::int32_t precision_ = 0;
    std::int32_t storedSize_ = -1;
    bool required_ = false;
    std::int32_t nullPosition_ = -1;
    std::int32_t varLengthPosition_ = -1;
    std::int32_t offset_ = 0;
    std::uint32_t autoIncNext_ = 0;
    std::int32_t autoIncStep_ = 0;
    bool isSystemField_ = false;
    bool isLockField_ = false;
    std::int32_t copyFrom_ = -1;
    std::int32_t fieldIndex_ = -1;
    bool hasDefault_ = false;
    bool hasMin_ = false;
    bool hasMax_ = false;
    std::vector<std::uint8_t> values_[3];  // default, minimum, maximum
    TXBaseVersion version_;
    bool currencyAsBCD_;
};

// The field definitions of one table, in record order, for the table's dialect. Owns
// its definitions; their addresses stay valid until they are removed.
class TDbfFieldDefs {
public:
    TXBaseVersion Version() const { return version_; }
    void SetVersion(TXBaseVersion version) { version_ = version; }
    // Whether currency fields are exposed as ftBCD (scaled integers) or ftCurrency.
    bool CurrencyAsBCD() const { return currencyAsBCD_; }
    void SetCurrencyAsBCD(bool on) { currencyAsBCD_ = on; }

    int Count() const { return static_cast<int>(defs_.size()); }
    TDbfFieldDef& operator[](int index) { return *defs_[static_cast<std::size_t>(index)]; }
    const TDbfFieldDef& operator[](int index) const
    {
        return *defs_[static_cast<std::size_t>(index)];
    }
    // Appends a definition for the list's dialect and setting.
    TDbfFieldDef& AddFieldDef();
    void Clear() { defs_.clear(); }

private:
    TXBaseVersion version_ = core::xUnknown;
    bool currencyAsBCD_ = true;
    std::vector<std::unique_ptr<TDbfFieldDef>> defs_;
};

}  // namespace tessomar::dbf
