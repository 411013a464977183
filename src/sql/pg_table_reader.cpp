/*
 * Reads a table row by row over a borrowed connection, giving each value as text or bytes. The
 * constructor does the preparation in three queries: one that returns no rows, for names and
 * types; one that measures columns without a declared size, if there are any; and the one that
 * delivers the rows. From then on Next takes one row at a time from the connection, and `reading_`
 * tells whether that query is still open. `types_` and `columns_` run in parallel, and the select
 * list follows their order, so field i of a row belongs to column i.
 */
#include "sql/pg_table_reader.h"

#include <string>
#include <vector>

#include "sql/dialect.h"
#include "sql/pg_result.h"
#include "sql/sql_error.h"

namespace tessomar::sql {
namespace {

// Type OIDs of the built-in types read here by kind.
enum : Oid {
    kBoolOid = 16,
    kByteaOid = 17,
    kInt8Oid = 20,
    kInt2Oid = 21,
    kInt4Oid = 23,
    kFloat4Oid = 700,
    kFloat8Oid = 701,
    kMoneyOid = 790,
    kBpcharOid = 1042,
    kVarcharOid = 1043,
    kDateOid = 1082,
    kTimestampOid = 1114,
    kTimestamptzOid = 1184,
    kNumericOid = 1700,
};

// The room of the widest value of each integer type: its digits and a sign.
constexpr int kSmallintWidth = 6;
constexpr int kIntegerWidth = 11;
constexpr int kBigintWidth = 20;
// The header libpq's type modifiers of varchar, char and numeric carry before their figures.
constexpr int kTypmodHeader = 4;

TColumnKind KindOf(Oid type)
{
    switch (type) {
        case kBoolOid:
            return ckBoolean;
        case kByteaOid:
            return ckBinary;
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
            return ckInteger;
        case kNumericOid:
        case kMoneyOid:
            return ckDecimal;
        case kFloat4Oid:
        case kFloat8Oid:
            return ckFloat;
        case kDateOid:
            return ckDate;
        case kTimestampOid:
        case kTimestamptzOid:
            return ckTimestamp;
        // Types not named above come in the server's own text form and are measured as text.
        default:
            return ckText;
    }
}

// The select-list item that gives a column in its fixed text form.
std::string SelectItem(const std::string& quoted, Oid type)
{
    switch (type) {
        // Gives 1 and 0 instead of the server's t and f.
        case kBoolOid:
            return quoted + "::int";
        // The cast removes the currency sign and the separators of the server's locale.
        case kMoneyOid:
            return quoted + "::numeric";
        // Dates of the years 1 to 9999 after Christ in the fixed form; others (before
        // Christ, infinities, years of five digits) in the server's own words, which no
        // date field takes.
        case kDateOid:
            return "CASE WHEN isfinite(" + quoted + ") AND " + quoted +
                   " >= DATE '0001-01-01' THEN to_char(" + quoted + ", 'YYYY-MM-DD') ELSE " +
                   quoted + "::text END";
        // The fraction keeps three places, so .123456 is read as .123. A timestamptz comes out in
        // the session's time zone, with no offset shown.
        case kTimestampOid:
        case kTimestamptzOid:
            return "CASE WHEN isfinite(" + quoted + ") AND " + quoted +
                   " >= TIMESTAMP '0001-01-01' THEN to_char(" + quoted +
                   ", 'YYYY-MM-DD HH24:MI:SS.MS') ELSE " + quoted + "::text END";
        default:
            return quoted;
    }
}

// bytea's text form: \x and two hex digits a byte.
std::string HexBytes(const char* text, int length)
{
    // Setting bit 0x20 turns a capital into its small letter, so 'B' and 'b' both give 11. Other
    // characters than hex digits aren't detected.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string bytes;
    // Text without the prefix gives no bytes. With it, "\x41ff" has length 6 and gives two bytes.
    if (length < 2 || text[0] != '\\' || text[1] != 'x') return bytes;
    bytes.reserve(static_cast<std::size_t>(length - 2) / 2);
    for (int i = 2; i + 1 < length; i += 2) {
        bytes.push_back(static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1])));
    }
    return bytes;
}

