/*
 * Stores memos as runs of fixed-size blocks and reads them back, in the dBase and FoxPro layouts.
 * Open settles the block size and allocates the one block buffer that reading and writing share,
 * so it has to come before ReadMemo and WriteMemo, and SetDbfVersion before it. ReadMemo loads the
 * first blocks, asks the format's GetMemoSize about them, and follows either the stated length or
 * the terminator. WriteMemo overwrites in place or appends at the next free block kept in the
 * header. The derived classes supply the byte layout.
 */
#include "dbf/memo_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/errors.h"
#include "dbf/byte_order.h"
#include "dbf/memo_format.h"

namespace tessomar::dbf {

using namespace memo_format;
using byte_order::GetBE32;
using byte_order::GetLE32;
using byte_order::PutBE32;
using byte_order::PutLE32;

namespace {

// Block numbers are signed 32-bit; the loops stop at this one instead of counting past it.
constexpr std::int32_t kLastBlock = std::numeric_limits<std::int32_t>::max();

bool IsFoxPro(core::TXBaseVersion version)
{
    return version == core::xFoxPro || version == core::xVisualFoxPro;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

}  // namespace

TMemoFile::~TMemoFile() { Close(); }

void TMemoFile::SetDbfVersion(core::TXBaseVersion version)
{
    dbfVersion_ = version;
    padByte_ = IsFoxPro(version) ? kFoxPadByte : kDbasePadByte;
}

std::uint8_t* TMemoFile::MemoHeader() { return HeaderSize() >= kHeaderSize ? Header() : nullptr; }

std::int32_t TMemoFile::FirstDataBlock() const
{
    return static_cast<std::int32_t>(CeilDiv(kHeaderSize, RecordSize()));
}

void TMemoFile::Open()
{
    if (opened_) return;
    SetPageOffsetByHeader(false);
    SetVirtualLocks(false);
    OpenFile();
    if (HeaderSize() == kHeaderSize) {
        ReadHeader();  // a reopened file: the size is set already, the bytes may have changed
    } else {
        SetHeaderSize(kHeaderSize);
    }
    MarkDbaseIII();

    bool changed = false;
    if (FileCreated()) {
        SetBlockLen(memoRecordSize_);
        changed = true;
    }
    // Read back instead of taken from memoRecordSize_, because dBase III has a fixed size whatever
    // the header says. A 0, in a new or an old file, gives way to the dialect's default.
    std::int32_t blockSize = GetBlockLen();
    if (blockSize == 0) {
        blockSize = IsFoxPro(dbfVersion_) ? kDefaultFoxBlockSize : kDefaultDbaseBlockSize;
        SetBlockLen(blockSize);
        changed = true;
    }
    SetRecordSize(blockSize);
    if (FileCreated()) {
        SetNextFreeBlock(static_cast<std::int32_t>(CeilDiv(kHeaderSize, blockSize)));
        changed = true;
    }
    if (changed) StoreHeader();

    // GetMemoSize reads a whole block header, so the buffer has room for one even if blocks are
    // smaller: with an 8-byte block header, 3-byte blocks give 3 * 3 = 9 bytes, and block size 0
    // gives 8.
    const std::int32_t span = std::max(HeaderBlocks() * RecordSize(), kBlockHeaderSize);
    buffer_.assign(static_cast<std::size_t>(span) + 2, 0);
    opened_ = true;
}

// Changes just the copy in memory. ReadHeader replaces that copy, so the mark has to be set again
// after it.
void TMemoFile::MarkDbaseIII()
{
    std::uint8_t* header = MemoHeader();
    if (dbfVersion_ == core::xBaseIII && header != nullptr) {
        header[kDbaseVersionOffset] = kDbaseIIIVersion;
    }
}

void TMemoFile::Close()
{
    if (!opened_) return;
    CloseFile();
    buffer_.clear();
    opened_ = false;
}

std::int32_t TMemoFile::HeaderBlocks() const
{
    const std::int32_t blockSize = RecordSize();
    return blockSize > 0 ? static_cast<std::int32_t>(CeilDiv(kBlockHeaderSize, blockSize)) : 1;
}

std::int32_t TMemoFile::ReadBlocksToBuffer(std::int32_t block, std::int32_t count)
{
    const std::int32_t blockSize = RecordSize();
    std::int32_t got = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t n = std::max(ReadRecord(block, buffer_.data() + got), 0);
        got += n;
        if (n < blockSize || block == kLastBlock) break;
        ++block;
    }
    // GetMemoSize and ReadTerminated may look past the bytes read, and must find zeros there, not
    // the previous block.
    std::fill(buffer_.begin() + got, buffer_.end(), 0);
    return got;
}

TMemoRead TMemoFile::ReadMemo(std::int32_t blockNo, TStream& dest)
{
    dest.SetSize(0);
    dest.Seek(0);
    if (!opened_ || blockNo < 1 || RecordSize() <= 0) return mrWhole;
    // Small blocks: the block header is read from as many blocks as it needs.
    const std::int32_t headerBlocks = HeaderBlocks();
    std::int32_t got = ReadBlocksToBuffer(blockNo, headerBlocks);
    if (got == 0) return mrCut;  // beyond the end of the file
    const std::optional<std::int64_t> size = GetMemoSize();
    if (!size) {
        // ReadTerminated advances one block at a time, so it must start with one block in the
        // buffer. Left with three 3-byte blocks, it would deliver the second and third twice.
        if (headerBlocks > 1) got = ReadBlocksToBuffer(blockNo, 1);
        return ReadTerminated(blockNo, got, dest);
    }
    if (*size > 0 && *size <= kMaxMemoSize) {
        return ReadStatedLength(blockNo, got, *size, dest);
    }
    return mrWhole;
}

TMemoRead TMemoFile::ReadStatedLength(std::int32_t block, std::int32_t got, std::int64_t size,
                                      TStream& dest)
{
    const std::int32_t blockSize = RecordSize();
    // The first read holds the block header and the data after it.
    std::int32_t span = HeaderBlocks() * blockSize;
    std::int32_t start = kBlockHeaderSize;
    // Moves to the last block already read, so that ++block below is the first unread one: from
    // block 10 with three header blocks it becomes 12. The sum is 64-bit because it could pass
    // kLastBlock.
    block = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{block} + HeaderBlocks() - 1, kLastBlock));
    for (;;) {
        const std::int64_t count = std::min<std::int64_t>(size, std::max(got - start, 0));
        dest.Write(buffer_.data() + start, count);
        size -= count;
        if (size == 0) return mrWhole;
        // A stated length that runs past the end of the file delivers what is there.
        if (got < span || block == kLastBlock) return mrCut;
        got = ReadBlocksToBuffer(++block, 1);
        span = blockSize;
        start = 0;
    }
}

