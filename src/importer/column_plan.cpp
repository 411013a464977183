#include "importer/column_plan.h"

#include "core/text.h"
#include "importer/import.h"

namespace tessomar::importer {

namespace {

using namespace core;

// Keeps the views bound to the source quiet during a walk, and brings the source back to
// its first record however the walk ends.
class TQuietWalk {
public:
    explicit TQuietWalk(dataset::TDataSet& source) : source_(source) { source_.DisableControls(); }
    ~TQuietWalk()
    {
        try {
            source_.First();
        } catch (const std::exception&) {
            // The walk's own failure, if any, is the one the caller learns.
        }
        source_.EnableControls();
    }
    TQuietWalk(const TQuietWalk&) = delete;
    TQuietWalk& operator=(const TQuietWalk&) = delete;

private:
    dataset::TDataSet& source_;
};

bool IsIntegerType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftLargeint;
}

// Whether the data may change the column the field's type gives.
bool MayChange(const TImportColumn& column)
{
    return column.Spec.DataType == ftMemo ||
           (IsIntegerType(column.Spec.DataType) && !column.Spec.BinaryFloat);
}

// The column a value asks for, when it cannot go to the one the field's type gives.
void Widen(TImportColumn& column, const dataset::TFieldValue& value)
{
    if (column.Spec.DataType == ftMemo) {
        const auto* text = std::get_if<std::string>(&value);
        if (text && text->find('\0') != std::string::npos) column.Spec.DataType = ftBlob;
    } else if (std::holds_alternative<dataset::TDecimal>(value)) {
        column.Spec.DataType = ftFloat;
    }
}

TImportColumn* FindMemo(const std::string& name, std::vector<TImportColumn>& columns)
{
    const std::string wanted = AsciiUpperCase(name);
    for (TImportColumn& column : columns) {
        if (AsciiUpperCase(column.Name) == wanted) return column.Memo ? &column : nullptr;
    }
    return nullptr;
}

}  // namespace

void PlanColumnsFromData(dataset::TDataSet& source, std::vector<TImportColumn>& columns)
{
    std::vector<std::pair<TImportColumn*, const dataset::TField*>> watched;
    for (TImportColumn& column : columns) {
        if (MayChange(column)) watched.push_back({&column, &source.FieldByName(column.SourceName)});
    }
    if (watched.empty()) return;
    TQuietWalk walk(source);
    dataset::TFieldValue value;
    for (source.First(); !source.Eof(); source.Next()) {
        for (auto& [column, field] : watched) {
            if (!MayChange(*column)) continue;  // already widened
            field->ReadValue(value);
            Widen(*column, value);
        }
    }
}

void ApplyMemoChoices(const std::vector<std::string>& binary, const std::vector<std::string>& text,
                      std::vector<TImportColumn>& columns)
{
    const auto choose = [&columns](const std::string& name, TFieldType type) {
        TImportColumn* column = FindMemo(name, columns);
        if (!column) {
            throw EImportRefused("Il campo \"" + name +
                                 "\" non è un campo memo della tabella sorgente: solo i campi "
                                 "memo si possono importare come testo o come binari.");
        }
        column->Spec.DataType = type;
    };
    for (const std::string& name : binary) choose(name, ftBlob);
    for (const std::string& name : text) choose(name, ftMemo);
}

}  // namespace tessomar::importer
