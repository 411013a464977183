#include "importer/record_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/temp_dir.h"
#include "importer/create_table.h"
#include "sdf/delimited_dataset.h"
#include "sql/pg_test_server.h"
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

    int Copy(bool create = true, bool empty = false)
    {
        TCopyOptions options;
        options.Create = create;
        options.Empty = empty;
        options.BatchSize = 1000;  // several batches from a few thousand records
        const std::vector<TImportColumn> columns = {{"NAME", {core::ftString, 10}},
                                                    {"QTY", {core::ftString, 10}}};
        options.Table = table_;
        options.CreateTable = CreateTableLines(GetParam(), table_, columns);
        TValueConverter converter(GetParam(), 0);
        TRecordCopy copy(source_, columns, connection_.Driver(), converter);
        copy.OnProgress = [this](int copied) { progress_.push_back(copied); };
        return copy.Run(options);
    }

    testing::TTempDir dir_{"tessomar_copy"};
    sql::TZConnection connection_;
    std::string table_;
    std::istringstream input_;
    sdf::TDelimitedDataSet source_;
    std::vector<int> progress_;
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

INSTANTIATE_TEST_SUITE_P(Servers, RecordCopyTest,
                         ::testing::Values(TDialect::sdSQLite, TDialect::sdPostgreSQL),
                         [](const auto& info) {
                             return info.param == TDialect::sdSQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace tessomar::importer