// Connection and password are borrowed and must outlive the reader. Until the rows have been read
// to the end or the reader is destroyed, the connection can't serve another query.
class TPostgresTableReader : public TTableReader {
public:
    TPostgresTableReader(PGconn* conn, const TPasswordMask& password, std::string_view table)
        : conn_(conn), password_(password), table_(QuoteIdentifier(TDialect::sdPostgreSQL, table))
    {
        // The order matters: measuring and selecting need the described columns, and StartRows
        // leaves the connection busy, so it comes last.
        DescribeColumns();
        MeasureColumns();
        StartRows();
    }

    ~TPostgresTableReader() override
    {
        // Rows not fetched are dropped with the query, so the connection can go on.
        if (reading_) {
            // The cancel request spares reading the rest of a large table. If it can't be made,
            // the loop below just reads through the remaining rows.
            if (PGcancel* cancel = PQgetCancel(conn_)) {
                char ignored[256];
                PQcancel(cancel, ignored, sizeof ignored);
                PQfreeCancel(cancel);
            }
            // libpq takes no new query until PQgetResult has returned null, even after a cancel.
            while (TResultPtr(PQgetResult(conn_))) {
            }
        }
    }

    bool Next(std::vector<TSqlValue>& row) override
    {
        // Calls after the end keep returning false and leave the connection alone.
        if (!reading_) return false;
        TResultPtr result(PQgetResult(conn_));
        // In single-row mode each row is a result of its own, and an empty PGRES_TUPLES_OK marks
        // the end. An error midway arrives in the place of a row and is raised below, so a caller
        // may already hold rows of a read that then fails.
        if (result && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) {
            FillRow(result.get(), row);
            return true;
        }
        reading_ = false;
        Check(conn_, std::move(result), password_, PGRES_TUPLES_OK);
        while (TResultPtr rest{PQgetResult(conn_)}) Check(conn_, std::move(rest), password_);
        return false;
    }

private:
    void DescribeColumns()
    {
        // LIMIT 0 brings the names, types and modifiers without fetching a row.
        const TResultPtr result = Check(
            conn_, TResultPtr(PQexec(conn_, ("SELECT * FROM " + table_ + " LIMIT 0").c_str())),
            password_, PGRES_TUPLES_OK);
        for (int i = 0; i < PQnfields(result.get()); ++i) {
            const Oid type = PQftype(result.get(), i);
            // varchar(30) carries 34, which gives 30 here; no declared length is -1, which gives
            // -5 and fails the tests for >= 0.
            const int modifier = PQfmod(result.get(), i) - kTypmodHeader;
            TTableColumn column{PQfname(result.get(), i), KindOf(type)};
            if (type == kInt2Oid) column.Width = kSmallintWidth;
            if (type == kInt4Oid) column.Width = kIntegerWidth;
            if (type == kInt8Oid) column.Width = kBigintWidth;
            if ((type == kVarcharOid || type == kBpcharOid) && modifier >= 0)
                column.Width = modifier;
            // Precision sits in the upper 16 bits, scale in the lower. numeric(10,2) gives 10 and
            // 2, and a width of 10 + 1 + 1 = 12, with room for the point and a sign:
            // "-12345678.90".
            if (type == kNumericOid && modifier >= 0) {
                column.Decimals = modifier & 0xffff;
                const int precision = (modifier >> 16) & 0xffff;
                column.Width = precision + (column.Decimals > 0 ? 1 : 0) + 1;
            }
            types_.push_back(type);
            columns_.push_back(std::move(column));
        }
    }

