#include "sql/sqlite_table_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "sql/dialect.h"
#include "sql/number_text.h"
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

// A double of a decimal column in plain digits, the shortest that read back as it.
std::string DecimalText(double value)
{
    const std::string written = NumberText(value);
    return PlainDecimalText(written).value_or(written);
}

// A Boolean column's value as "1" or "0" from the forms programs store in SQLite: integers
// (0 is false), the words true/false, t/f, yes/no, y/n, on/off in any case; the empty text
// is no value. Any other text stays as it is, for the caller to refuse.
TSqlValue BooleanValue(std::string text)
{
    static constexpr std::string_view kTrue[] = {"1", "true", "t", "yes", "y", "on"};
    static constexpr std::string_view kFalse[] = {"0", "false", "f", "no", "n", "off"};
    if (text.empty()) return TSqlValue::Null();
    for (const std::string_view word : kTrue)
        if (core::AsciiEqualIgnoringCase(text, word)) return TSqlValue::Text("1");
    for (const std::string_view word : kFalse)
        if (core::AsciiEqualIgnoringCase(text, word)) return TSqlValue::Text("0");
    return TSqlValue::Text(std::move(text));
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
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            row[i] = Value(rows_.get(), static_cast<int>(i), columns_[i].Kind);
        }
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

    // SQLite keeps any value in any column, whatever its declared size: the room text and
    // numbers need is measured on the rows. Text and integers in one pass of SQLite's, the
    // longest text and the widest integer, the declared length of text kept when larger.
    void MeasureColumns()
    {
        std::string items;
        std::vector<std::size_t> measured;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const TTableColumn& column = columns_[i];
            if (column.Kind != ckText && column.Kind != ckInteger) continue;
            items += (items.empty() ? "max(length(CAST(" : "), max(length(CAST(") +
                     QuoteExactName(TDialect::sdSQLite, column.Name) + " AS TEXT))";
            measured.push_back(i);
        }
        if (!measured.empty()) {
            const TStmtPtr stmt = Prepare("SELECT " + items + ") FROM " + table_);
            if (sqlite3_step(stmt.get()) != SQLITE_ROW) Fail();
            for (std::size_t k = 0; k < measured.size(); ++k) {
                TTableColumn& column = columns_[measured[k]];
                const int width = sqlite3_column_int(stmt.get(), static_cast<int>(k));
                // Integers get room for a sign the widest value may not have had.
                column.Width = column.Kind == ckText ? std::max(column.Width, width)
                               : width > 0           ? width + 1
                                                     : 0;
            }
        }
        MeasureDecimals();
    }

    // Decimals as the rows will be read: their digits before and after the point, with the
    // declared ones kept when larger, and room for a sign.
    void MeasureDecimals()
    {
        std::vector<std::size_t> decimals;
        std::string items;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (columns_[i].Kind != ckDecimal) continue;
            items +=
                (items.empty() ? "" : ", ") + QuoteExactName(TDialect::sdSQLite, columns_[i].Name);
            decimals.push_back(i);
        }
        if (decimals.empty()) return;
        std::vector<TDecimalShape> shapes(decimals.size());
        for (std::size_t k = 0; k < decimals.size(); ++k) {
            const TTableColumn& column = columns_[decimals[k]];
            shapes[k].Decimals = column.Decimals;
            shapes[k].Integers =
                column.Width > 0
                    ? column.Width - 1 - (column.Decimals > 0 ? column.Decimals + 1 : 0)
                    : 0;
        }
        const TStmtPtr stmt = Prepare("SELECT " + items + " FROM " + table_);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            for (std::size_t k = 0; k < decimals.size(); ++k) {
                const TSqlValue value = Value(stmt.get(), static_cast<int>(k), ckDecimal);
                const auto plain = value.IsNull() ? std::nullopt : PlainDecimalText(value.Data);
                if (!plain) continue;
                const TDecimalShape shape = ShapeOf(*plain);
                shapes[k].Integers = std::max(shapes[k].Integers, shape.Integers);
                shapes[k].Decimals = std::max(shapes[k].Decimals, shape.Decimals);
            }
        }
        if (rc != SQLITE_DONE) Fail();
        for (std::size_t k = 0; k < decimals.size(); ++k) {
            TTableColumn& column = columns_[decimals[k]];
            column.Decimals = shapes[k].Decimals;
            column.Width = shapes[k].Integers == 0 && shapes[k].Decimals == 0
                               ? 0
                               : 1 + std::max(shapes[k].Integers, 1) +
                                     (shapes[k].Decimals > 0 ? 1 + shapes[k].Decimals : 0);
        }
    }

    // A column of the statement's row in the fixed text form of its kind.
    static TSqlValue Value(sqlite3_stmt* stmt, int column, TColumnKind kind)
    {
        switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_NULL:
                return TSqlValue::Null();
            case SQLITE_INTEGER: {
                const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
                if (kind == ckBoolean) return TSqlValue::Text(value != 0 ? "1" : "0");
                return TSqlValue::Text(std::to_string(value));
            }
            case SQLITE_FLOAT: {
                const double value = sqlite3_column_double(stmt, column);
                if (kind == ckBoolean && (value == 0 || value == 1))
                    return TSqlValue::Text(value != 0 ? "1" : "0");
                return TSqlValue::Text(kind == ckDecimal ? DecimalText(value) : NumberText(value));
            }
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
                return TSqlValue::Binary(std::string(
                    bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
            }
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                std::string value(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
                if (kind == ckBoolean) return BooleanValue(std::move(value));
                return TSqlValue::Text(std::move(value));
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
