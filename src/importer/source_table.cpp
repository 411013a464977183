/*
 * Opens DBF tables read-only for an import, counts the records a walk in a given order visits, and
 * describes the fields as import columns.
 */
#include "importer/source_table.h"

namespace tessomar::importer {

void OpenSourceTable(dbf::TDbfTable& table, const std::string& fileName)
{
    table.SetTableName(fileName);
    table.SetReadOnly(true);
    table.Open();
}

std::unique_ptr<dbf::TDbfTable> OpenSourceTable(const std::string& fileName)
{
    auto table = std::make_unique<dbf::TDbfTable>();
    OpenSourceTable(*table, fileName);
    return table;
}

// In stored order a RecordsEnd() of 101 gives 100 records, while a value of 0 or less falls back
// to RecordCount().
int RecordsWalked(dbf::TDbfTable& table, const std::string& order)
{
    // Records of a half-written tail are no records.
    if (order.empty()) return table.RecordsEnd() > 0 ? table.RecordsEnd() - 1 : table.RecordCount();
    dbf::TDbfTable walk;
    OpenSourceTable(walk, table.FullTableName());
    walk.SetShowDeleted(true);
    walk.SetIndexOrder(order);
    return walk.ExactRecordCount();
}

std::vector<TImportColumn> ImportColumns(const dbf::TDbfTable& table, core::TCodePage codePage)
{
    std::vector<TImportColumn> columns;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const dataset::TField& field = table.Fields(i);
        const dbf::TDbfFieldDef& def = table.DbfFieldDef(field);
        // The name goes in twice: converted to UTF-8 first, then as the table spells it, since a
        // lookup by FieldByName needs the unconverted one.
        columns.push_back({core::ToUtf8(codePage, field.FieldName()),
                           {field.DataType(), def.Size(), def.Precision(), def.IsBinaryNumber()},
                           field.FieldName(),
                           field.DataType() == core::ftMemo});
    }
    return columns;
}

}  // namespace tessomar::importer
