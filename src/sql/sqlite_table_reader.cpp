#include "sql/sqlite_table_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "sql/dialect.h"
#include "sql/sql_error.h"
#include "sql/sqlite_handles.h"

namespace tessomar::sql {
namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The kind of a declared type, by the words SQLite's affinity rules look for, and the
// Boolean, date and timestamp names programs declare.
TColumnKind KindOf(const std::string& declared)
{
    if (Has(declared, "INT")) return ckInteger;
    if (Has(declared, "CHAR") || Has(declared, "CLOB") || Has(declared, "TEXT")) return ckText;
    if (Has(declared, "BLOB")) return ckBinary;
    if (Has(declared, "REAL") || Has(declared, "FLOA") || Has(declared, "DOUB")) return ckFloat;
    if (Has(declared, "BOOL")) return ckBoolean;
    if (Has(declared, "DATETIME") || Has(declared, "TIMESTAMP")) return ckTimestamp;
    if (Has(declared, "DATE")) return ckDate;
    if (Has(declared, "NUMERIC") || Has(declared, "DECIMAL")) return ckDecimal;
    return ckText;
}

// The figures in a declared type's parentheses: VARCHAR(20), DECIMAL(10,2).
void ReadDeclaredSize(const std::string& declared, TTableColumn& column)
{
    const auto open = declared.find('(');
    if (open == std::string::npos) return;
    char* end = nullptr;
    const long first = std::strtol(declared.c_str() + open + 1, &end, 10);
    const long second = *end == ',' ? std::strtol(end + 1, nullptr, 10) : 0;
    if (first <= 0) return;
    if (column.Kind == ckText) column.Width = static_cast<int>(first);
    if (column.Kind == ckDecimal) {
        column.Decimals = static_cast<int>(std::max(0L, second));
        column.Width = static_cast<int>(first) + (column.Decimals > 0 ? 1 : 0) + 1;
    }
}

std::string NumberText(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

class TSQLiteTableReader : public TTableReader {
public:
    TSQLiteTableReader(sqlite3* db, std::string_view table)
        : db_(db), table_(QuoteIdentifier(TDialect::sdSQLite, table))
    {
        DescribeColumns();
        MeasureColumns();
        rows_ = Prepare("SELECT * FROM " + table_);
    }

    bool Next(std::vector<TSqlValue>& row) override
    {
        if (!rows_) return false;
        const int rc = sqlite3_step(rows_.get());
        if (rc == SQLITE_DONE) {
            rows_.reset();
            return false;
        }
        if (rc != SQLITE_ROW) Fail();
        row.resize(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) row[i] = Value(static_cast<int>(i));
        return true;
    }

private:
    TStmtPtr Prepare(const std::string& text)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            Fail();
        }
        return TStmtPtr(stmt);
    }

    [[noreturn]] void Fail() const { throw ESqlError(CleanMessage(sqlite3_errmsg(db_))); }

    void DescribeColumns()
    {
        const TStmtPtr stmt = Prepare("SELECT * FROM " + table_ + " LIMIT 0");
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
            const char* declaredType = sqlite3_column_decltype(stmt.get(), i);
            const std::string declared = core::AsciiUpperCase(declaredType ? declaredType : "");
            TTableColumn column{sqlite3_column_name(stmt.get(), i), KindOf(declared)};
            ReadDeclaredSize(declared, column);
            columns_.push_back(std::move(column));
        }
    }

    // Text, integers and decimals without declared figures: the longest text, the widest
    // number and the most decimals among the rows, in one pass.
    void MeasureColumns()
    {
        std::string items;
        std::vector<std::size_t> measured;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const TTableColumn& column = columns_[i];
            const bool numeric = column.Kind == ckInteger || column.Kind == ckDecimal;
            if (column.Width != 0 || (column.Kind != ckText && !numeric)) continue;
            const std::string text =
                "CAST(" + QuoteExactName(TDialect::sdSQLite, column.Name) + " AS TEXT)";
            items += items.empty() ? "" : ", ";
            items += "max(length(" + text + ")), max(CASE WHEN instr(" + text +
                     ", '.') > 0 THEN length(" + text + ") - instr(" + text + ", '.') ELSE 0 END)";
            measured.push_back(i);
        }
        if (measured.empty()) return;
        const TStmtPtr stmt = Prepare("SELECT " + items + " FROM " + table_);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW) Fail();
        for (std::size_t k = 0; k < measured.size(); ++k) {
            TTableColumn& column = columns_[measured[k]];
            const int first = static_cast<int>(2 * k);
            column.Width = sqlite3_column_int(stmt.get(), first);
            if (column.Kind == ckDecimal) {
                column.Decimals = sqlite3_column_int(stmt.get(), first + 1);
                // Room for a sign the widest value may not have had.
                column.Width += column.Width > 0 ? 1 : 0;
            } else if (column.Kind == ckInteger) {
                column.Width += column.Width > 0 ? 1 : 0;
            }
        }
    }

    TSqlValue Value(int column) const
    {
        sqlite3_stmt* stmt = rows_.get();
        const TColumnKind kind = columns_[static_cast<std::size_t>(column)].Kind;
        switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_NULL:
                return TSqlValue::Null();
            case SQLITE_INTEGER: {
                const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
                if (kind == ckBoolean) return TSqlValue::Text(value != 0 ? "1" : "0");
                return TSqlValue::Text(std::to_string(value));
            }
            case SQLITE_FLOAT:
                return TSqlValue::Text(NumberText(sqlite3_column_double(stmt, column)));
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
                return TSqlValue::Binary(std::string(
                    bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
            }
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                return TSqlValue::Text(std::string(
                    text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
            }
        }
    }

    sqlite3* db_;
    std::string table_;
    TStmtPtr rows_;
};

}  // namespace

std::unique_ptr<TTableReader> ReadSQLiteTable(sqlite3* db, std::string_view table)
{
    return std::make_unique<TSQLiteTableReader>(db, table);
}

}  // namespace tessomar::sql
