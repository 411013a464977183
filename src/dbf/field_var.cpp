#include "dbf/field_var.h"

#include <algorithm>

#include "dbf/dbf_file.h"
#include "dbf/lang_driver.h"

namespace tessomar::dbf {

using namespace core;

std::optional<TExpressionType> ExpressionTypeOfField(TFieldType type)
{
    switch (type) {
        case ftString:
            return etString;
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
            return etInteger;
        case ftLargeint:
            return etLargeInt;
        case ftFloat:
            return etFloat;
        case ftDate:
        case ftDateTime:
            return etDateTime;
        case ftBoolean:
            return etBoolean;
        default:
            return std::nullopt;
    }
}

TFieldVar::TFieldVar(const TDbfFile& file, const TDbfFieldDef& def, TExpressionType type)
    : file_(file), def_(def), type_(type)
{
}

std::int32_t TFieldVar::FixedLen() const
{
    return type_ == etString && mode_ != smAnsiTrim ? def_.Size() : -1;
}

void TFieldVar::Refresh(const std::uint8_t* record)
{
    const TFieldCodec& codec = file_.Codec();
    switch (type_) {
        case etString:
            RefreshText(record);
            return;
        case etInteger: {
            std::int32_t value = 0;
            value_.Integer =
                codec.GetFieldData(def_, ftInteger, record, &value, sizeof value, false) ? value
                                                                                         : 0;
            return;
        }
        case etLargeInt: {
            std::int64_t value = 0;
            value_.Integer =
                codec.GetFieldData(def_, ftLargeint, record, &value, sizeof value, false) ? value
                                                                                          : 0;
            return;
        }
        case etBoolean: {
            std::int16_t value = 0;
            value_.Integer =
                codec.GetFieldData(def_, ftBoolean, record, &value, sizeof value, false) &&
                value != 0;
            return;
        }
        case etFloat:
        case etDateTime: {
            double value = 0;
            const TFieldType asked = type_ == etFloat ? ftFloat : ftDateTime;
            value_.Number =
                codec.GetFieldData(def_, asked, record, &value, sizeof value, false) ? value : 0.0;
            return;
        }
        default:
            return;
    }
}

// Never beyond the record: a field the header places past its end has no bytes.
void TFieldVar::RefreshText(const std::uint8_t* record)
{
    const std::int32_t recordSize = file_.RecordSize();
    const std::int32_t offset = std::clamp(def_.Offset(), 0, recordSize);
    const std::int32_t size = std::clamp(def_.StoredSize(), 0, recordSize - offset);
    const char* bytes = reinterpret_cast<const char*>(record) + offset;
    if (mode_ == smRaw) {
        value_.Chars = bytes;
        value_.Length = size;
        return;
    }
    const TCodePage from =
        IsCodePageSupported(file_.UseCodePage()) ? file_.UseCodePage() : kProgramCodePage;
    const std::size_t room = static_cast<std::size_t>(size) * expression_format::kAnsiBytesPerChar;
    char* out = value_.PrepareText(room);
    std::size_t length = TranslateString(from, kProgramCodePage,
                                         std::string_view(bytes, static_cast<std::size_t>(size)),
                                         std::span<char>(out, room));
    if (mode_ == smAnsiTrim) {
        while (length > 0 && out[length - 1] == ' ') --length;
    }
    value_.FinishText(length);
}

}  // namespace tessomar::dbf
