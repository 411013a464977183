#pragma once

// Memo files: the blocks beside a table that hold the contents of its memo-type fields, whose
// records keep only a block number. TDbaseMemoFile reads and writes .dbt files,
// TFoxProMemoFile .fpt files, and TNullMemoFile stands in for a memo file that is missing.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/xbase_version.h"
#include "dbf/paged_file.h"
#include "dbf/stream.h"

namespace tessomar::dbf {

// How much of a memo ReadMemo delivered: all of it, or the bytes there are of a memo that
// its file ends inside (its stated length runs past the end, a dBase III memo has no
// terminator before the end, or its first block lies past the end).
enum TMemoRead { mrWhole, mrCut };

class TMemoFile : public TPagedFile {
public:
    ~TMemoFile() override;

    // Opens the paged file (name, mode and create-if-missing set beforehand), reads the
    // header and settles the block size; a new file gets its header written. Nothing when
    // already open.
    void Open();
    void Close();
    bool Opened() const { return opened_; }

    // Empties `dest` and fills it with the memo starting at `blockNo`, leaving its position
    // after the data. Bad block numbers and damaged lengths give an empty memo; a memo cut by
    // the end of the file gives the bytes that are there and answers mrCut. A block header
    // longer than a block (block sizes below 8) spans the blocks it needs. A read the system
    // fails raises EDbfReadError.
    TMemoRead ReadMemo(std::int32_t blockNo, TStream& dest);

    // Stores the whole of `source` as a memo: in place at `blockNo` when it fits in the blocks
    // of the previous memo (`readSize` bytes), else appended after the last block under the
    // header lock. `blockNo` becomes the number to keep in the record, 0 for an empty source.
    // Write errors are left on the paged file's flag. Throws EDbfError for a source above the
    // largest memo the format can state.
    void WriteMemo(std::int32_t& blockNo, std::int32_t readSize, TStream& source);

    core::TXBaseVersion DbfVersion() const { return dbfVersion_; }
    // The table's dialect; also chooses the byte that fills unused block space.
    void SetDbfVersion(core::TXBaseVersion version);

    // The block size a newly created file gets; 0 for the dialect's default.
    std::int32_t MemoRecordSize() const { return memoRecordSize_; }
    void SetMemoRecordSize(std::int32_t size) { memoRecordSize_ = size; }

protected:
    TMemoFile() = default;

    // The header and block-buffer operations of one file format.
    virtual std::int32_t GetBlockLen() = 0;
    // The data length stated in the first block of a memo (now in the block buffer); nullopt
    // when the memo is terminated instead. May be negative or absurd in a damaged file.
    virtual std::optional<std::int64_t> GetMemoSize() = 0;
    virtual std::int64_t GetNextFreeBlock() = 0;
    virtual void SetNextFreeBlock(std::int32_t block) = 0;
    virtual void SetBlockLen(std::int32_t length) = 0;

    const std::uint8_t* BlockBuffer() const { return buffer_.data(); }
    // The header bytes when the whole memo header is in memory; null otherwise.
    std::uint8_t* MemoHeader();

private:
    // Reads `count` blocks from `block` on into the buffer, zero-filling what the file does
    // not have; returns the bytes read.
    std::int32_t ReadBlocksToBuffer(std::int32_t block, std::int32_t count);
    // The blocks the first part of a memo is read in: enough to hold a block header.
    std::int32_t HeaderBlocks() const;
    TMemoRead ReadStatedLength(std::int32_t block, std::int32_t got, std::int64_t size,
                               TStream& dest);
    TMemoRead ReadTerminated(std::int32_t block, std::int32_t got, TStream& dest);
    // dBase III tables record version 3 in the header whenever it is written.
    void MarkDbaseIII();
    // The first block past the header: where appending starts in a new file.
    std::int32_t FirstDataBlock() const;

    // The blocks of a block header (at least one, at least a block header long) + 2 zero
    // bytes.
    std::vector<std::uint8_t> buffer_;
    core::TXBaseVersion dbfVersion_ = core::xUnknown;
    std::uint8_t padByte_ = 0x20;
    std::int32_t memoRecordSize_ = 0;
    bool opened_ = false;
};

// .dbt: little-endian header; dBase III memos end with 0x1A 0x1A, dBase IV memos start with a
// block header.
class TDbaseMemoFile final : public TMemoFile {
protected:
    std::int32_t GetBlockLen() override;
    std::optional<std::int64_t> GetMemoSize() override;
    std::int64_t GetNextFreeBlock() override;
    void SetNextFreeBlock(std::int32_t block) override;
    void SetBlockLen(std::int32_t length) override;
};

// .fpt: big-endian header and block headers.
class TFoxProMemoFile final : public TMemoFile {
protected:
    std::int32_t GetBlockLen() override;
    std::optional<std::int64_t> GetMemoSize() override;
    std::int64_t GetNextFreeBlock() override;
    void SetNextFreeBlock(std::int32_t block) override;
    void SetBlockLen(std::int32_t length) override;
};

// No file at all: every memo reads as empty and writes are dropped.
class TNullMemoFile final : public TMemoFile {
public:
    void OpenFile() override {}
    void CloseFile() override {}
    std::int32_t ReadRecord(std::int32_t, void*) override { return 0; }
    void WriteRecord(std::int32_t, const void*) override {}
    void WriteHeader() override {}
    void SetHeaderSize(std::int32_t) override {}
    void SetRecordSize(std::int32_t) override {}
    bool LockSection(std::int64_t, std::int64_t, bool) override { return true; }
    bool UnlockSection(std::int64_t, std::int64_t) override { return true; }

protected:
    std::int32_t GetBlockLen() override { return 0; }
    std::optional<std::int64_t> GetMemoSize() override { return 0; }
    std::int64_t GetNextFreeBlock() override { return 0; }
    void SetNextFreeBlock(std::int32_t) override {}
    void SetBlockLen(std::int32_t) override {}
};

}  // namespace tessomar::dbf
