#include "dbf/paged_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/file_system.h"
#include "dbf/lock_layout.h"
#include "dbf/os_locks.h"

namespace tessomar::dbf {

namespace {

constexpr auto kReadRetryPause = std::chrono::milliseconds(1);
constexpr auto kLockRetryPause = std::chrono::milliseconds(10);
constexpr std::int32_t kReadAheadBytes = 65536;
// How much the read-ahead shrinks after a jump that left a buffer unused, and grows when
// reads run on past it.
constexpr std::int32_t kReadAheadShrink = 4;

bool IsMemoryMode(TPagedFileMode mode) { return mode == pfMemoryCreate || mode == pfMemoryOpen; }

}  // namespace

TPagedFile::TPagedFile() = default;

TPagedFile::~TPagedFile()
{
    if (wholeFileLocked_) {
        UnlockAllPages();
    }
    TPagedFile::CloseFile();
}

void TPagedFile::OpenFile()
{
    if (active_) {
        return;
    }
    requestedMode_ = mode_;
    try {
        if (IsMemoryMode(mode_)) {
            if (callerStream_ != nullptr) {
                stream_ = callerStream_;
            } else {
                if (!ownMemory_) {
                    mode_ = pfMemoryCreate;
                    ownMemory_ = std::make_unique<TMemoryStream>();
                }
                stream_ = ownMemory_.get();
            }
        } else {
            OpenDiskFile();
        }
    } catch (...) {
        mode_ = requestedMode_;
        throw;
    }
    cachedLength_ = StreamLength();
    recountNeeded_ = true;
    needLocks_ = IsSharedAccess();
    active_ = true;
    SizeReadAhead();
}

void TPagedFile::OpenDiskFile()
{
    // A link that leads nowhere is there: opening it says what is wrong, and nothing is
    // created at its target.
    if (!core::EntryExists(fileName_)) {
        if (createIfMissing_) {
            if (mode_ == pfExclusiveOpen) {
                mode_ = pfExclusiveCreate;
            } else if (mode_ == pfReadWriteOpen || mode_ == pfReadOnly) {
                mode_ = pfReadWriteCreate;
            }
        }
        if (!FileCreated()) {
            throw core::EDbfError("Open: file not found: \"" + fileName_ + "\".");
        }
    }
    // An existing file is emptied only once the open gate admits this open: a table that
    // others have open is never cut by a create.
    if (FileCreated() && !core::EntryExists(fileName_)) {
        CreateEmptyFile(fileName_);
    }
    const bool exclusive = mode_ == pfExclusiveCreate || mode_ == pfExclusiveOpen;
    const bool writable = exclusive || mode_ == pfReadWriteCreate || mode_ == pfReadWriteOpen;
    auto file = std::make_unique<TFileStream>(
        fileName_, writable ? TFileStream::faReadWrite : TFileStream::faRead, exclusive);
    if (guardOpens_) {
        PassOpenGate(*file, exclusive);
    }
    if (FileCreated() && !file->SetSize(0)) {
        throw EFOpenError("Cannot open file \"" + fileName_ + "\". " + std::strerror(errno));
    }
    // Offsets are signed 32-bit: a longer file would be addressed wrongly.
    if (file->Size() > kMaxFileLength) {
        throw core::EDbfError("Open: file larger than 2 GiB: \"" + fileName_ + "\".");
    }
    fileStream_ = std::move(file);
    stream_ = fileStream_.get();
}

// Every open of a guarded file holds a lock on the gate byte through its own descriptor:
// shared opens share it, an exclusive open must be alone and also finds no record locked.
void TPagedFile::PassOpenGate(const TFileStream& file, bool exclusive) const
{
    const bool passed =
        exclusive ? LockFile(file.Handle(), lock_layout::kVirtualAllOffset,
                             lock_layout::kOpenGateOffset + 1 - lock_layout::kVirtualAllOffset)
                  : LockFileShared(file.Handle(), lock_layout::kOpenGateOffset, 1);
    if (!passed) {
        throw EFOpenError("Cannot open file \"" + fileName_ + "\". " +
                          (exclusive ? "The table is in use." : "The table is in exclusive use."));
    }
}

void TPagedFile::CloseFile()
{
    if (!active_) {
        return;
    }
    FlushHeader();
    // Closing the descriptor drops every lock taken through it (the locks belong to the
    // open file): the whole-file lock is gone with it.
    fileStream_.reset();
    stream_ = nullptr;
    mode_ = requestedMode_;
    active_ = false;
    SizeReadAhead();
    readAheadFailedEnd_ = 0;
    needLocks_ = false;
    wholeFileLocked_ = false;
    recordsSeen_ = 0;
}

void TPagedFile::DeleteFile()
{
    if (!active_) {
        ::unlink(fileName_.c_str());
    }
}

bool TPagedFile::FileCreated() const
{
    return mode_ == pfMemoryCreate || mode_ == pfExclusiveCreate || mode_ == pfReadWriteCreate;
}

bool TPagedFile::IsSharedAccess() const
{
    return mode_ == pfReadWriteCreate || mode_ == pfReadWriteOpen || mode_ == pfReadOnly;
}

void TPagedFile::CheckExclusiveAccess() const
{
    if (IsSharedAccess()) {
        throw core::EDbfError("Exclusive access is required for this operation.");
    }
}

void TPagedFile::DisableForceCreate()
{
    if (mode_ == pfExclusiveCreate) {
        mode_ = pfExclusiveOpen;
    } else if (mode_ == pfReadWriteCreate) {
        mode_ = pfReadWriteOpen;
    }
}

std::int64_t TPagedFile::CalcPageOffset(std::int32_t page) const
{
    const std::int64_t n = page;
    if (!pageOffsetByHeader_) {
        return pageSize_ * n;
    }
    if (page == 0) {
        return 0;
    }
    return std::int64_t{headerOffset_} + headerSize_ + pageSize_ * (n - 1);
}

std::int32_t TPagedFile::ReadRecord(std::int32_t page, void* buffer)
{
    const std::int64_t offset = CalcPageOffset(page);
    if (const std::uint8_t* held = HeldPage(offset)) {
        std::memcpy(buffer, held, static_cast<std::size_t>(recordSize_));
        return recordSize_;
    }
    return ReadBlock(buffer, recordSize_, offset);
}

const std::uint8_t* TPagedFile::ViewRecord(std::int32_t page, std::uint8_t* buffer)
{
    const std::int64_t offset = CalcPageOffset(page);
    if (const std::uint8_t* held = HeldPage(offset)) {
        return held;
    }
    return ReadBlock(buffer, recordSize_, offset) == recordSize_ ? buffer : nullptr;
}

const std::uint8_t* TPagedFile::HeldPage(std::int64_t offset)
{
    if (const std::uint8_t* written = lastWrite_.Find(offset, recordSize_)) {
        return written;
    }
    return ReadAhead(offset);
}

// Serves the record at offset from the read-ahead buffer, refilling it from that offset
// when it does not hold the whole record and the reads move forward. Answers null when the
// record is not there in full (reading backwards, past the known length, or cut short),
// leaving the caller to read it directly.
const std::uint8_t* TPagedFile::ReadAhead(std::int64_t offset)
{
    if (readAhead_.Capacity() < recordSize_ || recordSize_ <= 0) {
        return nullptr;
    }
    if (const std::uint8_t* held = readAhead_.Find(offset, recordSize_)) {
        lastReadOffset_ = offset;
        ++servedAhead_;
        return held;
    }
    // Pages where a read ahead failed are read one by one: the error belongs to the page
    // it is in, and the pages before it are read.
    if (offset < readAheadFailedEnd_) {
        return nullptr;
    }
    // Only a walk forward gains from a buffer: reading backwards (or jumping back) would
    // read 64 KB for every page.
    const bool forward = offset >= lastReadOffset_;
    lastReadOffset_ = offset;
    if (!forward) {
        return nullptr;
    }
    AdaptReadAhead(offset);
    const std::int64_t want = std::min<std::int64_t>(aheadBytes_, cachedLength_ - offset);
    if (want < recordSize_) {
        return nullptr;
    }
    try {
        const std::int32_t read =
            ReadBlock(readAhead_.Data(), static_cast<std::int32_t>(want), offset);
        readAhead_.Hold(offset, read);
        readAheadEnd_ = offset + read;
    } catch (const core::EDbfReadError&) {
        readAhead_.Drop();
        readAheadFailedEnd_ = offset + want;
        return nullptr;
    }
    return readAhead_.Find(offset, recordSize_);
}

// A walk in file order runs on past each buffer and keeps reading it whole; a walk that
// jumps (in key order, say) and leaves a buffer unused reads less and less ahead, down to
// the record alone, and more again once its reads run on.
void TPagedFile::AdaptReadAhead(std::int64_t offset)
{
    if (offset == readAheadEnd_) {
        aheadBytes_ = std::min(aheadBytes_ * kReadAheadShrink, readAhead_.Capacity());
    } else if (servedAhead_ == 0) {
        aheadBytes_ = std::max(aheadBytes_ / kReadAheadShrink, recordSize_);
    }
    servedAhead_ = 0;
}

void TPagedFile::SetBufferAhead(bool on)
{
    if (on != bufferAhead_) {
        bufferAhead_ = on;
        SizeReadAhead();
    }
}

// The capacity is 64 KB rounded down to whole pages; no memory while off or closed.
void TPagedFile::SizeReadAhead()
{
    std::int32_t capacity = 0;
    if (bufferAhead_ && active_) {
        capacity = pageSize_ > 0 ? kReadAheadBytes - kReadAheadBytes % pageSize_ : kReadAheadBytes;
    }
    readAhead_.Resize(capacity);
    lastWrite_.Drop();
    aheadBytes_ = capacity;
    servedAhead_ = 1;  // the first refill reads the whole buffer
    readAheadEnd_ = -1;
}

void TPagedFile::WriteRecord(std::int32_t page, const void* buffer)
{
    WriteBlock(buffer, recordSize_, CalcPageOffset(page));
}

std::int32_t TPagedFile::ReadBlock(void* buffer, std::int32_t length, std::int64_t offset)
{
    if (stream_ == nullptr || length <= 0 || offset < 0 || offset + length > kMaxFileLength) {
        return 0;
    }
    for (;;) {
        stream_->Seek(offset);
        const std::int64_t n = stream_->Read(buffer, length);
        // Systems with mandatory locks refuse reads of a region another process holds;
        // wait until it is released.
        if (n < 0 && (errno == EACCES || errno == EAGAIN)) {
            std::this_thread::sleep_for(kReadRetryPause);
            continue;
        }
        if (n < 0) {
            RaiseReadError(errno);
        }
        return static_cast<std::int32_t>(n);
    }
}

void TPagedFile::RaiseReadError(int error) const
{
    throw core::EDbfReadError("Error while reading \"" + fileName_ + "\": " + std::strerror(error));
}

void TPagedFile::WriteBlock(const void* buffer, std::int32_t length, std::int64_t offset)
{
    if (stream_ == nullptr || length <= 0 || offset < 0 || offset + length > kMaxFileLength) {
        FailWrite(EFBIG);
        return;
    }
    readAhead_.Drop();
    lastWrite_.Drop();
    RaiseCachedLength(offset);
    stream_->Seek(offset);
    const std::int64_t written = stream_->Write(buffer, length);
    NoteWrite(written, length);
    if (written == length) KeepLastWrite(buffer, length, offset);
}

void TPagedFile::KeepLastWrite(const void* buffer, std::int32_t length, std::int64_t offset)
{
    if (!keepLastWrite_ || needLocks_ || recordSize_ <= 0 || length > recordSize_ + 1) return;
    if (lastWrite_.Capacity() < length) lastWrite_.Resize(recordSize_ + 1);
    std::memcpy(lastWrite_.Data(), buffer, static_cast<std::size_t>(length));
    lastWrite_.Hold(offset, length);
}

int TPagedFile::ReadChar()
{
    std::uint8_t byte = 0;
    if (stream_ == nullptr || stream_->Read(&byte, 1) != 1) {
        return -1;
    }
    return byte;
}

void TPagedFile::WriteChar(std::uint8_t byte)
{
    if (stream_ == nullptr || stream_->Position() >= kMaxFileLength) {
        FailWrite(EFBIG);
        return;
    }
    readAhead_.Drop();
    lastWrite_.Drop();
    NoteWrite(stream_->Write(&byte, 1), 1);
}

void TPagedFile::NoteWrite(std::int64_t written, std::int64_t wanted)
{
    // A short write (full disk) is as much a failure as none at all.
    if (written != wanted) FailWrite(errno);
    RaiseCachedLength(stream_->Position());
}

void TPagedFile::FailWrite(int error)
{
    if (!writeError_) writeErrno_ = error;
    writeError_ = true;
}

void TPagedFile::CheckWritten() const
{
    if (writeError_) throw core::EDbfWriteError(WriteErrorMessage());
}

std::string TPagedFile::WriteErrorMessage() const
{
    std::string message = "Error while writing occurred. (Disk full?) \"" + fileName_ + "\"";
    if (writeErrno_ != 0) message += std::string(": ") + std::strerror(writeErrno_);
    return message;
}

void TPagedFile::RaiseCachedLength(std::int64_t length)
{
    if (length > cachedLength_) {
        cachedLength_ = length;
        recountNeeded_ = true;
    }
}

std::int64_t TPagedFile::StreamLength() const
{
    return stream_ == nullptr ? 0 : std::min(stream_->Size(), kMaxFileLength);
}

void TPagedFile::ReadHeader()
{
    // A header read again looks for changes by others: the pages may have changed too.
    readAhead_.Drop();
    lastWrite_.Drop();
    FlushHeader();
    if (headerSize_ == 0) {
        return;
    }
    std::int64_t count = 0;
    const std::int64_t available = StreamLength() - headerOffset_;
    if (stream_ != nullptr && available > 0) {
        stream_->Seek(headerOffset_);
        count = stream_->Read(header_.data(), std::min<std::int64_t>(available, headerSize_));
        if (count < 0) {
            RaiseReadError(errno);
        }
    }
    // A file shorter than its header reads as a header padded with zeros.
    std::fill(header_.begin() + count, header_.end(), 0);
}

void TPagedFile::WriteHeader()
{
    headerModified_ = true;
    if (needLocks_) {
        FlushHeader();
    }
}

void TPagedFile::StoreHeader()
{
    ResetError();
    WriteHeader();
    FlushHeader();
    if (mode_ != pfReadOnly) CheckWritten();
}

void TPagedFile::FlushHeader()
{
    if (!headerModified_ || stream_ == nullptr) {
        return;
    }
    if (headerSize_ > 0) {
        WriteBlock(header_.data(), headerSize_, headerOffset_);
    }
    headerModified_ = false;
}

std::int32_t TPagedFile::RecordCount()
{
    if (needLocks_) {
        const std::int64_t length = StreamLength();
        if (length != cachedLength_) {
            cachedLength_ = length;
            recountNeeded_ = true;
            readAhead_.Drop();
        }
    }
    if (recountNeeded_) {
        std::int64_t count = 0;
        if (pageSize_ > 0 && active_) {
            const std::int64_t data =
                pageOffsetByHeader_ ? cachedLength_ - headerSize_ - headerOffset_ : cachedLength_;
            count = std::max<std::int64_t>(0, data / pageSize_);
        }
        pageCount_ = static_cast<std::int32_t>(count);
        recountNeeded_ = false;
    }
    return pageCount_;
}

void TPagedFile::SetRecordCount(std::int32_t count)
{
    if (count == RecordCount()) {
        return;
    }
    const std::int64_t length =
        std::int64_t{pageSize_} * count + (pageOffsetByHeader_ ? headerSize_ + headerOffset_ : 0);
    if (count < 0) {
        FailWrite(EFBIG);
        return;
    }
    SetFileLength(length);
}

void TPagedFile::SetFileLength(std::int64_t length)
{
    if (stream_ == nullptr || length < 0 || length > kMaxFileLength) {
        FailWrite(EFBIG);
        return;
    }
    readAhead_.Drop();
    lastWrite_.Drop();
    cachedLength_ = length;
    recountNeeded_ = true;
    if (!stream_->SetSize(length)) {
        FailWrite(errno);
        cachedLength_ = StreamLength();
    }
}

bool TPagedFile::IsRecordPresent(std::int32_t page)
{
    if (!IsSharedAccess() || page > recordsSeen_) {
        recordsSeen_ = RecordCount();
    }
    return page >= 0 && page <= recordsSeen_;
}

void TPagedFile::TryExclusive()
{
    if (exclusiveReturnMode_ != pfNone || !IsSharedAccess()) {
        return;
    }
    exclusiveReturnMode_ = mode_ == pfReadOnly ? pfReadOnly : pfReadWriteOpen;
    // The locks are those of the open file: reopening drops this object's own locks
    // only, never those that other objects of the same file hold.
    CloseFile();
    mode_ = pfExclusiveOpen;
    try {
        OpenFile();
    } catch (const EFOpenError&) {
        EndExclusive();
    }
}

void TPagedFile::EndExclusive()
{
    if (exclusiveReturnMode_ == pfNone) {
        return;
    }
    CloseFile();
    mode_ = exclusiveReturnMode_;
    exclusiveReturnMode_ = pfNone;
    OpenFile();
}

void TPagedFile::PageLockRange(std::int32_t page, std::int64_t& offset, std::int64_t& length) const
{
    if (virtualLocks_) {
        offset = lock_layout::kVirtualPageBase - page;
        length = 1;
    } else {
        offset = CalcPageOffset(page);
        length = recordSize_;
    }
}

void TPagedFile::WholeFileLockRange(std::int64_t& offset, std::int64_t& length) const
{
    if (virtualLocks_) {
        offset = lock_layout::kVirtualAllOffset;
        length = lock_layout::kVirtualAllLength;
    } else {
        offset = 0;
        length = lock_layout::kRealAllLength;
    }
}

bool TPagedFile::LockPage(std::int32_t page, bool wait)
{
    if (!needLocks_ || wholeFileLocked_) {
        return true;
    }
    std::int64_t offset = 0;
    std::int64_t length = 0;
    PageLockRange(page, offset, length);
    return LockSection(offset, length, wait);
}

void TPagedFile::UnlockPage(std::int32_t page)
{
    if (!needLocks_ || wholeFileLocked_) {
        return;
    }
    std::int64_t offset = 0;
    std::int64_t length = 0;
    PageLockRange(page, offset, length);
    UnlockSection(offset, length);
}

bool TPagedFile::LockAllPages(bool wait)
{
    if (wholeFileLocked_) {
        return true;
    }
    std::int64_t offset = 0;
    std::int64_t length = 0;
    WholeFileLockRange(offset, length);
    wholeFileLocked_ = LockSection(offset, length, wait);
    return wholeFileLocked_;
}

void TPagedFile::UnlockAllPages()
{
    if (!wholeFileLocked_) {
        return;
    }
    // POSIX ranges merge: this also releases page locks taken before the whole file.
    std::int64_t offset = 0;
    std::int64_t length = 0;
    WholeFileLockRange(offset, length);
    if (UnlockSection(offset, length)) {
        wholeFileLocked_ = false;
    }
}

bool TPagedFile::LockSection(std::int64_t offset, std::int64_t length, bool wait)
{
    // A lock is taken to read and change what others may have written meanwhile.
    readAhead_.Drop();
    if (!needLocks_ || fileStream_ == nullptr) {
        return true;
    }
    // The locks belong to the open file: a range this object already holds is granted
    // again; another open of the same file, in this process or another, is refused it.
    for (;;) {
        if (LockFile(fileStream_->Handle(), offset, length)) {
            return true;
        }
        if (!wait || errno != kLockViolation) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

bool TPagedFile::UnlockSection(std::int64_t offset, std::int64_t length)
{
    readAhead_.Drop();
    if (!needLocks_ || fileStream_ == nullptr) {
        return true;
    }
    return UnlockFile(fileStream_->Handle(), offset, length);
}

void TPagedFile::SetHeaderOffset(std::int32_t offset)
{
    offset = std::max(offset, 0);
    if (offset != headerOffset_) {
        FlushHeader();
        headerOffset_ = offset;
        recountNeeded_ = true;
        readAhead_.Drop();
    }
}

void TPagedFile::SetHeaderSize(std::int32_t size)
{
    size = std::max(size, 0);
    if (size == headerSize_) {
        return;
    }
    FlushHeader();
    headerSize_ = size;
    header_.assign(static_cast<std::size_t>(size), 0);
    recountNeeded_ = true;
    ReadHeader();
}

void TPagedFile::SetRecordSize(std::int32_t size)
{
    recordSize_ = std::max(size, 0);
    SetPageSize(recordSize_);
}

void TPagedFile::SetPageSize(std::int32_t size)
{
    pageSize_ = std::max(size, 0);
    recountNeeded_ = true;
    SizeReadAhead();
}

void TPagedFile::SetPageOffsetByHeader(bool on)
{
    pageOffsetByHeader_ = on;
    recountNeeded_ = true;
    readAhead_.Drop();
}

void TPagedFile::SetFileName(const std::string& name)
{
    if (!active_) {
        fileName_ = name;
    }
}

void TPagedFile::SetStream(TStream* stream)
{
    if (!active_) {
        callerStream_ = stream;
    }
}

void TPagedFile::SetMode(TPagedFileMode mode)
{
    if (!active_) {
        mode_ = mode;
    }
}

}  // namespace tessomar::dbf