    // Text without a declared length and numbers without declared digits: the longest
    // value, the most decimals, found on the rows in one pass of the server's.
    void MeasureColumns()
    {
        std::string items;
        std::vector<std::size_t> measured;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            TTableColumn& column = columns_[i];
            // Width 0 here means that no size was declared, as with text, plain numeric and money.
            if (column.Width != 0 || (column.Kind != ckText && column.Kind != ckDecimal)) continue;
            const std::string quoted = QuoteExactName(TDialect::sdPostgreSQL, column.Name);
            items += items.empty() ? "" : ", ";
            // Every measured column adds exactly two items, a length and a count of decimals (a
            // constant 0 for text), because the results are picked out by position. For numbers
            // the length covers the digits before the point, without the sign.
            items += column.Kind == ckText
                         ? "max(char_length(" + quoted + "::text)), 0"
                         : "max(char_length(trunc(abs(" + SelectItem(quoted, types_[i]) +
                               "))::text)), max(scale(" + SelectItem(quoted, types_[i]) + "))";
            measured.push_back(i);
        }
        // With nothing to measure, the pass over the whole table is saved.
        if (measured.empty()) return;
        const TResultPtr result =
            Check(conn_, TResultPtr(PQexec(conn_, ("SELECT " + items + " FROM " + table_).c_str())),
                  password_, PGRES_TUPLES_OK);
        for (std::size_t k = 0; k < measured.size(); ++k) {
            TTableColumn& column = columns_[measured[k]];
            const int first = static_cast<int>(2 * k);
            // In a table with no rows, or a column of NULLs, the maximum is NULL and reads as 0,
            // which leaves the width at 0.
            const int size = std::atoi(PQgetvalue(result.get(), 0, first));
            column.Decimals = std::atoi(PQgetvalue(result.get(), 0, first + 1));
            // A number gets room for a sign and, if it has decimals, for the point and them:
            // 123.45 measures 3 and 2, so 3 + 1 + 1 + 2 = 7, the length of "-123.45".
            column.Width = column.Kind == ckText ? size
                           : size == 0           ? 0
                                       : size + 1 + (column.Decimals > 0 ? 1 + column.Decimals : 0);
        }
    }

    void StartRows()
    {
        std::string items;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            items +=
                (i > 0 ? ", " : "") +
                SelectItem(QuoteExactName(TDialect::sdPostgreSQL, columns_[i].Name), types_[i]);
        }
        const std::string query = "SELECT " + items + " FROM " + table_;
        // This only sends the query; an error in running it shows up in the first call of Next.
        if (PQsendQuery(conn_, query.c_str()) == 0) {
            throw ESqlError(CleanMessage(PQerrorMessage(conn_), password_));
        }
        // Set once the query is out, and nothing after it throws: a constructor that threw would
        // skip the destructor, which ends an open query.
        reading_ = true;
        // Must come right after sending, before the first PQgetResult. Without it libpq would
        // gather the whole table in memory and hand it over as one result, which Next would take
        // for the end.
        PQsetSingleRowMode(conn_);
    }

    void FillRow(const PGresult* result, std::vector<TSqlValue>& row) const
    {
        row.resize(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const int field = static_cast<int>(i);
            // Tested first because libpq returns an empty string for NULL, which would look like
            // empty text.
            if (PQgetisnull(result, 0, field)) {
                row[i] = TSqlValue::Null();
                continue;
            }
            const char* text = PQgetvalue(result, 0, field);
            const int length = PQgetlength(result, 0, field);
            // Both branches copy the bytes, since the result they lie in is freed when Next
            // returns.
            row[i] = columns_[i].Kind == ckBinary
                         ? TSqlValue::Binary(HexBytes(text, length))
                         : TSqlValue::Text(std::string(text, static_cast<std::size_t>(length)));
        }
    }

    PGconn* conn_;
    const TPasswordMask& password_;
    std::string table_;
    std::vector<Oid> types_;
    bool reading_ = false;
};

}  // namespace

// The queries of the constructor run here, so a missing table or a refused permission is raised
// before a reader exists.
std::unique_ptr<TTableReader> ReadPostgreSQLTable(PGconn* conn, const TPasswordMask& password,
                                                  std::string_view table)
{
    return std::make_unique<TPostgresTableReader>(conn, password, table);
}

}  // namespace tessomar::sql