TMemoRead TMemoFile::ReadTerminated(std::int32_t block, std::int32_t got, TStream& dest)
{
    const std::int32_t blockSize = RecordSize();
    for (;;) {
        const auto end = buffer_.begin() + blockSize;
        const auto mark = std::find(buffer_.begin(), end, kTerminator);
        // Only the first 0x1A of a block can end the memo, and only with 0x1A or 0 after it;
        // past what was read the buffer holds zeros.
        if (mark != end && mark + 1 != end && (mark[1] == kTerminator || mark[1] == 0)) {
            dest.Write(buffer_.data(), std::min<std::int64_t>(mark - buffer_.begin(), got));
            return mrWhole;
        }
        const std::int64_t room = kMaxMemoSize - dest.Size();
        dest.Write(buffer_.data(), std::min<std::int64_t>(got, room));
        if (room <= got || block == kLastBlock) return mrWhole;
        if (got < blockSize) return mrCut;

        // Noted before the next read overwrites the buffer. With 4-byte blocks, "abc" and 0x1A go
        // out as four bytes; if the next block opens with 0x1A or 0, the size drops back to 3.
        const bool endedWithMark = buffer_[blockSize - 1] == kTerminator;
        got = ReadBlocksToBuffer(++block, 1);
        if (got == 0) return mrCut;
        if (endedWithMark && (buffer_[0] == kTerminator || buffer_[0] == 0)) {
            // The terminator straddles two blocks: its first byte is not text.
            dest.SetSize(dest.Size() - 1);
            dest.Seek(dest.Size());
            return mrWhole;
        }
    }
}

