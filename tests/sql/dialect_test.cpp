/*
 * Runs two tables of cases through the dialect helpers: one maps protocol strings to a dialect or
 * to nothing, the other maps a dialect and a raw name to its quoted form, so a new spelling is
 * covered by adding a row.
 */
#include "sql/dialect.h"

#include <gtest/gtest.h>

namespace tessomar::sql {
namespace {

TEST(DialectTest, ProtocolIsComparedExactly)
{
    const struct {
        const char* Protocol;
        std::optional<TDialect> Dialect;
    } cases[] = {
        {"postgresql", TDialect::sdPostgreSQL},
        {"postgresql-7", TDialect::sdPostgreSQL},
        {"postgresql-8", TDialect::sdPostgreSQL},
        {"mssql", TDialect::sdMSSQL},
        {"sqlite", TDialect::sdSQLite},
        {"PostgreSQL", std::nullopt},
        {"MSSQL", std::nullopt},
        {"postgresql-9", std::nullopt},
        {"", std::nullopt},
        {"mysql", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialectOfProtocol(c.Protocol), c.Dialect) << c.Protocol;
    }
}

TEST(DialectTest, QuotesEachPartAndCannotBeEscaped)
{
    // A dot separates the parts, and each part is quoted by itself. PostgreSQL names are lowered
    // first, so Sales.Orders_2 becomes "sales"."orders_2"; the others keep their case. A closing
    // quote inside a name is doubled, so a]b gives [a]]b].
    const struct {
        TDialect Dialect;
        const char* Name;
        const char* Quoted;
    } cases[] = {
        {TDialect::sdPostgreSQL, "Clienti", "\"clienti\""},
        {TDialect::sdPostgreSQL, "ORDER", "\"order\""},
        {TDialect::sdPostgreSQL, "Sales.Orders_2", "\"sales\".\"orders_2\""},
        {TDialect::sdPostgreSQL, "a\"b", "\"a\"\"b\""},
        {TDialect::sdMSSQL, "Clienti", "[Clienti]"},
        {TDialect::sdMSSQL, "dbo.ORDER", "[dbo].[ORDER]"},
        {TDialect::sdMSSQL, "a]b", "[a]]b]"},
        {TDialect::sdSQLite, "Clienti", "\"Clienti\""},
        {TDialect::sdSQLite, "main.Date", "\"main\".\"Date\""},
        {TDialect::sdSQLite, "a\"b", "\"a\"\"b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteIdentifier(c.Dialect, c.Name), c.Quoted) << c.Name;
    }
}

}  // namespace
}  // namespace tessomar::sql
