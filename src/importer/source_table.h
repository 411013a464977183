#pragma once

// The table an import reads: opened read-only, so importing never changes it, and its
// fields described as the destination's columns are chosen from them. The wizard and the
// command line read their source through these functions.

#include <memory>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "importer/import_column.h"

namespace tessomar::importer {

// Gives a closed table the file at `fileName` and opens it read-only; raises the
// engine's error when it cannot be opened.
void OpenSourceTable(dbf::TDbfTable& table, const std::string& fileName);

// The table at `fileName`, open and read-only.
std::unique_ptr<dbf::TDbfTable> OpenSourceTable(const std::string& fileName);

// How many records a walk of the open table visits in the key order of `order` (a tag or a
// .ndx file, see TDbfTable::SetIndexOrder; empty: the order they are stored in), each
// counted once, deleted ones and those a filter would leave out included. In key order
// they are counted on a table of their own, since an index tells only an estimate of its
// entries; the table's position and its views stay as they are.
int RecordsWalked(dbf::TDbfTable& table, const std::string& order);

// One column per field of the open table, in field order, named after the field, whose
// name is read in the code page given.
std::vector<TImportColumn> ImportColumns(const dbf::TDbfTable& table, core::TCodePage codePage);

}  // namespace tessomar::importer