namespace {

// Whether the bytes hold 0x1A, which a dBase III memo reader takes for the memo's end.
bool HoldsEndMark(TStream& source)
{
    source.Seek(0);
    std::array<std::uint8_t, 4096> chunk;
    for (;;) {
        const std::int64_t n = source.Read(chunk.data(), chunk.size());
        if (n <= 0) return false;
        if (std::find(chunk.begin(), chunk.begin() + n, kTerminator) != chunk.begin() + n)
            return true;
    }
}

}  // namespace

void TMemoFile::WriteMemo(std::int32_t& blockNo, std::int32_t readSize, TStream& source)
{
    const std::int64_t size = source.Size();
    if (size <= 0) {
        blockNo = 0;
        return;
    }
    if (size > kMaxMemoSize) {
        throw core::EDbfError("Memo too large: " + std::to_string(size) + " bytes.");
    }
    if (!opened_) return;

    const bool terminated = dbfVersion_ < core::xBaseIV;  // dBase III form
    if (terminated && HoldsEndMark(source)) {
        throw core::EDbfError("A dBase III memo cannot hold the byte 0x1A, which ends its text.");
    }
    ResetError();
    const std::int32_t headerLength = terminated ? 0 : kBlockHeaderSize;
    std::int32_t trailerLeft = terminated ? kDbaseIIITrailerSize : 0;
    const std::int32_t blockSize = RecordSize();

    bool append = false;
    if (blockSize > 0) {
        // Counts block header and terminator, while readSize is taken without them, so the
        // comparison leans towards appending and keeps clear of the next memo. With 64-byte blocks
        // and an 8-byte header, 60 bytes need CeilDiv(68, 64) = 2 blocks; against a previous 50
        // bytes, 1 block, the memo is appended.
        const std::int64_t needed = CeilDiv(headerLength + size + trailerLeft, blockSize);
        const std::int64_t previous = CeilDiv(std::max(readSize, 0), blockSize);
        // A memo without a block of its own cannot be rewritten in place: block 0 and below
        // are the header.
        append = needed > previous || blockNo < 1;
    }
    if (append) {
        // Held until the new next free block is flushed, so that two processes do not append to
        // the same blocks.
        LockPage(0, true);
        ReadHeader();  // another process may have appended since the header was read
        MarkDbaseIII();
        // A damaged or zero entry must not lead into the header, and one above the signed 32-bit
        // range is held at kLastBlock.
        const std::int64_t next = std::max<std::int64_t>(GetNextFreeBlock(), FirstDataBlock());
        blockNo = static_cast<std::int32_t>(std::min<std::int64_t>(next, kLastBlock));
    }

    std::fill(buffer_.begin(), buffer_.end(), padByte_);
    if (headerLength > 0) {
        if (IsFoxPro(dbfVersion_)) {
            PutBE32(buffer_.data(), kFoxTextType);
            PutBE32(buffer_.data() + kBlockLengthOffset, static_cast<std::uint32_t>(size));
        } else {
            std::memcpy(buffer_.data(), kDbaseIVSignature, sizeof kDbaseIVSignature);
            // dBase IV states the length with its block header, FoxPro without: 100 bytes are
            // stored as 108 here and as 100 above. The GetMemoSize overrides read them
            // accordingly.
            PutLE32(buffer_.data() + kBlockLengthOffset,
                    static_cast<std::uint32_t>(size + kBlockHeaderSize));
        }
    }

    source.Seek(0);
    std::int64_t sourceLeft = size;
    std::int32_t block = blockNo;
    std::int32_t start = headerLength;
    for (;;) {
        std::int32_t filled = start;
        if (blockSize > filled && sourceLeft > 0) {
            const std::int64_t want = std::min<std::int64_t>(blockSize - filled, sourceLeft);
            const std::int64_t n =
                std::max<std::int64_t>(source.Read(buffer_.data() + filled, want), 0);
            filled += static_cast<std::int32_t>(n);
            sourceLeft = n < want ? 0 : sourceLeft - n;
        }
        // The terminator may spill over: 511 bytes in a 512-byte block leave room for one 0x1A,
        // and the other opens the next block. ReadTerminated recognises that split.
        while (sourceLeft == 0 && trailerLeft > 0 && filled < blockSize) {
            buffer_[filled++] = kTerminator;
            --trailerLeft;
        }
        // The first block carries the block header even when the header fills it.
        const bool headerOnly = block == blockNo && start > 0 && start <= blockSize;
        if (filled == start && !headerOnly) break;
        std::fill(buffer_.begin() + filled, buffer_.begin() + blockSize, padByte_);
        WriteRecord(block, buffer_.data());
        if (block == kLastBlock) break;
        ++block;
        start = 0;
    }

    if (append) {
        // Unless the loop stopped at kLastBlock, `block` is now one past the last block written.
        // The header follows the data and is flushed before the lock goes, so the next process to
        // append reads the new number.
        SetNextFreeBlock(block);
        WriteHeader();
        FlushHeader();
        UnlockPage(0);
    }
    CheckWritten();
}

