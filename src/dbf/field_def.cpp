#include "dbf/field_def.h"

#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "dbf/dbf_format.h"

namespace tessomar::dbf {

using namespace core;
namespace fmt = dbf_format;

namespace {

enum TValueKind { vkDefault, vkMin, vkMax };

// The native letter of a dataset type in a dialect; 0 when the dialect has none.
char NativeLetterFor(TFieldType type, TXBaseVersion version)
{
    const bool foxPro = IsFoxProDialect(version);
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return 'C';
        case ftSmallint:
        case ftWord:
        case ftFloat:
        case ftLargeint:
            return 'N';
        case ftInteger:
            return version == xBaseVII || version == xVisualFoxPro ? 'I' : 'N';
        case ftBoolean:
            return 'L';
        case ftCurrency:
        case ftBCD:
            return foxPro ? 'Y' : 0;
        case ftDate:
            return 'D';
        case ftDateTime:
            return version == xBaseVII ? '@' : foxPro ? 'T' : 'D';
        case ftVarBytes:
            return version == xVisualFoxPro ? 'Q' : 0;
        case ftAutoInc:
            return version == xVisualFoxPro ? 'I' : '+';
        case ftBlob:
            switch (version) {
                case xBaseV:
                case xBaseVII:
                    return 'B';
                case xFoxPro:
                    return 'P';
                case xVisualFoxPro:
                    return 'W';
                default:
                    return 'M';
            }
        case ftMemo:
            return 'M';
        case ftGraphic:
            return 'B';
        case ftDBaseOle:
            return 'G';
        default:
            return 0;
    }
}

}  // namespace

bool IsFoxProDialect(TXBaseVersion version)
{
    return version == xFoxPro || version == xVisualFoxPro;
}

TDbfFieldDef::TDbfFieldDef(TXBaseVersion version, bool currencyAsBCD)
    : version_(version), currencyAsBCD_(currencyAsBCD)
{
}

void TDbfFieldDef::SetFieldType(TFieldType type)
{
    const char letter = NativeLetterFor(type, version_);
    if (letter == 0) {
        char ordinal[16];
        std::snprintf(ordinal, sizeof ordinal, "%x", static_cast<unsigned>(type));
        throw EDbfError("Cannot create field \"" + fieldName_ + "\", VCL field type " + ordinal +
                        " not supported by DBF.");
    }
    fieldType_ = type;
    nativeFieldType_ = letter;
    CheckSizePrecision();
}

void TDbfFieldDef::SetNativeFieldType(char letter)
{
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    nativeFieldType_ = letter;
    DeriveFieldType();
    if (fieldType_ == ftUnknown) {
        nativeFieldType_ = 0;
    }
    CheckSizePrecision();
}

void TDbfFieldDef::SetSize(std::int32_t size)
{
    size_ = size;
    CheckSizePrecision();
}

void TDbfFieldDef::SetPrecision(std::int32_t precision)
{
    precision_ = precision;
    CheckSizePrecision();
}

void TDbfFieldDef::SetAutoIncStep(std::int32_t step)
{
    autoIncStep_ = step;
    if (nativeFieldType_ == 'I') {
        DeriveFieldType();
    }
}

void TDbfFieldDef::SetDefaultSize()
{
    const bool longInteger = version_ == xBaseVII || version_ == xVisualFoxPro;
    switch (fieldType_) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            size_ = 30;
            precision_ = 0;
            break;
        case ftSmallint:
            size_ = 4;
            precision_ = 0;
            break;
        case ftInteger:
        case ftAutoInc:
            size_ = longInteger ? 4 : 9;
            precision_ = 0;
            break;
        case ftWord:
            size_ = 5;
            precision_ = 0;
            break;
        case ftFloat:
            size_ = 18;
            precision_ = 8;
            break;
        case ftCurrency:
        case ftBCD:
            size_ = 8;
            precision_ = fmt::kCurrencyPrecision;
            break;
        case ftLargeint:
            size_ = 18;
            precision_ = 0;
            break;
        default:
            break;
    }
    CheckSizePrecision();
}

void TDbfFieldDef::AssignFromDataset(const std::string& name, TFieldType type, std::int32_t size,
                                     std::int32_t precision, bool required)
{
    fieldName_ = name;
    fieldType_ = type;
    const bool currency = type == ftCurrency || type == ftBCD;
    const bool sizeGiven = !currency && size != 0;
    size_ = sizeGiven ? size : 0;
    precision_ = precision;
    required_ = required;
    SetFieldType(type);
    if (!sizeGiven) {
        SetDefaultSize();
    }
}

