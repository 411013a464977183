#include "exporter/field_plan.h"

#include <algorithm>
#include <set>

#include "dataset/field_def.h"

namespace tessomar::exporter {
namespace {

using namespace core;

constexpr std::size_t kFieldNameLength = 10;
constexpr std::size_t kLevel7FieldNameLength = 31;
// The widest number field, and the decimals kept of a floating-point column.
constexpr int kMaxNumberWidth = 20;
constexpr int kFloatDecimals = 10;
// The widest number that surely fits a 4-byte integer field: nine digits and a sign.
constexpr int kIntegerFieldWidth = 10;
// "YYYY-MM-DD HH:MM:SS.mmm"
constexpr int kTimestampTextWidth = 23;

bool HasDateTimeField(int level) { return level == 7 || level == 30; }

// Bytes the code page may take for one character.
int BytesPerCharacter(TCodePage codePage)
{
    switch (codePage) {
        case 932:
        case 936:
        case 949:
        case 950:
            return 2;
        default:
            return 1;
    }
}

dataset::TFieldDef TextDef(int characters, TCodePage codePage)
{
    const int bytes = characters * BytesPerCharacter(codePage);
    if (characters <= 0 || bytes > sql::kMaxCharacterWidth) return {"", ftMemo};
    return {"", ftString, bytes};
}

// Integers go to the 4-byte field of levels 7 and 30 only where it can show no value:
// Visual FoxPro's holds 0 for a NULL.
dataset::TFieldDef NumberDef(const sql::TTableColumn& column, int level)
{
    if (column.Kind == sql::ckInteger) {
        const int width = std::clamp(column.Width, 1, kMaxNumberWidth);
        const bool fourBytes = width <= kIntegerFieldWidth && level != 30;
        return {"", fourBytes ? ftInteger : ftLargeint, width};
    }
    if (column.Kind == sql::ckFloat || column.Width == 0)
        return {"", ftFloat, kMaxNumberWidth, column.Kind == sql::ckFloat ? kFloatDecimals : 0};
    if (column.Width <= kMaxNumberWidth) return {"", ftFloat, column.Width, column.Decimals};
    // Too wide for a field: the integer digits (and the sign) come first, the decimals get
    // what is left, and a value that needs more is refused when it is written.
    const int integers = column.Width - (column.Decimals > 0 ? column.Decimals + 1 : 0);
    return {"", ftFloat, kMaxNumberWidth,
            std::clamp(kMaxNumberWidth - integers - 1, 0, column.Decimals)};
}

TExportField FieldFor(const sql::TTableColumn& column, int level, TCodePage codePage)
{
    TExportField field{column, {}};
    switch (column.Kind) {
        case sql::ckText:
            field.Def = TextDef(column.Width, codePage);
            break;
        case sql::ckInteger:
        case sql::ckDecimal:
        case sql::ckFloat:
            field.Def = NumberDef(column, level);
            break;
        case sql::ckBoolean:
            field.Def = {"", ftBoolean};
            break;
        case sql::ckDate:
            field.Def = {"", ftDate};
            break;
        case sql::ckTimestamp:
            field.TimestampAsText = !HasDateTimeField(level);
            field.Def = field.TimestampAsText
                            ? dataset::TFieldDef{"", ftString, kTimestampTextWidth}
                            : dataset::TFieldDef{"", ftDateTime};
            break;
        case sql::ckBinary:
            field.Def = {"", ftBlob};
            break;
    }
    return field;
}

// The name with a number at its end, within the length, that no field has yet.
std::string UniqueName(const std::string& name, std::size_t maxLength,
                       const std::set<std::string>& taken)
{
    if (taken.count(name) == 0) return name;
    for (int number = 2;; ++number) {
        const std::string suffix = "_" + std::to_string(number);
        const std::string candidate =
            name.substr(0, std::min(name.size(), maxLength - suffix.size())) + suffix;
        if (taken.count(candidate) == 0) return candidate;
    }
}

}  // namespace

std::string FieldNameFor(const std::string& column, std::size_t maxLength)
{
    std::string name;
    for (const char c : column) {
        // One mark for a character, however many UTF-8 bytes it takes.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const bool valid = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9');
        name += valid ? upper : '_';
    }
    if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) name.insert(0, "F");
    return name.substr(0, maxLength);
}

std::vector<TExportField> PlanFields(const std::vector<sql::TTableColumn>& columns, int level,
                                     TCodePage codePage)
{
    const std::size_t maxLength = level == 7 ? kLevel7FieldNameLength : kFieldNameLength;
    std::vector<TExportField> fields;
    std::set<std::string> taken;
    for (const sql::TTableColumn& column : columns) {
        TExportField field = FieldFor(column, level, codePage);
        field.Def.Name = UniqueName(FieldNameFor(column.Name, maxLength), maxLength, taken);
        taken.insert(field.Def.Name);
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace tessomar::exporter