// The two bytes are low first: 0x00 0x02 is 512. Without a header in memory the answer is 0, which
// Open replaces by the default.
std::int32_t TDbaseMemoFile::GetBlockLen()
{
    if (DbfVersion() == core::xBaseIII) return kDbaseIIIBlockSize;
    const std::uint8_t* header = MemoHeader();
    return header ? header[kDbaseBlockLenOffset] | header[kDbaseBlockLenOffset + 1] << 8 : 0;
}

// A block without the dBase IV signature is read as terminated text. The subtraction is 64-bit and
// may go below zero: a stated 5 gives 5 - 8 = -3, which ReadMemo treats as empty.
std::optional<std::int64_t> TDbaseMemoFile::GetMemoSize()
{
    if (DbfVersion() == core::xBaseIII) return std::nullopt;
    const std::uint8_t* block = BlockBuffer();
    if (std::memcmp(block, kDbaseIVSignature, sizeof kDbaseIVSignature) != 0) return std::nullopt;
    return std::int64_t{GetLE32(block + kBlockLengthOffset)} - kBlockHeaderSize;
}

// Returned in 64 bits, so an entry above the signed 32-bit range stays positive and WriteMemo can
// clamp it.
std::int64_t TDbaseMemoFile::GetNextFreeBlock()
{
    const std::uint8_t* header = MemoHeader();
    return header ? GetLE32(header + kDbaseNextFreeOffset) : 0;
}

void TDbaseMemoFile::SetNextFreeBlock(std::int32_t block)
{
    if (std::uint8_t* header = MemoHeader()) {
        PutLE32(header + kDbaseNextFreeOffset, static_cast<std::uint32_t>(block));
    }
}

void TDbaseMemoFile::SetBlockLen(std::int32_t length)
{
    if (std::uint8_t* header = MemoHeader()) {
        header[kDbaseBlockLenOffset] = static_cast<std::uint8_t>(length);
        header[kDbaseBlockLenOffset + 1] = static_cast<std::uint8_t>(length >> 8);
    }
}

// High byte first, the reverse of dBase: 0x00 0x40 is 64.
std::int32_t TFoxProMemoFile::GetBlockLen()
{
    const std::uint8_t* header = MemoHeader();
    return header ? header[kFoxBlockLenOffset] << 8 | header[kFoxBlockLenOffset + 1] : 0;
}

std::optional<std::int64_t> TFoxProMemoFile::GetMemoSize()
{
    const std::uint32_t length = GetBE32(BlockBuffer() + kBlockLengthOffset);
    // Compared while still unsigned; with this marker the terminator decides where the memo ends.
    if (length == kFoxUnknownLength) return std::nullopt;
    return static_cast<std::int32_t>(length);  // above 2^31: negative, hence empty
}

std::int64_t TFoxProMemoFile::GetNextFreeBlock()
{
    const std::uint8_t* header = MemoHeader();
    return header ? GetBE32(header + kFoxNextFreeOffset) : 0;
}

void TFoxProMemoFile::SetNextFreeBlock(std::int32_t block)
{
    if (std::uint8_t* header = MemoHeader()) {
        PutBE32(header + kFoxNextFreeOffset, static_cast<std::uint32_t>(block));
    }
}

// Stores the low 16 bits, high byte first: 64 becomes 0x00 0x40.
void TFoxProMemoFile::SetBlockLen(std::int32_t length)
{
    if (std::uint8_t* header = MemoHeader()) {
        header[kFoxBlockLenOffset] = static_cast<std::uint8_t>(length >> 8);
        header[kFoxBlockLenOffset + 1] = static_cast<std::uint8_t>(length);
    }
}

}  // namespace tessomar::dbf
