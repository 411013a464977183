/*
 * Converts one dataset field value at a time into the kind and text of an SQL value. The
 * constructor decides once whether text needs a code page converter, and Convert then picks a
 * branch by the value's stored type and the column's data type. Values without content are settled
 * first by SetNullValue, so the later branches deal with real values. The result is written into a
 * caller's object whose text buffer is reused from call to call.
 */
#include "importer/value_conversion.h"

#include "core/date_text.h"
#include "dataset/value_text.h"

namespace tessomar::importer {

namespace {

using namespace core;
using sql::TSqlValue;

// Overwrites the value, keeping the room its text already has.
void SetValue(TSqlValue& into, TSqlValue::TKind kind, std::string_view data)
{
    into.Kind = kind;
    into.Data.assign(data);
}

// The value sent for a field without one.
void SetNullValue(TFieldType type, bool blankAsNull, TSqlValue& into)
{
    // With blankAsNull a string type falls through to the last branch and becomes NULL; of the
    // other types only ftInteger gets a "0" in place of NULL.
    if (IsStringType(type) && !blankAsNull) {
        SetValue(into, TSqlValue::TKind::vkText, "");
    } else if (type == ftInteger) {
        SetValue(into, TSqlValue::TKind::vkText, "0");
    } else {
        SetValue(into, TSqlValue::TKind::vkNull, "");
    }
}

}  // namespace

TValueConverter::TValueConverter(sql::TDialect dialect, TCodePage sourceCodePage, bool blankAsNull)
    : dialect_(dialect), blankAsNull_(blankAsNull)
{
    // A null text_ is what tells Convert to pass text on unchanged, so no converter is made when
    // the source is already UTF-8.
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
        SetNullValue(type, blankAsNull_, into);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // Bytes of a binary column must not go through the code page converter, which would alter
        // them, so they are copied even when text_ is set.
        if (IsBinaryType(type) || !text_) {
            SetValue(into, IsBinaryType(type) ? TKind::vkBinary : TKind::vkText, *text);
        } else {
            into.Kind = TKind::vkText;
            // AppendUtf8 adds to the text, so what the previous value left there has to go first.
            into.Data.clear();
            text_->AppendUtf8(*text, into.Data);
        }
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        // SQLite gets 1 or 0 for a flag, the other dialects the words True or False.
        const bool sqlite = dialect_ == sql::TDialect::sdSQLite;
        SetValue(into, TKind::vkText, *flag ? (sqlite ? "1" : "True") : (sqlite ? "0" : "False"));
    } else if (const auto* stamp = std::get_if<double>(&value); stamp && type == ftDateTime) {
        // Date-time fields store milliseconds, which the columns keep.
        into.Data = FormatIsoDateTimeMilliseconds(*stamp);
        // An empty result from the formatter is sent as NULL, not as an empty text.
        into.Kind = into.Data.empty() ? TKind::vkNull : TKind::vkText;
    } else {
        // Doubles of a type other than ftDateTime also end here; AppendValueText appends, hence
        // the clearing, and its false result means NULL.
        into.Data.clear();
        into.Kind =
            dataset::AppendValueText(value, type, into.Data) ? TKind::vkText : TKind::vkNull;
    }
}

}  // namespace tessomar::importer
