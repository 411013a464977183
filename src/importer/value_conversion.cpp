#include "importer/value_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/date_text.h"
#include "core/float_format.h"

namespace tessomar::importer {

namespace {

using namespace core;
using sql::TSqlValue;

bool IsBinaryType(TFieldType type)
{
    return type == ftBlob || type == ftGraphic || type == ftDBaseOle || type == ftBytes ||
           type == ftVarBytes;
}

// Currency and BCD values carry at most four decimals: the plain decimal value with
// trailing zeros and a trailing point removed.
std::string FixedFourDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string result(text);
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    return result == "-0" ? "0" : result;
}

// Overwrites the value, keeping the room its text already has.
void SetValue(TSqlValue& into, TSqlValue::TKind kind, std::string_view data)
{
    into.Kind = kind;
    into.Data.assign(data);
}

std::string NumberText(double value, TFieldType type)
{
    switch (type) {
        case ftDate:
            return FormatIsoDate(value);
        case ftDateTime:
            return FormatIsoDateTime(value);
        case ftCurrency:
        case ftBCD:
            return FixedFourDecimals(value);
        default:
            return FormatFloatGeneral(value, 15);
    }
}

// The value sent for a field without one.
void SetNullValue(TFieldType type, TSqlValue& into)
{
    if (type == ftString || type == ftFixedChar || type == ftWideString) {
        SetValue(into, TSqlValue::TKind::vkText, "");
    } else if (type == ftInteger) {
        SetValue(into, TSqlValue::TKind::vkText, "0");
    } else {
        SetValue(into, TSqlValue::TKind::vkNull, "");
    }
}

}  // namespace

TValueConverter::TValueConverter(sql::TDialect dialect, TCodePage sourceCodePage)
    : dialect_(dialect)
{
    if (sourceCodePage != 0 && sourceCodePage != kUtf8CodePage) {
        text_ = std::make_unique<TCodePageConverter>(sourceCodePage);
    }
}

TValueConverter::~TValueConverter() = default;

TSqlValue TValueConverter::Convert(const dataset::TFieldValue& value, const TImportColumn& column)
{
    TSqlValue result;
    Convert(value, column, result);
    return result;
}

void TValueConverter::Convert(const dataset::TFieldValue& value, const TImportColumn& column,
                              TSqlValue& into)
{
    using TKind = TSqlValue::TKind;
    const TFieldType type = column.Spec.DataType;
    if (dataset::IsNullValue(value)) {
        SetNullValue(type, into);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        if (IsBinaryType(type) || !text_) {
            SetValue(into, IsBinaryType(type) ? TKind::vkBinary : TKind::vkText, *text);
        } else {
            into.Kind = TKind::vkText;
            into.Data.clear();
            text_->AppendUtf8(*text, into.Data);
        }
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, *integer).ptr;
        SetValue(into, TKind::vkText, std::string_view(digits, end - digits));
    } else if (const auto* number = std::get_if<double>(&value)) {
        const std::string text = std::isfinite(*number) ? NumberText(*number, type) : "";
        SetValue(into, text.empty() ? TKind::vkNull : TKind::vkText, text);
    } else {
        const bool flag = std::get<bool>(value);
        if (dialect_ == sql::TDialect::sdSQLite) {
            SetValue(into, TKind::vkText, flag ? "1" : "0");
        } else {
            SetValue(into, TKind::vkText, flag ? "True" : "False");
        }
    }
}

}  // namespace tessomar::importer
