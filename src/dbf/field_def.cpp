/*
 * Keeps a field's letter, dataset type, size and precision consistent with the rules of its
 * dialect. SetFieldType goes from dataset type to letter and SetNativeFieldType from letter to
 * dataset type; both end in CheckSizePrecision, which forces size and precision into what the
 * letter allows. Changing the size or precision later reruns only those rules and does not derive
 * the type again, so a definition read by its letter needs both set before the letter.
 */
#include "dbf/field_def.h"

#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "dbf/dbf_format.h"

namespace tessomar::dbf {

using namespace core;
using namespace field_letters;
namespace fmt = dbf_format;

namespace {

// These values index values_, and the accessors in the header use the same positions as plain
// numbers, so their order must not change.
enum TValueKind { vkDefault, vkMin, vkMax };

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
    const char letter = LetterForType(type, version_);
    // The test comes before any member is changed, so after the exception the letter, type and
    // sizes are as they were before this call.
    if (letter == 0) {
        char ordinal[16];
        std::snprintf(ordinal, sizeof ordinal, "%x", static_cast<unsigned>(type));
        throw EDbfError("Cannot create field \"" + fieldName_ + "\", VCL field type " + ordinal +
                        " not supported by DBF.");
    }
    // The requested type is kept as it is. DeriveFieldType would choose by size and precision for
    // a letter stored in digits, and could arrive at another type.
    fieldType_ = type;
    nativeFieldType_ = letter;
    letter_ = FindLetter(letter, version_);
    CheckSizePrecision();
}

void TDbfFieldDef::SetNativeFieldType(char letter)
{
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    nativeFieldType_ = letter;
    // Must run before CheckSizePrecision: the type follows the size and precision as given, not as
    // limited afterwards.
    DeriveFieldType();
    // For an unknown letter letter_ is null as well, so the size rules below leave size and
    // precision untouched.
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
    // A nonzero step turns a plain integer into ftAutoInc and zero turns it back, unless the
    // letter's encoding decides the type by itself.
    if (letter_ != nullptr && letter_->DataType == ftInteger) DeriveFieldType();
}

// The digit sizes match the limits in DeriveFieldType, so sizes 4, 9 and 18 without decimals come
// back as ftSmallint, ftInteger and ftLargeint when the letter is stored in digits.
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
            // Where the dialect has a long integer this is its 4 binary bytes, elsewhere the
            // number of digits.
            size_ = longInteger ? 4 : 9;
            precision_ = 0;
            break;
        case ftWord:
            // Five digits hold the largest 16-bit value, 65535.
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
    // The letter's own rules have the last word, so a fixed-size letter overrides the defaults
    // chosen above.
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
    // Runs after SetFieldType because the rules there have already worked on size 0. The default
    // also replaces the given precision where the type has one: ftFloat without a size asks for 18
    // and 8.
    if (!sizeGiven) {
        SetDefaultSize();
    }
}

void TDbfFieldDef::DeriveFieldType()
{
    letter_ = FindLetter(nativeFieldType_, version_);
    if (letter_ == nullptr) {
        fieldType_ = ftUnknown;
        return;
    }
    switch (letter_->Encoding) {
        case veDigits:
            // Four digits reach 9999 and fit 16 bits, nine reach 999999999 and fit 32; a tenth
            // digit may not, so wider fields become ftLargeint. Any decimals make the field
            // ftFloat, whatever its size.
            fieldType_ = precision_ > 0 ? ftFloat
                         : size_ <= 4   ? ftSmallint
                         : size_ <= 9   ? ftInteger
                                        : ftLargeint;
            break;
        case veCurrency:
            fieldType_ = currencyAsBCD_ ? ftBCD : ftCurrency;
            break;
        default:
            fieldType_ =
                letter_->DataType == ftInteger && autoIncStep_ != 0 ? ftAutoInc : letter_->DataType;
            break;
    }
}

void TDbfFieldDef::CheckSizePrecision()
{
    if (letter_ == nullptr) return;
    switch (letter_->SizeRule) {
        case srFixed:
            size_ = letter_->FixedSize;
            precision_ = letter_->Precision;
            break;
        case srCharacters:
            size_ = std::clamp(
                size_, 0, IsFoxProDialect(version_) ? fmt::kMaxFoxProCharSize : fmt::kMaxCharSize);
            precision_ = 0;
            break;
        case srDigits:
            size_ = std::clamp(size_, fmt::kMinNumericSize, fmt::kMaxNumericSize);
            // Leaves room for a leading digit and the point: at size 10 the precision is at most
            // 8. The outer maximum keeps very small sizes from giving a negative one.
            precision_ = std::max(std::min(precision_, size_ - 2), 0);
            break;
        case srMemoBlock:
            // Visual FoxPro has two forms of block number, and the size tells them apart: the text
            // size is kept, any other becomes the binary one. Other dialects have only the text
            // form. StoredAsCharacters relies on this.
            if (version_ != xVisualFoxPro) {
                size_ = fmt::kTextMemoSize;
            } else if (size_ != fmt::kTextMemoSize) {
                size_ = fmt::kBinaryMemoSize;
            }
            precision_ = 0;
            break;
        case srAsStored:
            break;
    }
}

bool TDbfFieldDef::IsBlob() const { return letter_ != nullptr && IsMemoBlock(letter_->Encoding); }

bool TDbfFieldDef::StoredAsCharacters() const
{
    // A memo letter's encoding covers both forms of block number, so the size has to rule out the
    // binary one.
    return IsCharacterEncoding(Encoding()) && !(IsBlob() && size_ == fmt::kBinaryMemoSize);
}

bool TDbfFieldDef::IsBinaryNumber() const
{
    return letter_ != nullptr && IsBinaryFloat(letter_->Encoding);
}

bool TDbfFieldDef::VisualFoxProOnly() const
{
    return letter_ != nullptr && letter_->VisualFoxProOnly;
}

std::span<const std::uint8_t> TDbfFieldDef::ValueBuffer(int which) const { return values_[which]; }

void TDbfFieldDef::StoreValue(int which, std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t>& value = values_[which];
    // The length is the Size at this moment. A later size change does not resize stored values, so
    // the size should be settled first.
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
    // Each definition is allocated on its own, so growing the list does not move it and pointers
    // to it stay valid. Dialect and currency setting are copied now; changing them on the list
    // affects only definitions added later.
    defs_.push_back(std::make_unique<TDbfFieldDef>(version_, currencyAsBCD_));
    defs_.back()->SetFieldIndex(Count() - 1);
    return *defs_.back();
}

}  // namespace tessomar::dbf
