// TDbfTable::CopyFrom: a new table with the fields of another dataset and its records.

#include "core/date_text.h"
#include "dbf/dbf_table.h"

namespace tessomar::dbf {

using dataset::TField;
using dataset::TFieldValue;

namespace {

// A field of the new table as the source field is: its name, type and required flag, with
// the size and precision of the DBF definition when the source is a table too.
void AddCopiedField(TDbfFieldDefs& defs, const dataset::TDataSet& source, const TField& field)
{
    std::int32_t size = field.Size();
    std::int32_t precision = field.Precision();
    if (const auto* table = dynamic_cast<const TDbfTable*>(&source)) {
        const TDbfFieldDef& def = table->DbfFieldDef(field);
        size = def.Size();
        precision = def.Precision();
    }
    defs.AddFieldDef().AssignFromDataset(field.FieldName(), field.DataType(), size, precision,
                                         field.Required());
}

}  // namespace

void TDbfTable::CopyFrom(dataset::TDataSet& source, std::string_view fileName, bool dateTimeAsText,
                         int level)
{
    Close();
    SetTableName(fileName);
    SetTableLevel(level);
    if (!source.Active()) source.Open();
    TDbfFieldDefs defs;
    defs.SetVersion(VersionForTableLevel(tableLevel_));
    for (int i = 0; i < source.FieldCount(); ++i) AddCopiedField(defs, source, source.Fields(i));
    // The indexes of the new table would need building from its records: none is copied.
    indexDefs_.clear();
    copyDateTimeAsText_ = dateTimeAsText;
    try {
        CreateTableEx(defs);
    } catch (...) {
        copyDateTimeAsText_ = false;
        throw;
    }
    copyDateTimeAsText_ = false;
    Open();
    try {
        for (source.First(); !source.Eof(); source.Next()) {
            Append();
            for (int i = 0; i < source.FieldCount(); ++i) {
                const TField& from = source.Fields(i);
                TFieldValue value = from.Value();
                if (dateTimeAsText && from.DataType() == core::ftDateTime &&
                    std::holds_alternative<double>(value)) {
                    value = core::FormatIsoDateTime(std::get<double>(value));
                }
                Fields(i).SetValue(value);
            }
            Post();
        }
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

}  // namespace tessomar::dbf
