// Writes that fail part way (a full disk) reach the caller as EDbfWriteError, whichever
// write fails, and an older failure is not blamed on a later write that succeeds.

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

}  // namespace
}  // namespace tessomar::dbf
