#pragma once

#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "importer/import_column.h"

namespace tessomar::importer {

// What only the data can tell about the destination's columns: a memo field whose memos
// hold bytes that are no text (a NUL byte) goes to a binary column, and a number field
// without decimals that holds a fraction or more than a 64-bit integer goes to a decimal
// column. Walks every visible record of the source once, reading only those fields, and
// leaves it on its first record; views bound to it stay quiet meanwhile.
void PlanColumnsFromData(dataset::TDataSet& source, std::vector<TImportColumn>& columns);

// Memo fields the user sends as bytes (`binary`) or as text (`text`), by their names as the
// columns show them (letter case ignored). Raises EImportRefused, in Italian, for a name
// that is no memo field of the source.
void ApplyMemoChoices(const std::vector<std::string>& binary, const std::vector<std::string>& text,
                      std::vector<TImportColumn>& columns);

}  // namespace tessomar::importer
