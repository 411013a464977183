// The record copy against a driver that keeps its table in memory: rows reach the server
// while their batch is still being read, and a batch refused while it is being sent is
// replayed up to the refused record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "importer/record_copy.h"
#include "importer/source_table.h"
#include "sdf/delimited_dataset.h"
#include "sql/sql_error.h"

namespace tessomar::importer {
namespace {

using sql::TSqlValue;

// A server that refuses any row whose first value is `refused` or already in the table or
// the batch (a unique column), and a batch as soon as such a row is added to it. Committed
// rows are its table.
class TMemoryDriver : public sql::TSqlDriver {
public:
    TMemoryDriver(const dataset::TDataSet& source, std::string refused)
        : source_(source), refused_(std::move(refused))
    {
    }

    sql::TDialect Dialect() const override { return sql::TDialect::sdSQLite; }
    void Execute(const std::string&) override {}
    std::optional<std::string> QueryValue(const std::string&) override { return {}; }
    bool TableExists(std::string_view) override { return true; }
    sql::TResolvedTable ResolveTable(std::string_view name, bool) override
    {
        return {std::string(name), true, false, {}};
    }
    void RollbackQuietly() noexcept override {}
    bool ConnectionLost() const override { return false; }
    bool Reconnect() override { return false; }
    bool TryLockImport(std::string_view) override { return true; }
    void UnlockImport(std::string_view) noexcept override {}
    std::unique_ptr<sql::TTableReader> ReadTable(std::string_view) override { return {}; }

    std::unique_ptr<sql::TBulkWriter> BeginBulk(std::string_view, const std::vector<std::string>&,
                                                const sql::TBulkStart&) override
    {
        return std::make_unique<TWriter>(*this);
    }

    void InsertRow(std::string_view, const std::vector<std::string>&,
                   std::span<const TSqlValue> values) override
    {
        ++InsertedAlone;
        Check(values, {});
        Table.push_back(values[0].Data);
    }

    std::vector<std::string> Table;
    int InsertedAlone = 0;
    // For each row added to a batch, how many records the source had read by then.
    std::vector<int> ReadWhenSent;

private:
    class TWriter : public sql::TBulkWriter {
    public:
        explicit TWriter(TMemoryDriver& driver) : driver_(driver) {}
        void AddRow(std::span<const TSqlValue> values) override
        {
            driver_.ReadWhenSent.push_back(driver_.source_.RecNo());
            driver_.Check(values, rows_);
            rows_.push_back(values[0].Data);
        }
        void Commit() override
        {
            driver_.Table.insert(driver_.Table.end(), rows_.begin(), rows_.end());
        }

    private:
        TMemoryDriver& driver_;
        std::vector<std::string> rows_;
    };

    void Check(std::span<const TSqlValue> values, const std::vector<std::string>& pending) const
    {
        const std::string& value = values[0].Data;
        if (value == refused_) throw sql::ESqlError("refused " + refused_);
        const auto has = [&](const std::vector<std::string>& rows) {
            return std::find(rows.begin(), rows.end(), value) != rows.end();
        };
        if (has(Table) || has(pending)) throw sql::ESqlError("duplicate " + value);
    }

    const dataset::TDataSet& source_;
    std::string refused_;
};

class RecordCopyStreamTest : public ::testing::Test {
protected:
    // Records r1, r2, ...; record `repeatAt` repeats the name of record `repeated`.
    void Open(int records, int repeatAt = 0, int repeated = 0)
    {
        std::string text = "NAME\n";
        for (int i = 1; i <= records; ++i) {
            text += "r" + std::to_string(i == repeatAt ? repeated : i) + "\n";
        }
        input_.str(text);
        source_.Close();
        source_.SetFirstLineAsSchema(true);
        source_.SetReadOnly(true);
        source_.LoadFromStream(&input_);
    }

