#include "importer/record_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "common/temp_dir.h"
#include "dbf/table_bytes.h"
#include "importer/create_table.h"
#include "importer/import.h"
#include "importer/import_lock.h"
#include "sdf/delimited_dataset.h"
#include "sql/pg_test_server.h"
#include "sql/sql_error.h"
#include "sql/zconnection.h"

namespace tessomar::importer {

using sql::TDialect;

namespace {

// A source of `count` records: NAME is "n<i>", except that record `longAt` gets a name too
// long for the destination's check.
std::string SourceText(int count, int longAt = 0)
{
    std::string text = "NAME,QTY\n";
    for (int i = 1; i <= count; ++i) {
        text += (i == longAt ? std::string("toolong") : "n" + std::to_string(i % 100)) + "," +
                std::to_string(i) + "\n";
    }
    return text;
}

class RecordCopyTest : public ::testing::TestWithParam<TDialect> {
protected:
    void SetUp() override
    {
        if (GetParam() == TDialect::sdPostgreSQL) {
            const auto server = testing::TPgTestServer::Find();
            if (!server) GTEST_SKIP() << "no PostgreSQL test server (run through ctest)";
            connection_.Protocol = "postgresql";
            connection_.HostName = server->Host;
            connection_.Port = server->Port;
            connection_.User = server->User;
            connection_.Password = server->Password;
            connection_.Database = server->Database;
        } else {
            connection_.Protocol = "sqlite";
            connection_.Database = dir_.File("dest.db");
        }
        table_ =
            std::string("copy_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (auto& c : table_)
            if (c == '/') c = '_';
        connection_.Driver().Execute("DROP TABLE IF EXISTS " + Quoted());
    }

    std::string Quoted() { return sql::QuoteIdentifier(GetParam(), table_); }

    void OpenSource(const std::string& text)
    {
        input_.str(text);
        source_.SetFirstLineAsSchema(true);
        source_.SetReadOnly(true);
        source_.LoadFromStream(&input_);
    }

    int Count()
    {
        return std::stoi(*connection_.Driver().QueryValue("SELECT count(*) FROM " + Quoted()));
    }

    // The key a row inserted without one gets; the primary key refuses a key twice.
    std::string NextKeyAndCheckPrimaryKey()
    {
        sql::TSqlDriver& driver = connection_.Driver();
        const std::string name = sql::QuoteIdentifier(GetParam(), "NAME");
        const std::string key = sql::QuoteIdentifier(GetParam(), "idkey");
        driver.Execute("INSERT INTO " + Quoted() + " (" + name + ") VALUES ('new')");
        EXPECT_THROW(driver.Execute("INSERT INTO " + Quoted() + " (" + key + ", " + name +
                                    ") VALUES (1, 'twice')"),
                     sql::ESqlError);
        return driver
            .QueryValue("SELECT " + key + " FROM " + Quoted() + " WHERE " + name + " = 'new'")
            .value_or("none");
    }

    int Copy(bool create = true, bool empty = false, int nameLength = 10)
    {
        TCopyOptions options;
        options.Create = create;
        options.Empty = empty;
        options.BatchSize = 1000;  // several batches from a few thousand records
        const std::vector<TImportColumn> columns = {{"NAME", {core::ftString, nameLength}},
                                                    {"QTY", {core::ftString, 10}}};
        options.Table = table_;
        options.CreateTable = CreateTableLines(GetParam(), table_, columns);
        TValueConverter converter(GetParam(), 0);
        TRecordCopy copy(source_, columns, connection_.Driver(), converter);
        copy.OnProgress = [this](int copied) {
            progress_.push_back(copied);
            if (whenProgress_) whenProgress_(copied);
        };
        copy.StopRequested = stopRequested_;
        copy.OnWarning = [this](const std::string& warning) { warnings_.push_back(warning); };
        return copy.Run(options);
    }

    testing::TTempDir dir_{"tessomar_copy"};
    sql::TZConnection connection_;
    std::string table_;
    std::istringstream input_;
    sdf::TDelimitedDataSet source_;
    std::vector<int> progress_;
    std::vector<std::string> warnings_;
    std::function<bool()> stopRequested_;
    std::function<void(int copied)> whenProgress_;

    // Another connection to the same database.
    std::unique_ptr<sql::TZConnection> Other() const
    {
        auto other = std::make_unique<sql::TZConnection>();
        other->Protocol = connection_.Protocol;
        other->HostName = connection_.HostName;
        other->Port = connection_.Port;
        other->User = connection_.User;
        other->Password = connection_.Password;
        other->Database = connection_.Database;
        return other;
    }
};

}  // namespace

TEST_P(RecordCopyTest, CopiesEveryRecordInBatches)
{
    OpenSource(SourceText(2500));
    EXPECT_EQ(Copy(), 2500);
    EXPECT_EQ(Count(), 2500);
    EXPECT_EQ(progress_.back(), 2500);
    EXPECT_GE(progress_.size(), 3u);
    EXPECT_EQ(*connection_.Driver().QueryValue("SELECT " + sql::QuoteIdentifier(GetParam(), "QTY") +
                                               " FROM " + Quoted() + " WHERE " +
                                               sql::QuoteIdentifier(GetParam(), "idkey") + " = 7"),
              "7");
}

TEST_P(RecordCopyTest, FailingRecordLeavesExactlyTheRecordsBeforeIt)
{
    connection_.Driver().Execute(
        "CREATE TABLE " + Quoted() + " (" + sql::QuoteIdentifier(GetParam(), "NAME") +
        " varchar(3) CHECK (" + "length(" + sql::QuoteIdentifier(GetParam(), "NAME") + ") <= 3), " +
        sql::QuoteIdentifier(GetParam(), "QTY") + " varchar(10))");
    OpenSource(SourceText(2500, 1500));
    try {
        Copy();
        FAIL() << "the copy should stop at record 1500";
    } catch (const EImportError& e) {
        EXPECT_EQ(e.Committed(), 1499);
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_EQ(Count(), 1499);
    EXPECT_EQ(progress_.back(), 1499);
}

// A stop asked for while a batch travels ends the copy once that batch is committed; one
// asked for with the last batch in changes nothing.
TEST_P(RecordCopyTest, StopRequestedEndsTheCopyAfterTheCurrentBatch)
{
    OpenSource(SourceText(2500));
    int asked = 0;
    stopRequested_ = [&] { return ++asked == 2; };
    try {
        Copy();
        FAIL() << "the copy should stop after the second batch";
    } catch (const EImportStopped& e) {
        EXPECT_EQ(e.Committed(), 2000);
    }
    EXPECT_EQ(Count(), 2000);
    EXPECT_EQ(progress_.back(), 2000);
    EXPECT_EQ(NextKeyAndCheckPrimaryKey(), "2001");

    connection_.Driver().Execute("DROP TABLE " + Quoted());
    source_.Close();
    OpenSource(SourceText(900));
    stopRequested_ = [] { return true; };
    EXPECT_EQ(Copy(), 900);
    EXPECT_EQ(Count(), 900);
}

TEST_P(RecordCopyTest, ExistingTableIsEmptiedNotCreated)
{
    OpenSource(SourceText(3));
    Copy();
    EXPECT_EQ(Copy(true, true), 3);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Copy(true, false), 3);
    EXPECT_EQ(Count(), 6);
}

TEST_P(RecordCopyTest, EmptySourceSendsNothing)
{
    OpenSource(SourceText(0));
    EXPECT_EQ(Copy(), 0);
    EXPECT_EQ(Count(), 0);
}

TEST_P(RecordCopyTest, CreatedTableEndsWithItsPrimaryKeyAndNumbering)
{
    OpenSource(SourceText(2500));
    EXPECT_EQ(Copy(), 2500);
    EXPECT_EQ(NextKeyAndCheckPrimaryKey(), "2501");
}

// A table the copy creates gets its key also when a record is refused, the first one
// included: exactly the records before it stay, numbered from 1.
TEST_P(RecordCopyTest, CreatedTableRefusedPartWayKeepsThePrefixAndItsKey)
{
    if (GetParam() == TDialect::sdSQLite) GTEST_SKIP() << "SQLite keeps text of any length";
    for (const int refusedAt : {1, 1500}) {
        SCOPED_TRACE("refused at " + std::to_string(refusedAt));
        connection_.Driver().Execute("DROP TABLE IF EXISTS " + Quoted());
        source_.Close();
        OpenSource(SourceText(2500, refusedAt));
        EXPECT_THROW(Copy(true, false, 3), EImportError);  // "toolong" does not fit
        EXPECT_EQ(Count(), refusedAt - 1);
        EXPECT_EQ(NextKeyAndCheckPrimaryKey(), std::to_string(refusedAt));
    }
}

TEST_P(RecordCopyTest, KeyAnEarlierImportLeftMissingIsAdded)
{
    if (GetParam() == TDialect::sdSQLite) GTEST_SKIP() << "SQLite tables get their key at once";
    // What an import stopped before its end leaves: numbered rows, no primary key, a
    // sequence that never moved.
    connection_.Driver().Execute("CREATE TABLE " + Quoted() +
                                 " (idkey serial, name varchar(10), qty varchar(10))");
    connection_.Driver().Execute("INSERT INTO " + Quoted() +
                                 " (idkey, name) VALUES (1, 'a'), (2, 'b')");
    OpenSource(SourceText(3));
    EXPECT_EQ(Copy(), 3);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(NextKeyAndCheckPrimaryKey(), "6");
}

// The server ends the copy's connection after the first batch committed (as a crash or an
// administrator would): the copy stops with the server's own message and, after connecting
// again, the exact count the table holds.
TEST_P(RecordCopyTest, LostConnectionIsCountedAfterConnectingAgain)
{
    if (GetParam() == TDialect::sdSQLite) GTEST_SKIP() << "a SQLite database is no connection";
    const auto admin = Other();
    const std::string backend = *connection_.Driver().QueryValue("SELECT pg_backend_pid()");
    bool ended = false;
    whenProgress_ = [&](int copied) {
        if (ended || copied < 1000) return;
        ended = true;
        admin->Driver().Execute("SELECT pg_terminate_backend(" + backend + ")");
    };
    OpenSource(SourceText(2500));
    try {
        Copy();
        FAIL() << "the copy should stop with its connection";
    } catch (const EImportError& e) {
        EXPECT_GE(e.Committed(), 1000);
        EXPECT_EQ(e.Committed(), Count());
        EXPECT_NE(std::string(e.what()).find("administrator command"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("ricollegata"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ended);
    // The key is added once the copy has connected again.
    const int kept = Count();
    EXPECT_EQ(NextKeyAndCheckPrimaryKey(), std::to_string(kept + 1));
}

// The connection is lost once every record is in, while the key is being added: the copy
// says that only the key is missing. The next import into the table adds it, and warns
// that the rows it finds may now be there twice, unless it empties the table first.
TEST_P(RecordCopyTest, KeyLostAfterTheRecordsIsToldAndAddedNextTime)
{
    if (GetParam() == TDialect::sdSQLite) GTEST_SKIP() << "SQLite tables get their key at once";
    const auto admin = Other();
    const std::string backend = *connection_.Driver().QueryValue("SELECT pg_backend_pid()");
    whenProgress_ = [&](int copied) {
        if (copied == 2500) admin->Driver().Execute("SELECT pg_terminate_backend(" + backend + ")");
    };
    OpenSource(SourceText(2500));
    try {
        Copy();
        FAIL() << "the key should be missing";
    } catch (const EImportKeyMissing& e) {
        EXPECT_EQ(e.Committed(), 2500);
        EXPECT_EQ(e.Record(), 0);
        EXPECT_NE(std::string(e.what()).find("Tutti i 2500 record sono nella tabella"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("ALTER TABLE"), std::string::npos) << e.what();
    }
    whenProgress_ = nullptr;
    connection_.Disconnect();
    EXPECT_EQ(Count(), 2500);

    EXPECT_EQ(Copy(true, false), 2500);
    EXPECT_EQ(Count(), 5000);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("contiene già 2500 record"), std::string::npos) << warnings_[0];
    EXPECT_EQ(NextKeyAndCheckPrimaryKey(), "5001");

    // Emptied first, nothing is there twice.
    const std::string primaryKey = *connection_.Driver().QueryValue(
        "SELECT conname FROM pg_constraint WHERE contype = 'p' AND conrelid = to_regclass('" +
        Quoted() + "')");
    connection_.Driver().Execute("ALTER TABLE " + Quoted() + " DROP CONSTRAINT \"" + primaryKey +
                                 "\"");
    warnings_.clear();
    EXPECT_EQ(Copy(true, true), 2500);
    EXPECT_EQ(Count(), 2500);
    EXPECT_TRUE(warnings_.empty());
}

// A second import into a table waits while the first holds it, saying so, and gives up
// after its patience, however it spells the table's name; another table does not wait, and
// the table is free once let go.
TEST_P(RecordCopyTest, ImportsIntoOneTableTakeTurns)
{
    const auto other = Other();
    std::vector<std::string> waits;
    const auto onWait = [&](const std::string& message) { waits.push_back(message); };
    const auto key = [](sql::TZConnection& connection, const std::string& name) {
        return connection.Driver().ResolveTable(name, true).Key;
    };
    const std::string spelledElse =
        (GetParam() == TDialect::sdSQLite ? "MAIN." : "Public.") + table_;
    using namespace std::chrono_literals;
    for (const bool created : {false, true}) {
        SCOPED_TRACE(created ? "the table there" : "the table to create");
        if (created) connection_.Driver().Execute("CREATE TABLE " + Quoted() + " (a int)");
        {
            const TImportLock first(connection_.Driver(), key(connection_, table_), table_, 0ms,
                                    onWait);
            EXPECT_THROW(
                TImportLock(other->Driver(), key(*other, spelledElse), spelledElse, 600ms, onWait),
                EImportError);
            ASSERT_EQ(waits.size(), 1u);
            EXPECT_NE(waits[0].find(spelledElse), std::string::npos);
            const std::string elsewhere = table_ + "_altra";
            const TImportLock free(other->Driver(), key(*other, elsewhere), elsewhere, 0ms, onWait);
        }
        const TImportLock after(other->Driver(), key(*other, spelledElse), spelledElse, 0ms,
                                onWait);
        EXPECT_EQ(waits.size(), 1u);
        waits.clear();
    }
}

// A lost connection names the first record of the file that is not in the table, counting
// the deleted records between, so that an import resumed from it repeats and skips nothing.
TEST(ImportLostConnectionTest, NamesTheFirstRecordOfTheFileNotInTheTable)
{
    const auto server = testing::TPgTestServer::Find();
    if (!server) GTEST_SKIP() << "no PostgreSQL test server (run through ctest)";
    testing::TTempDir dir("tessomar_lost");
    // Records 1 to 3000 holding their own number, every tenth deleted.
    std::vector<dbf::table_bytes::Row> rows;
    for (int i = 1; i <= 3000; ++i) {
        const std::string number = std::to_string(i);
        rows.push_back({std::string(6 - number.size(), ' ') + number, i % 10 == 0});
    }
    TImportRequest request;
    request.SourceFile = dir.File("numbers.dbf");
    std::ofstream(request.SourceFile, std::ios::binary)
        << dbf::table_bytes::TableBytes(0x03, 0, {{"N", 'N', 6}}, rows);
    request.Table = "lost_resume";
    request.BatchSize = 1000;
    sql::TZConnection connection, admin;
    server->Configure(connection);
    server->Configure(admin);
    admin.Driver().Execute("DROP TABLE IF EXISTS lost_resume");
    const std::string backend = *connection.Driver().QueryValue("SELECT pg_backend_pid()");
    TImportProgress progress;
    progress.OnProgress = [&, ended = false](int copied) mutable {
        if (ended || copied < 1000) return;
        ended = true;
        admin.Driver().Execute("SELECT pg_terminate_backend(" + backend + ")");
    };
    TImport import(request);
    try {
        import.Run(connection, progress);
        FAIL() << "the import should stop with its connection";
    } catch (const EImportError& e) {
        const int lastIn = std::stoi(*admin.Driver().QueryValue("SELECT max(n) FROM lost_resume"));
        const int next = lastIn + 1 + ((lastIn + 1) % 10 == 0 ? 1 : 0);
        EXPECT_EQ(e.Record(), next);
        EXPECT_NE(
            std::string(e.what()).find("il primo record del file che non è nella tabella è il " +
                                       std::to_string(next)),
            std::string::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RecordCopyTest,
                         ::testing::Values(TDialect::sdSQLite, TDialect::sdPostgreSQL),
                         [](const auto& info) {
                             return info.param == TDialect::sdSQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace tessomar::importer
