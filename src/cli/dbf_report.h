#pragma once

// What tessomar-dbf prints about a table: its header facts and fields, and its records
// as JSON or CSV.

#include <iosfwd>
#include <optional>
#include <string>

#include "core/code_page.h"
#include "dbf/dbf_table.h"

namespace tessomar::cli {

enum class TDumpFormat { dfJson, dfCsv };

struct TDumpOptions {
    TDumpFormat Format = TDumpFormat::dfJson;
    bool Deleted = false;          // every record, with its deletion flag
    core::TCodePage CodePage = 0;  // 0: the table's own text code page
    // In the order of this index (a tag, or a .ndx file), from the key From (keys not
    // below it) to the key To (keys up to it and those that begin with it).
    std::string Index;
    std::optional<std::string> From;
    std::optional<std::string> To;
};

// The header facts, the memo file and the field list of an open table, with what a walk
// over its records finds (stray deletion flags, records that end early): the table is
// walked first.
void PrintTableInfo(dbf::TDbfTable& table, std::ostream& out);

// Every visible record (every record with `deleted`) of an open table, walked from its
// first record; the table's ShowDeleted follows `deleted`. What the engine reads past (a
// missing memo file, clipped fields, memos cut short, stray deletion flags, records that
// end early) goes to `err` as warnings.
void DumpTable(dbf::TDbfTable& table, const TDumpOptions& options, std::ostream& out,
               std::ostream& err);

// A search key given as UTF-8 text, as a value in the table's text code page (or in
// `codePage` when given); no value for none.
dataset::TFieldValue KeyValue(const dbf::TDbfTable& table, core::TCodePage codePage,
                              const std::optional<std::string>& text);

// Seeks `key` in the table's index order and prints the record found as JSON, with
// "match" "exact", or "nearest" for the first record after the key (the last record when
// none is): its number, key and values.
void PrintSeek(dbf::TDbfTable& table, core::TCodePage codePage, const std::string& key,
               std::ostream& out);

// A quoted JSON string of UTF-8 text.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string_view text, std::string& out);
// A CSV value: quoted (quotes doubled) when it holds a comma, quote or line break.
std::string CsvValue(std::string_view text);
void AppendCsvValue(std::string_view text, std::string& out);

}  // namespace tessomar::cli
