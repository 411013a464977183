// Writes that fail part way (a full disk) reach the caller as EDbfWriteError (or the
// write-error flag an index change leaves), whichever write fails, and an older failure is
// not blamed on a later write that succeeds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "dbf/index_file.h"
#include "dbf/memo_file.h"
#include "dbf/stream.h"

namespace tessomar::dbf {
namespace {

using ::testing::HasSubstr;

// A memory stream whose writes fail, as on a full disk, once it has taken `budget`
// writes; setting a size counts as a write.
class TFailingStream final : public TStream {
public:
    void SetBudget(int writes) { budget_ = writes; }

    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }

    bool SetSize(std::int64_t size) override
    {
        if (!Spend()) return false;
        data_.resize(static_cast<std::size_t>(size));
        return true;
    }

    std::int64_t Read(void* buffer, std::int64_t length) override
    {
        const std::int64_t n = std::max<std::int64_t>(0, std::min(length, Size() - position_));
        std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }

    std::int64_t Write(const void* buffer, std::int64_t length) override
    {
        if (!Spend()) return -1;
        if (position_ + length > Size()) data_.resize(static_cast<std::size_t>(position_ + length));
        std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(length));
        position_ += length;
        return length;
    }

private:
    bool Spend()
    {
        if (budget_ == 0) {
            errno = ENOSPC;
            return false;
        }
        --budget_;
        return true;
    }

    std::vector<std::uint8_t> data_;
    int budget_ = 0;
};

constexpr int kPlenty = 1000;

void WriteMemo(TMemoFile& memo, std::int32_t& block, const std::string& text)
{
    TMemoryStream source;
    source.Write(text.data(), static_cast<std::int64_t>(text.size()));
    memo.WriteMemo(block, 0, source);
}

// Runs `attempt` on a fresh stream, every write allowed until the attempt sets the budget,
// for 0, 1, 2 ... writes allowed until it succeeds (answers true); gives the writes the
// success took.
int WritesNeeded(const std::function<bool(TFailingStream& stream, int budget)>& attempt)
{
    for (int budget = 0;; ++budget) {
        SCOPED_TRACE("writes allowed: " + std::to_string(budget));
        TFailingStream stream;
        stream.SetBudget(kPlenty);
        if (attempt(stream, budget)) return budget;
    }
}

TEST(WriteFailureTest, AFailedMemoWriteRaisesWhicheverWriteFails)
{
    // Three blocks of text and the header: every write of the memo is made to fail once.
    const std::string text(1200, 'x');
    const int writes = WritesNeeded([&](TFailingStream& stream, int budget) {
        TDbaseMemoFile memo;
        memo.SetMode(pfMemoryCreate);
        memo.SetStream(&stream);
        memo.SetDbfVersion(core::xBaseIV);
        memo.Open();
        stream.SetBudget(budget);
        std::int32_t block = 0;
        try {
            WriteMemo(memo, block, text);
        } catch (const core::EDbfWriteError& error) {
            EXPECT_THAT(error.what(), HasSubstr("(Disk full?)"));
            EXPECT_THAT(error.what(), HasSubstr(std::strerror(ENOSPC)));
            // Once there is room again, the next memo is written without the old failure.
            stream.SetBudget(kPlenty);
            std::int32_t next = 0;
            EXPECT_NO_THROW(WriteMemo(memo, next, "after"));
            return false;
        }
        return true;
    });
    EXPECT_GE(writes, 4) << "the memo was written with fewer writes than it needs";
}

TEST(WriteFailureTest, AFailedTableCreationRaisesWhicheverWriteFails)
{
    TDbfFieldDefs defs;
    defs.SetVersion(core::xBaseIV);
    defs.AddFieldDef().AssignFromDataset("NAME", core::ftString, 20, 0, false);
    defs.AddFieldDef().AssignFromDataset("QTY", core::ftInteger, 0, 0, false);
    const int writes = WritesNeeded([&](TFailingStream& stream, int budget) {
        TDbfFile file;
        file.SetMode(pfMemoryCreate);
        file.SetStream(&stream);
        file.SetDbfVersion(core::xBaseIV);
        file.Open();
        stream.SetBudget(budget);
        try {
            file.FinishCreate(defs, 0);
        } catch (const core::EDbfWriteError& error) {
            EXPECT_THAT(error.what(), HasSubstr("(Disk full?)"));
            return false;
        }
        EXPECT_EQ(stream.Size(), file.HeaderSize() + 1);  // the header and the end-of-file byte
        return true;
    });
    EXPECT_GE(writes, 2) << "the table was created with fewer writes than it needs";
}

