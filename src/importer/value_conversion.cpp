#include "importer/value_conversion.h"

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

std::string NumberText(double value, TFieldType type)
{
    switch (type) {
        case ftDate: return FormatIsoDate(value);
        case ftDateTime: return FormatIsoDateTime(value);
        case ftCurrency: case ftBCD: return FixedFourDecimals(value);
        default: return FormatFloatGeneral(value, 15);
    }
}

TSqlValue NullValue(TFieldType type)
{
    if (type == ftString || type == ftFixedChar || type == ftWideString) return TSqlValue::Text("");
    if (type == ftInteger) return TSqlValue::Text("0");
    return TSqlValue::Null();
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

std::string TValueConverter::Text(const std::string& bytes)
{
    if (!text_) return bytes;
    std::string utf8;
    text_->AppendUtf8(bytes, utf8);
    return utf8;
}

TSqlValue TValueConverter::Convert(const dataset::TFieldValue& value, const TImportColumn& column)
{
    const TFieldType type = column.Spec.DataType;
    if (dataset::IsNullValue(value)) return NullValue(type);
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (IsBinaryType(type)) return TSqlValue::Binary(*text);
        return TSqlValue::Text(Text(*text));
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return TSqlValue::Text(std::to_string(*integer));
    }
    if (const auto* number = std::get_if<double>(&value)) {
        if (!std::isfinite(*number)) return TSqlValue::Null();
        std::string text = NumberText(*number, type);
        return text.empty() ? TSqlValue::Null() : TSqlValue::Text(std::move(text));
    }
    const bool flag = std::get<bool>(value);
    if (dialect_ == sql::TDialect::sdSQLite) return TSqlValue::Text(flag ? "1" : "0");
    return TSqlValue::Text(flag ? "True" : "False");
}

}  // namespace tessomar::importer
