#pragma once

// A table of a server written into a new dBase table with its memo file.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "exporter/field_plan.h"
#include "sql/driver.h"

namespace tessomar::exporter {

// A row the new table cannot take, or an output file that is already there.
class EExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TExportRequest {
    std::string Table;    // as the server's statements name it
    std::string OutFile;  // the new .dbf; it must not exist
    int Level = 4;        // 3, 4, 7, 25 or 30
    core::TCodePage CodePage = 1252;
};

// What the export counts beside the rows.
struct TExportOutcome {
    std::int64_t Rows = 0;
    // Text values with characters the code page has no letter for (written as '?').
    std::int64_t ReplacedTexts = 0;
};

// Reads the table and writes its rows into a new table at OutFile. The new files are
// written under temporary names in the same folder and take their names only when every
// row is in: a failed export leaves no table behind. A value the field cannot hold stops
// the export with a message naming the row and the column.
class TTableExport {
public:
    TTableExport(sql::TSqlDriver& driver, TExportRequest request);
    ~TTableExport();
    TTableExport(const TTableExport&) = delete;
    TTableExport& operator=(const TTableExport&) = delete;

    // The field each column becomes.
    const std::vector<TExportField>& Fields() const { return fields_; }

    // Writes every row; onProgress gets the rows written so far, now and then.
    TExportOutcome Run(const std::function<void(std::int64_t rows)>& onProgress = {});

private:
    sql::TSqlDriver& driver_;
    TExportRequest request_;
    std::unique_ptr<sql::TTableReader> reader_;
    std::vector<TExportField> fields_;
};

}  // namespace tessomar::exporter