// A table held exclusively writes its header when it closes: whichever write of an append
// fails, the record's or the header's, the caller learns of it, and a failed record leaves
// nothing of itself behind.
TEST(WriteFailureTest, AFailedAppendRaisesWhicheverWriteFails)
{
    const int writes = WritesNeeded([](TFailingStream& stream, int budget) {
        TDbfTable table;
        table.SetStorage(stoMemory);
        table.SetUserStream(&stream);
        table.FieldDefs().Add("NAME", core::ftString, 20, false);
        table.CreateTable();
        table.Open();
        const std::int64_t emptySize = stream.Size();
        stream.SetBudget(budget);
        table.Append();
        table.Fields(0).SetValue(std::string("written"));
        try {
            table.Post();
        } catch (const core::EDbfWriteError& error) {
            EXPECT_THAT(error.what(), HasSubstr("(Disk full?)"));
            EXPECT_EQ(stream.Size(), emptySize);
            return false;
        }
        try {
            table.Close();
        } catch (const core::EDbfWriteError& error) {
            EXPECT_THAT(error.what(), HasSubstr("(Disk full?)"));
            return false;
        }
        stream.SetBudget(kPlenty);
        table.Open();
        EXPECT_EQ(table.Fields(0).AsString(), "written");
        EXPECT_EQ(table.PhysicalRecordCount(), 1);
        return true;
    });
    EXPECT_GE(writes, 2) << "the record and its count were written with fewer writes";
}

// A .ndx on NAME (10-byte character keys, 25 to a node) whose root at page 1 is an empty
// leaf.
std::vector<std::uint8_t> EmptyNameNdx()
{
    std::vector<std::uint8_t> bytes(1024, 0);
    bytes[0] = 1;  // root page
    bytes[4] = 2;  // pages used, the next one to allocate
    bytes[9] = 'C';
    bytes[12] = 10;  // key length
    bytes[14] = 25;  // keys in a node
    bytes[18] = 20;  // entry length
    std::memcpy(&bytes[24], "NAME", 4);
    return bytes;
}

// The 26th key splits the full root leaf: a new node, a new root, the header and the left
// half are written. A change whose write fails says so, whichever write it is; once there is
// room again, the next change does not blame itself for the older failure.
TEST(WriteFailureTest, AFailedIndexWriteIsToldByTheChangeThatMadeIt)
{
    TDbfFieldDefs defs;
    defs.SetVersion(core::xBaseIII);
    defs.AddFieldDef().AssignFromDataset("NAME", core::ftString, 10, 0, false);
    TMemoryStream tableStream;
    TDbfFile table;
    table.SetMode(pfMemoryCreate);
    table.SetStream(&tableStream);
    table.SetDbfVersion(core::xBaseIII);
    table.Open();
    table.FinishCreate(defs, 0);
    const auto insert = [](TIndexFile& index, int n) {
        std::string record = " key" + std::to_string(1000 + n);
        record.resize(11, ' ');
        index.Insert(n, reinterpret_cast<const std::uint8_t*>(record.data()));
    };
    for (int budget = 0;; ++budget) {
        SCOPED_TRACE("writes allowed: " + std::to_string(budget));
        TFailingStream stream;
        stream.SetBudget(kPlenty);
        const std::vector<std::uint8_t> ndx = EmptyNameNdx();
        stream.Write(ndx.data(), static_cast<std::int64_t>(ndx.size()));
        TIndexFile index(table);
        index.SetFileName("name.ndx");
        index.SetMode(pfMemoryOpen);
        index.SetStream(&stream);
        index.Open();
        stream.SetBudget(0);
        insert(index, 1);
        EXPECT_TRUE(index.WriteError());
        stream.SetBudget(kPlenty);
        for (int n = 2; n <= 25; ++n) insert(index, n);
        ASSERT_FALSE(index.WriteError());
        stream.SetBudget(budget);
        insert(index, 26);
        if (index.WriteError()) continue;
        EXPECT_GE(budget, 4) << "the split was written with fewer writes than it needs";
        index.SelectIndex(0);
        EXPECT_EQ(index.CountKeys(), 26);
        break;
    }
}

}  // namespace
}  // namespace tessomar::dbf