void TDbfFieldDef::DeriveFieldType()
{
    const bool foxPro = IsFoxProDialect(version_);
    const bool vfp = version_ == xVisualFoxPro;
    switch (nativeFieldType_) {
        case 'C':
        case fmt::kCharacter91:
            fieldType_ = ftString;
            break;
        case 'V':
            fieldType_ = vfp ? ftString : ftUnknown;
            break;
        case 'N':
        case 'F':
            fieldType_ = precision_ > 0 ? ftFloat
                         : size_ <= 4   ? ftSmallint
                         : size_ <= 9   ? ftInteger
                                        : ftLargeint;
            break;
        case 'L':
            fieldType_ = ftBoolean;
            break;
        case 'D':
            fieldType_ = ftDate;
            break;
        case 'M':
            fieldType_ = ftMemo;
            break;
        case 'B':
            fieldType_ = foxPro ? ftFloat : ftBlob;
            break;
        case 'G':
            fieldType_ = ftDBaseOle;
            break;
        case 'P':
            fieldType_ = foxPro ? ftBlob : ftUnknown;
            break;
        case 'W':
            fieldType_ = vfp ? ftBlob : ftUnknown;
            break;
        case 'I':
            fieldType_ = autoIncStep_ != 0 ? ftAutoInc : ftInteger;
            break;
        case '+':
            fieldType_ = version_ == xBaseVII ? ftAutoInc : ftUnknown;
            break;
        case 'O':
            fieldType_ = ftFloat;
            break;
        case '@':
        case 'T':
            fieldType_ = ftDateTime;
            break;
        case 'Y':
            fieldType_ = currencyAsBCD_ ? ftBCD : ftCurrency;
            break;
        case 'Q':
            fieldType_ = vfp ? ftVarBytes : ftUnknown;
            break;
        case '0':
            fieldType_ = ftBytes;
            break;
        default:
            fieldType_ = ftUnknown;
            break;
    }
}

void TDbfFieldDef::CheckSizePrecision()
{
    const bool foxPro = IsFoxProDialect(version_);
    auto fixed = [this](std::int32_t size, std::int32_t precision) {
        size_ = size;
        precision_ = precision;
    };
    switch (nativeFieldType_) {
        case 'C':
        case 'V':
        case 'Q':
            size_ = std::clamp(size_, 0, foxPro ? fmt::kMaxFoxProCharSize : fmt::kMaxCharSize);
            precision_ = 0;
            break;
        case 'N':
        case 'F':
            size_ = std::clamp(size_, fmt::kMinNumericSize, fmt::kMaxNumericSize);
            precision_ = std::max(std::min(precision_, size_ - 2), 0);
            break;
        case 'L':
            fixed(1, 0);
            break;
        case 'D':
            fixed(fmt::kDateSize, 0);
            break;
        case 'M':
        case 'G':
        case 'P':
        case 'W':
            if (version_ != xVisualFoxPro) {
                size_ = fmt::kTextMemoSize;
            } else if (size_ != fmt::kTextMemoSize) {
                size_ = fmt::kBinaryMemoSize;
            }
            precision_ = 0;
            break;
        case 'B':
            fixed(foxPro ? 8 : fmt::kTextMemoSize, 0);
            break;
        case 'I':
        case '+':
            fixed(4, 0);
            break;
        case 'O':
        case '@':
            fixed(8, 0);
            break;
        case 'T':
            fixed(foxPro ? 8 : fmt::kDateTimeTextSize, 0);
            break;
        case 'Y':
            fixed(8, fmt::kCurrencyPrecision);
            break;
        default:
            break;
    }
}

bool TDbfFieldDef::IsBlob() const
{
    if (IsFoxProDialect(version_)) {
        return nativeFieldType_ == 'G' || nativeFieldType_ == 'M' || nativeFieldType_ == 'W';
    }
    return nativeFieldType_ == 'B' || nativeFieldType_ == 'G' || nativeFieldType_ == 'M';
}

std::span<const std::uint8_t> TDbfFieldDef::ValueBuffer(int which) const { return values_[which]; }

void TDbfFieldDef::StoreValue(int which, std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t>& value = values_[which];
    value.assign(static_cast<std::size_t>(std::max(size_, 0)), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), value.size()), value.begin());
}

void TDbfFieldDef::SetDefaultValue(std::span<const std::uint8_t> bytes)
{
    StoreValue(vkDefault, bytes);
    hasDefault_ = true;
}

void TDbfFieldDef::SetMinValue(std::span<const std::uint8_t> bytes)
{
    StoreValue(vkMin, bytes);
    hasMin_ = true;
}

void TDbfFieldDef::SetMaxValue(std::span<const std::uint8_t> bytes)
{
    StoreValue(vkMax, bytes);
    hasMax_ = true;
}

TDbfFieldDef& TDbfFieldDefs::AddFieldDef()
{
    defs_.push_back(std::make_unique<TDbfFieldDef>(version_, currencyAsBCD_));
    defs_.back()->SetFieldIndex(Count() - 1);
    return *defs_.back();
}

}  // namespace tessomar::dbf
