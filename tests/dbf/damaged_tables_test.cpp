// Tables other programs left damaged or half written, read as far as they hold data and
// told: fields that run past the record, records still being written, memos cut short by
// the end of their file, and reads that fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "dbf/dbf_table.h"
#include "dbf/stream.h"
#include "table_bytes.h"

namespace tessomar::dbf {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

const fs::path kData = fs::path(TESSOMAR_TEST_DATA_DIR) / "dbf";

std::string FixtureBytes(const std::string& name)
{
    std::ifstream in(kData / name, std::ios::binary);
    EXPECT_TRUE(in) << (kData / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream in memory whose reads fail, as a disk with a bad sector does, once they reach
// `failAt`; writes go through.
class TBadSectorStream final : public TStream {
public:
    TBadSectorStream(const std::string& bytes, std::int64_t failAt) : failAt_(failAt)
    {
        data_.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    std::int64_t Size() const override { return data_.Size(); }
    bool SetSize(std::int64_t size) override { return data_.SetSize(size); }
    std::int64_t Write(const void* buffer, std::int64_t length) override
    {
        data_.Seek(position_);
        const std::int64_t n = data_.Write(buffer, length);
        position_ = data_.Position();
        return n;
    }
    std::int64_t Read(void* buffer, std::int64_t length) override
    {
        if (position_ + length > failAt_) {
            errno = EIO;
            return -1;
        }
        data_.Seek(position_);
        const std::int64_t n = data_.Read(buffer, length);
        position_ = data_.Position();
        return n;
    }

private:
    TMemoryStream data_;
    std::int64_t failAt_;
};

// Opens a table of the fixtures read-only, warnings collected.
struct TOpenTable {
    explicit TOpenTable(const std::string& name)
    {
        table.SetTableName((kData / name).string());
        table.SetReadOnly(true);
        table.OnWarning = [this](const TDbfWarning& warning) { warnings.push_back(warning); };
        table.Open();
    }
    // The text of a field in every record a walk reaches.
    std::vector<std::string> Walk(const std::string& field)
    {
        std::vector<std::string> values;
        for (table.First(); !table.Eof(); table.Next()) {
            values.push_back(table.FieldByName(field).AsString());
        }
        return values;
    }

    TDbfTable table;
    std::vector<TDbfWarning> warnings;
};

TEST(DamagedTablesTest, AFieldRunningPastTheRecordIsReadClipped)
{
    // The record length is one byte short of the fields: QTY has 4 of its 5 bytes.
    TOpenTable open("record_length_one_short.dbf");
    const TDbfFile& file = *open.table.DbfFile();
    ASSERT_EQ(file.ClippedFields().size(), 1u);
    EXPECT_EQ(file.ClippedFields()[0]->FieldName(), "QTY");
    EXPECT_EQ(file.BytesInRecord(*file.ClippedFields()[0]), 4);
    EXPECT_EQ(open.Walk("QTY"), (std::vector<std::string>{"123", "42"}));
    EXPECT_EQ(open.Walk("NAME"), (std::vector<std::string>{"ABCDEFGHIJ", "Second"}));

    // A field that starts past the end is no field.
    std::string bytes =
        table_bytes::TableBytes(0x03, 0, {{"A", 'C', 5}, {"B", 'C', 2}}, {{"abcdexy"}});
    bytes[10] = 6;  // B starts at byte 6
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    TDbfFile refused;
    refused.SetMode(pfMemoryOpen);
    refused.SetStream(&stream);
    try {
        refused.Open();
        ADD_FAILURE() << "a field past the record's end was taken";
    } catch (const core::EDbfError& error) {
        EXPECT_STREQ(error.what(), "Invalid DBF file. Invalid field definition.");
    }
}

TEST(DamagedTablesTest, RecordsStillBeingWrittenEndTheWalk)
{
    // The header counts 3 records; record 2 has a zero deletion flag; record 4 is zeros
    // past the count, record 5 a whole record after it.
    TOpenTable open("half_written_records.dbf");
    EXPECT_EQ(open.table.PhysicalRecordCount(), 5);
    EXPECT_EQ(open.Walk("NAME"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(open.table.StrayDeletionFlags(), 1);
    EXPECT_EQ(open.table.RecordsEnd(), 4);
    EXPECT_EQ(open.table.ExactRecordCount(), 3);
    // Walked again, nothing is counted or told twice.
    open.Walk("NAME");
    EXPECT_EQ(open.table.StrayDeletionFlags(), 1);
    ASSERT_EQ(open.warnings.size(), 2u);
    EXPECT_EQ(open.warnings[0].Kind, dwStrayDeletionFlag);
    EXPECT_EQ(open.warnings[0].RecNo, 2);
    EXPECT_THAT(open.warnings[0].Message, HasSubstr("Record 2 of \""));
    EXPECT_THAT(open.warnings[0].Message, HasSubstr("deletion flag 0x00"));
    EXPECT_EQ(open.warnings[1].Kind, dwRecordsEnd);
    EXPECT_EQ(open.warnings[1].RecNo, 4);
    EXPECT_THAT(open.warnings[1].Message, HasSubstr("The records end before it."));

    // Walked backwards, what lies past the end of the records is passed.
    std::vector<int> back;
    for (open.table.Last(); !open.table.Bof(); open.table.Prior()) {
        back.push_back(open.table.PhysicalRecNo());
    }
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));
}

TEST(DamagedTablesTest, AMemoCutShortIsReadAsFarAsItGoesAndTold)
{
    TOpenTable open("memo_cut_short.dbf");
    EXPECT_EQ(open.Walk("NOTES"), (std::vector<std::string>{"whole memo", "only twenty bytes ok"}));
    ASSERT_EQ(open.warnings.size(), 1u);
    const TDbfWarning& cut = open.warnings[0];
    EXPECT_EQ(cut.Kind, dwMemoCut);
    EXPECT_EQ(cut.RecNo, 2);
    EXPECT_EQ(cut.FieldName, "NOTES");
    EXPECT_THAT(cut.Message, HasSubstr("field NOTES in record 2"));
    EXPECT_THAT(cut.Message, HasSubstr((kData / "memo_cut_short.fpt").string()));
}

TEST(DamagedTablesTest, AFailedReadIsAnErrorNotTheEndOfTheRecords)
{
    // Ten records of 4 bytes after a 65-byte header; the bad sector is inside record 7.
    std::vector<table_bytes::Row> rows;
    for (int i = 1; i <= 10; ++i) rows.push_back({std::to_string(100 + i)});
    const std::string bytes = table_bytes::TableBytes(0x03, 0, {{"N", 'N', 3}}, rows);
    const std::int64_t failAt = 65 + 4 * 6 + 2;

    // The data file, read ahead in blocks as a read-only table does: the records before
    // the bad one are read, the bad one fails.
    TBadSectorStream stream(bytes, failAt);
    TDbfFile file;
    file.SetMode(pfMemoryOpen);
    file.SetStream(&stream);
    file.Open();
    file.SetBufferAhead(true);
    char record[4];
    for (std::int32_t recNo = 1; recNo <= 6; ++recNo) {
        ASSERT_EQ(file.ReadRecord(recNo, record), 4) << recNo;
        EXPECT_EQ(std::string(record + 1, 3), std::to_string(100 + recNo));
    }
    EXPECT_THROW(file.ReadRecord(7, record), core::EDbfReadError);

    // The table: its walk stops with the error after six records.
    TBadSectorStream tableStream(bytes, failAt);
    TDbfTable table;
    table.SetStorage(stoMemory);
    table.SetUserStream(&tableStream);
    table.Open();
    int read = 0;
    try {
        for (; !table.Eof(); table.Next()) ++read;
        ADD_FAILURE() << "the walk ended without an error";
    } catch (const core::EDbfReadError& error) {
        EXPECT_THAT(error.what(), HasSubstr(std::strerror(EIO)));
    }
    EXPECT_EQ(read, 6);
}

TEST(DamagedTablesTest, AFailedMemoReadIsAnError)
{
    const std::string bytes = FixtureBytes("memo_cut_short.dbf");
    TMemoryStream tableStream;
    tableStream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // The memo file reads until the second memo's block.
    TBadSectorStream memoStream(FixtureBytes("memo_cut_short.fpt"), 576);
    TDbfTable table;
    table.SetStorage(stoMemory);
    table.SetUserStream(&tableStream);
    table.SetUserMemoStream(&memoStream);
    table.Open();
    EXPECT_EQ(table.FieldByName("NOTES").AsString(), "whole memo");
    table.Next();
    EXPECT_THROW(table.FieldByName("NOTES").AsString(), core::EDbfReadError);
}

}  // namespace
}  // namespace tessomar::dbf
