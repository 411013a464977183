/*
 * Maps connection type names to dialects and builds the SQL fragments that depend on them. The
 * name-quoting functions all end in QuotePart, which takes one part at a time; only
 * QuoteIdentifier splits at dots first. InsertHead uses both ways: the table name is split, the
 * column names are not.
 */
#include "sql/dialect.h"

namespace tessomar::sql {

std::optional<TDialect> DialectOfProtocol(std::string_view protocol)
{
    if (protocol == "postgresql" || protocol == "postgresql-7" || protocol == "postgresql-8") {
        return TDialect::sdPostgreSQL;
    }
    if (protocol == "mssql") {
        return TDialect::sdMSSQL;
    }
    if (protocol == "sqlite") {
        return TDialect::sdSQLite;
    }
    return std::nullopt;
}

namespace {

std::string QuotePart(TDialect dialect, std::string_view part, bool fold)
{
    const char open = dialect == TDialect::sdMSSQL ? '[' : '"';
    const char close = dialect == TDialect::sdMSSQL ? ']' : '"';
    std::string quoted(1, open);
    for (char c : part) {
        // Only ASCII letters fold; the bytes of multi-byte UTF-8 characters pass unchanged.
        if (fold && dialect == TDialect::sdPostgreSQL && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        quoted += c;
        // Only the closing character needs doubling: for SQL Server a]b becomes [a]]b], while a [
        // inside stays single.
        if (c == close) {
            quoted += c;
        }
    }
    quoted += close;
    return quoted;
}

}  // namespace

std::string QuoteColumnName(TDialect dialect, std::string_view name)
{
    return QuotePart(dialect, name, true);
}

std::string QuoteExactName(TDialect dialect, std::string_view name)
{
    return QuotePart(dialect, name, false);
}

std::string QuoteIdentifier(TDialect dialect, std::string_view name)
{
    std::string quoted;
    for (std::size_t start = 0;;) {
        const auto dot = name.find('.', start);
        // Without a further dot, dot - start is a huge count that substr cuts to the rest of the
        // name. A trailing dot gives an empty quoted part.
        quoted += QuoteColumnName(dialect, name.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            return quoted;
        }
        quoted += '.';
        start = dot + 1;
    }
}

std::string QuoteLiteral(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    return quoted + "'";
}

std::string QuoteColumnList(TDialect dialect, const std::vector<std::string>& columns)
{
    std::string list = "(";
    for (const auto& column : columns) {
        // A size of 1 means only the parenthesis is there, so the first column gets no comma.
        list += (list.size() > 1 ? ", " : "") + QuoteColumnName(dialect, column);
    }
    return list + ")";
}

std::string InsertHead(TDialect dialect, std::string_view table,
                       const std::vector<std::string>& columns)
{
    return "INSERT INTO " + QuoteIdentifier(dialect, table) + " " +
           QuoteColumnList(dialect, columns) + " VALUES ";
}

std::string_view BeginTransactionStatement(TDialect dialect)
{
    return dialect == TDialect::sdMSSQL ? "BEGIN TRANSACTION" : "BEGIN";
}

}  // namespace tessomar::sql
