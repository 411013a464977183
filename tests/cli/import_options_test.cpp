/*
 * Feeds command lines to ParseImportArguments and checks both outcomes: a filled TImportArguments,
 * or an EUsageError whose text gives the reason. Each list goes through Parse, which puts a
 * program name in front, so the cases hold only what a user types after it. The first test
 * compares fields of accepted lines; the second walks a table of refused ones and looks for a
 * fragment of the Italian message.
 */
#include "cli/import_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessomar::cli {
namespace {

using ::testing::HasSubstr;

TImportArguments Parse(std::vector<const char*> arguments)
{
    // The vector came by value, so the insert touches only this call's copy and the const table of
    // cases can pass its lists straight in. The count includes the program name, and no null
    // pointer follows the last argument, so the parser must stop at the count.
    arguments.insert(arguments.begin(), "tessomar-import");
    return ParseImportArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ImportOptionsTest, ServerAndListedDestinations)
{
    // Both spellings of a value appear, --host=db.example beside --port 5433; the one word that
    // belongs to no option becomes the source.
    const auto server =
        Parse({"--dbtype", "postgresql", "--host=db.example", "--port", "5433", "--user", "ada",
               "--database", "shop", "--table", "sales.orders", "--create", "--empty", "--codepage",
               "866", "--batch-size=50", "orders.dbf"});
    EXPECT_EQ(server.DbType, "postgresql");
    EXPECT_EQ(server.Host, "db.example");
    EXPECT_EQ(server.Port, 5433);
    EXPECT_EQ(server.User, "ada");
    EXPECT_EQ(server.Database, "shop");
    EXPECT_EQ(server.Table, "sales.orders");
    EXPECT_TRUE(server.Create && server.Empty);
    EXPECT_EQ(server.CodePage, 866u);
    EXPECT_EQ(server.BatchSize, 50);
    EXPECT_EQ(server.Sources, std::vector<std::string>{"orders.dbf"});
    EXPECT_FALSE(server.Connection);

    // After -- nothing is read as an option, so -x.dbf is a file in spite of its dash.
    const auto listed = Parse({"--connection", "Ufficio, sede", "--table", "t", "--", "-x.dbf"});
    EXPECT_EQ(listed.Connection, "Ufficio, sede");
    EXPECT_EQ(listed.Sources, std::vector<std::string>{"-x.dbf"});
    EXPECT_FALSE(listed.Create || listed.Empty || listed.CodePage);
    EXPECT_EQ(listed.BatchSize, importer::kDefaultBatchSize);

    const auto embedded =
        Parse({"--dbtype", "sqlite", "--database", "/tmp/a.db", "--table", "t", "a.dbf"});
    EXPECT_EQ(embedded.Database, "/tmp/a.db");
    // No --port was given, and that reads as 0.
    EXPECT_EQ(embedded.Port, 0);

    // Help wins over the usual checks: this line has neither destination nor source, yet it
    // returns instead of throwing.
    EXPECT_TRUE(Parse({"--table", "bad name", "--help"}).Help);

    // Several tables, each named after its file; memo choices repeat.
    const auto folder =
        Parse({"--dbtype", "sqlite", "--database", "d", "--jobs", "4", "--binary", "PIC",
               "--binary=DOC", "--text", "NOTE", "--blank-as-null", "dati", "extra.dbf"});
    // Two sources need an empty Table, since --table is refused with more than one file.
    EXPECT_TRUE(folder.Table.empty());
    EXPECT_EQ(folder.Jobs, 4);
    // Values stay in command line order, whichever spelling brought them.
    EXPECT_EQ(folder.BinaryFields, (std::vector<std::string>{"PIC", "DOC"}));
    EXPECT_EQ(folder.TextFields, std::vector<std::string>{"NOTE"});
    EXPECT_TRUE(folder.BlankAsNull);
    EXPECT_EQ(folder.Sources, (std::vector<std::string>{"dati", "extra.dbf"}));
}

TEST(ImportOptionsTest, WrongUsageIsRefusedWithItsReason)
{
    const struct {
        std::vector<const char*> Arguments;
        // A fragment of the expected message, so a row may leave out the quoted value, as the
        // PostgreSQL one does. That row also shows that the type is matched with its case, and
        // 1253x that digits followed by other text are no code page.
        const char* Reason;
    } cases[] = {
        {{"--table", "t", "a.dbf"}, "manca --connection oppure --dbtype"},
        {{"--connection", "x", "--host", "h", "--table", "t", "a.dbf"},
         "--connection e --host non vanno insieme"},
        {{"--dbtype", "oracle", "--database", "d", "--table", "t", "a.dbf"},
         "tipo di database sconosciuto: \"oracle\""},
        {{"--dbtype", "PostgreSQL", "--host", "h", "--user", "u", "--database", "d", "--table", "t",
          "a.dbf"},
         "tipo di database sconosciuto"},
        {{"--dbtype", "postgresql", "--user", "u", "--database", "d", "--table", "t", "a.dbf"},
         "manca --host"},
        {{"--dbtype", "sqlite", "--table", "t", "a.dbf"}, "manca --database"},
        {{"--dbtype", "sqlite", "--database", "d", "--user", "u", "--table", "t", "a.dbf"},
         "--user non serve con --dbtype sqlite"},
        {{"--dbtype", "mssql", "--host", "h", "--user", "u", "--database", "d", "--port", "70000",
          "--table", "t", "a.dbf"},
         "valore non valido per --port: \"70000\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t;drop", "a.dbf"},
         "nome di tabella non valido: \"t;drop\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "a..b", "a.dbf"},
         "nome di tabella non valido: \"a..b\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t", "--codepage", "1253x", "a.dbf"},
         "codifica non supportata: \"1253x\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t", "--codepage", "12345", "a.dbf"},
         "codifica non supportata: \"12345\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t", "--batch-size", "0", "a.dbf"},
         "valore non valido per --batch-size: \"0\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t"}, "manca il file .dbf"},
        {{"--dbtype", "sqlite", "--database", "d", "a.dbf", ""},
         "il nome di un file da importare è vuoto"},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t", "a.dbf", "b.dbf"},
         "--table vale per un solo file"},
        {{"--dbtype", "sqlite", "--database", "d", "--jobs", "0", "a.dbf"},
         "valore non valido per --jobs: \"0\""},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t", "--verbose", "a.dbf"},
         "opzione sconosciuta: --verbose"},
        {{"--dbtype", "sqlite", "--database", "d", "--table", "t", "--table", "u", "a.dbf"},
         "opzione ripetuta: --table"},
        {{"--dbtype", "sqlite", "--database", "d", "--create=yes", "--table", "t", "a.dbf"},
         "l'opzione --create non vuole un valore"},
        {{"--dbtype", "sqlite", "--database", "d", "a.dbf", "--table"},
         "manca il valore dell'opzione --table"},
        {{"--dbtype", "postgresql", "--password", "secret", "--table", "t", "a.dbf"},
         "la password non si passa sulla riga di comando"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.Arguments);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted: " << c.Reason;
        } catch (const EUsageError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Reason));
            // Only the --password row carries this word: its refusal must not repeat the value
            // that was typed.
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("secret")));
        }
    }
}

}  // namespace
}  // namespace tessomar::cli