    int Copy(TMemoryDriver& driver, int batchSize)
    {
        TCopyOptions options;
        options.Table = "t";
        options.Create = false;
        options.BatchSize = batchSize;
        options.BatchTime = std::chrono::hours(1);
        TValueConverter converter(sql::TDialect::sdSQLite, 0);
        TRecordCopy copy(source_, {{"NAME", {core::ftString, 10}}}, driver, converter);
        return copy.Run(options);
    }

    std::istringstream input_;
    sdf::TDelimitedDataSet source_;
};

TEST_F(RecordCopyStreamTest, RowsTravelWhileTheirBatchIsRead)
{
    Open(250);
    TMemoryDriver driver(source_, "none");
    EXPECT_EQ(Copy(driver, 100), 250);
    ASSERT_EQ(driver.Table.size(), 250u);
    EXPECT_EQ(driver.Table.back(), "r250");
    // Each row is sent right after it is read, not when its batch ends.
    ASSERT_EQ(driver.ReadWhenSent.size(), 250u);
    for (std::size_t i = 1; i < 249; ++i)  // the last Next leaves the number at the end
        EXPECT_EQ(driver.ReadWhenSent[i], driver.ReadWhenSent[i - 1] + 1) << i;
}

// Refused alone, or only after an earlier record of the same batch (a duplicate): the
// records before it are committed, none after it, its own message is reported, and
// only the last few records before it went one at a time.
TEST_F(RecordCopyStreamTest, BatchRefusedWhileSentIsReplayedUpToTheRefusedRecord)
{
    struct Case {
        int RepeatAt;
        const char* Refused;
        const char* Message;
    };
    for (const Case c : {Case{0, "r1700", "refused r1700"}, Case{1700, "none", "duplicate r300"}}) {
        for (const int batchSize : {1, 7, 100, 1000, 100000}) {
            SCOPED_TRACE(std::string(c.Message) + ", batch size " + std::to_string(batchSize));
            Open(2500, c.RepeatAt, 300);
            TMemoryDriver driver(source_, c.Refused);
            try {
                Copy(driver, batchSize);
                ADD_FAILURE() << "the copy should stop at record 1700";
            } catch (const EImportError& e) {
                EXPECT_EQ(e.Committed(), 1699);
                EXPECT_EQ(e.what(), std::string(c.Message));
            }
            ASSERT_EQ(driver.Table.size(), 1699u);
            EXPECT_EQ(driver.Table.back(), "r1699");
            EXPECT_LE(driver.InsertedAlone, 33);
        }
    }
}

// The replay reads the refused batch again from the table: the deleted record between
// the visible ones is skipped again, and the records before the refused one arrive once.
TEST(RecordCopyReplayTest, ReplayReadsTheBatchAgainFromTheTable)
{
    const std::string fixture =
        std::string(TESSOMAR_FIXTURES_DIR) + "/dbase3plus_cars_deleted_records.dbf";
    if (!std::filesystem::exists(fixture)) GTEST_SKIP() << "no fixture " << fixture;
    const auto table = OpenSourceTable(fixture);
    TMemoryDriver driver(*table, "");  // the last visible record has an empty NAME
    TValueConverter converter(sql::TDialect::sdSQLite, 0);
    TRecordCopy copy(*table, {{"NAME", {core::ftString, 15}}}, driver, converter);
    std::vector<int> progress;
    copy.OnProgress = [&](int copied) { progress.push_back(copied); };
    TCopyOptions options;
    options.Table = "t";
    options.Create = false;
    try {
        copy.Run(options);
        ADD_FAILURE() << "the copy should stop at the third visible record";
    } catch (const EImportError& e) {
        EXPECT_EQ(e.Committed(), 2);
    }
    EXPECT_EQ(driver.Table, (std::vector<std::string>{"PASSAT", "JETTA"}));
    EXPECT_EQ(progress.back(), 2);
}

}  // namespace
}  // namespace tessomar::importer
