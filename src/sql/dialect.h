#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar::sql {

// The SQL dialect a connection type speaks. The connection type is compared
// exactly, letter case included.
enum class TDialect { sdPostgreSQL, sdMSSQL, sdSQLite };

std::optional<TDialect> DialectOfProtocol(std::string_view protocol);

// The connection types the component pack offers, in the order a list shows them.
inline constexpr std::string_view kProtocols[] = {"mssql", "postgresql", "postgresql-7",
                                                  "postgresql-8", "sqlite"};

// A name of one or more parts joined by dots, each part quoted in the dialect's
// way: PostgreSQL "part" folded to lower case first (so the name is the one an
// unquoted statement creates), SQL Server [part], SQLite "part". Quote
// characters inside a part are doubled, so a part can never end the quoting.
std::string QuoteIdentifier(TDialect dialect, std::string_view name);

// One name quoted as a whole, dots included, as QuoteIdentifier quotes each part: the
// name of a column.
std::string QuoteColumnName(TDialect dialect, std::string_view name);

// A name exactly as the server holds it (a column read back from a table), quoted as a
// whole without folding its case.
std::string QuoteExactName(TDialect dialect, std::string_view name);

// The text as an SQL text literal: single quotes around it, each single quote inside
// doubled.
std::string QuoteLiteral(std::string_view text);

// "(a, b)" with each column quoted by QuoteColumnName.
std::string QuoteColumnList(TDialect dialect, const std::vector<std::string>& columns);

// "INSERT INTO t (a, b) VALUES " with the names quoted.
std::string InsertHead(TDialect dialect, std::string_view table,
                       const std::vector<std::string>& columns);

// The statement that opens a transaction in the dialect.
std::string_view BeginTransactionStatement(TDialect dialect);

}  // namespace tessomar::sql
