/*
 * Gives a dataset column typed access to the current record's value. The field holds no value
 * itself: reads go through the dataset and come back as a variant, and writes hand the dataset a
 * variant whose kind is chosen from the column's type. The text and integer setters both end in
 * SetValue, so storing takes one path, clearing included.
 */
#include "dataset/field.h"

#include <charconv>
#include <cmath>

#include "dataset/dataset.h"
#include "dataset/errors.h"

namespace tessomar::dataset {

using namespace core;

namespace {

// Fields whose values are strings: text and bytes alike.
bool IsTextType(TFieldType type)
{
    return IsStringType(type) || type == ftMemo || IsBinaryType(type);
}

bool IsIntegerType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

double TextToFloat(const std::string& text)
{
    double result = 0;
    // from_chars takes no plus sign, so a leading one is stepped over; for "+" alone nothing is
    // left to read, which the check below turns into the error.
    const char* first = text.data() + ((!text.empty() && text[0] == '+') ? 1 : 0);
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, result);
    // The whole text must be used up, so "1.5x" fails, and so does "1,5".
    if (first == last || error != std::errc() || end != last)
        throw EConvertError("\"" + text + "\" is an invalid floating point number");
    return result;
}

bool TextToBool(const std::string& text)
{
    if (SameFieldName(text, "True") || SameFieldName(text, "T") || SameFieldName(text, "Y"))
        return true;
    if (SameFieldName(text, "False") || SameFieldName(text, "F") || SameFieldName(text, "N"))
        return false;
    throw EConvertError("\"" + text + "\" is not a valid boolean value");
}

}  // namespace

TField::TField(TDataSet& dataset, int index, std::string name, TFieldType type, int size,
               int precision, bool required)
    : dataset_(dataset),
      index_(index),
      name_(std::move(name)),
      type_(type),
      size_(size),
      precision_(precision),
      required_(required)
{
}

TFieldValue TField::Value() const { return dataset_.GetFieldData(*this); }

void TField::ReadValue(TFieldValue& into) const { dataset_.ReadFieldValue(*this, into); }

void TField::SetValue(const TFieldValue& value) { dataset_.SetFieldValue(*this, value); }

void TField::SetAsString(const std::string& text)
{
    // Text types come first so that an empty text is stored there as an empty string, while for
    // the other types it means no value.
    if (IsTextType(type_))
        SetValue(text);
    else if (text.empty())
        Clear();
    else if (IsIntegerType(type_))
        SetValue(StrToInt64(text));
    else if (type_ == ftBoolean)
        SetValue(TextToBool(text));
    else
        SetValue(TextToFloat(text));
}

std::int32_t TField::AsInteger() const
{
    TFieldValue value = Value();
    // A text field without a value yields the empty text here, so it raises EConvertError instead
    // of returning 0.
    if (IsTextType(type_)) return StrToInt(ValueToText(value));
    if (auto* number = std::get_if<std::int64_t>(&value)) return static_cast<std::int32_t>(*number);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (auto* number = std::get_if<double>(&value))
        return static_cast<std::int32_t>(std::llround(*number));
    if (auto* decimal = std::get_if<TDecimal>(&value))
        return static_cast<std::int32_t>(std::llround(DecimalToFloat(*decimal)));
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
    if (auto* text = std::get_if<std::string>(&value)) return StrToInt(*text);
    return 0;
}

void TField::SetAsInteger(std::int32_t value)
{
    if (IsTextType(type_))
        SetValue(std::to_string(value));
    else if (type_ == ftBoolean)
        SetValue(value != 0);
    else if (IsIntegerType(type_))
        SetValue(static_cast<std::int64_t>(value));
    else
        SetValue(static_cast<double>(value));
}

}  // namespace tessomar::dataset
