#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "dbf/read_ahead_buffer.h"
#include "dbf/stream.h"

namespace tessomar::dbf {

enum TPagedFileMode {
    pfNone,
    pfMemoryCreate,
    pfMemoryOpen,
    pfExclusiveCreate,
    pfExclusiveOpen,
    pfReadWriteCreate,
    pfReadWriteOpen,
    pfReadOnly,
};

// Files are addressed with signed 32-bit offsets: nothing is read or written at or
// beyond this length.
inline constexpr std::int64_t kMaxFileLength = 2147483647;

// A file seen as a header followed by fixed-size pages: the data file (pages are
// records), the memo files and the index files. Owns the file stream it opens; a
// memory stream given through SetStream stays the caller's and must outlive the
// open file. Writes raise nothing: they set the write-error flag that callers test.
class TPagedFile {
public:
    TPagedFile();
    virtual ~TPagedFile();
    TPagedFile(const TPagedFile&) = delete;
    TPagedFile& operator=(const TPagedFile&) = delete;

    virtual void OpenFile();
    virtual void CloseFile();
    // Removes the file from disk; nothing while it is open.
    void DeleteFile();

    bool FileCreated() const;
    bool IsSharedAccess() const;
    // Raises EDbfError in a shared mode.
    void CheckExclusiveAccess() const;
    void DisableForceCreate();

    // File offset of a page; can exceed kMaxFileLength for page numbers the file
    // cannot hold, which the reads and writes then refuse.
    std::int64_t CalcPageOffset(std::int32_t page) const;

    // Reads answer the bytes read: fewer than asked only where the file ends. A read the
    // system fails raises EDbfReadError naming the file and the system's reason.
    virtual std::int32_t ReadRecord(std::int32_t page, void* buffer);
    // The page's bytes where this object already holds them (read ahead, or written last),
    // valid until its next read or write of the file; else read into buffer (of the record
    // size). Null when the file ends before the page does.
    const std::uint8_t* ViewRecord(std::int32_t page, std::uint8_t* buffer);
    virtual void WriteRecord(std::int32_t page, const void* buffer);
    std::int32_t ReadBlock(void* buffer, std::int32_t length, std::int64_t offset);
    void WriteBlock(const void* buffer, std::int32_t length, std::int64_t offset);
    // One byte at the stream's current position; ReadChar answers -1 at the end.
    int ReadChar();
    void WriteChar(std::uint8_t byte);

    void ReadHeader();
    // Marks the header changed; it reaches the file at once in the shared modes, else when
    // it is flushed or the file closes.
    virtual void WriteHeader();
    void FlushHeader();
    // Writes the header to the file now and raises EDbfWriteError when that fails. A file
    // opened read-only only records the failure: its header is never written.
    void StoreHeader();

    std::int32_t RecordCount();
    void SetRecordCount(std::int32_t count);
    // Cuts or extends the file to that length (a failure sets the write-error flag).
    void SetFileLength(std::int64_t length);
    bool IsRecordPresent(std::int32_t page);

    virtual void TryExclusive();
    virtual void EndExclusive();

    bool LockPage(std::int32_t page, bool wait);
    void UnlockPage(std::int32_t page);
    bool LockAllPages(bool wait);
    void UnlockAllPages();
    virtual bool LockSection(std::int64_t offset, std::int64_t length, bool wait);
    virtual bool UnlockSection(std::int64_t offset, std::int64_t length);

    std::int32_t HeaderOffset() const { return headerOffset_; }
    virtual void SetHeaderOffset(std::int32_t offset);
    std::int32_t HeaderSize() const { return headerSize_; }
    virtual void SetHeaderSize(std::int32_t size);
    std::int32_t RecordSize() const { return recordSize_; }
    virtual void SetRecordSize(std::int32_t size);
    std::int32_t PageSize() const { return pageSize_; }
    void SetPageSize(std::int32_t size);
    // Reading ahead: ReadRecord serves pages from one read of up to 64 KB; less, down to
    // one page, while the pages read ahead go unused (reads that jump). Off by default.
    // The buffer holds only bytes read from the file and is dropped by every write, lock
    // or unlock, header re-read and change of the file length seen by RecordCount, so
    // none of those is followed by a stale page. A record rewritten in place by another
    // process is seen once the buffer is dropped or refilled.
    bool BufferAhead() const { return bufferAhead_; }
    void SetBufferAhead(bool on);
    bool PageOffsetByHeader() const { return pageOffsetByHeader_; }
    virtual void SetPageOffsetByHeader(bool on);

    // The header bytes in memory (HeaderSize of them).
    std::uint8_t* Header() { return header_.data(); }
    const std::uint8_t* Header() const { return header_.data(); }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name);
    // The caller's stream for the memory modes; ignored while open.
    void SetStream(TStream* stream);
    TStream* Stream() const { return stream_; }

    TPagedFileMode Mode() const { return mode_; }
    void SetMode(TPagedFileMode mode);
    bool CreateIfMissing() const { return createIfMissing_; }
    void SetCreateIfMissing(bool on) { createIfMissing_ = on; }
    // Guarded files (the data files) admit either any number of shared opens or one
    // exclusive open, across processes and within one: an open the gate refuses raises
    // EFOpenError. Off by default.
    void SetGuardOpens(bool on) { guardOpens_ = on; }
    // Where no other process writes the file, the page written last serves a read of it
    // right after (a record read again once written). Off by default.
    void SetKeepLastWrite(bool on) { keepLastWrite_ = on; }
    bool VirtualLocks() const { return virtualLocks_; }
    void SetVirtualLocks(bool on) { virtualLocks_ = on; }

    bool Active() const { return active_; }
    // The stream's current length, at most kMaxFileLength; 0 while closed.
    std::int64_t StreamLength() const;
    // The same without asking the system where no other process changes the file: the
    // length this object's own reads and writes leave it at.
    std::int64_t KnownLength() const { return needLocks_ ? StreamLength() : cachedLength_; }
    bool NeedLocks() const { return needLocks_; }
    bool WholeFileLocked() const { return wholeFileLocked_; }
    bool HeaderModified() const { return headerModified_; }
    void SetHeaderModified() { headerModified_ = true; }
    bool WriteError() const { return writeError_; }
    void ResetError()
    {
        writeError_ = false;
        writeErrno_ = 0;
    }
    // Raises EDbfWriteError, naming the file and the system's reason, when a write since
    // the last ResetError failed. A write path resets before it writes and checks after,
    // so an older failure is never blamed on it.
    void CheckWritten() const;
    // The message CheckWritten raises.
    std::string WriteErrorMessage() const;

private:
    void CloseStream();
    void OpenDiskFile();
    void PassOpenGate(const TFileStream& file, bool exclusive) const;
    // Sets the write-error flag, keeping the system's reason of the first failure.
    void FailWrite(int error);
    [[noreturn]] void RaiseReadError(int error) const;
    // Records the outcome of one write and raises the cached length to the position.
    void NoteWrite(std::int64_t written, std::int64_t wanted);
    void RaiseCachedLength(std::int64_t length);
    void PageLockRange(std::int32_t page, std::int64_t& offset, std::int64_t& length) const;
    void WholeFileLockRange(std::int64_t& offset, std::int64_t& length) const;
    void SizeReadAhead();
    void AdaptReadAhead(std::int64_t offset);
    const std::uint8_t* ReadAhead(std::int64_t offset);
    // The page at offset where this object holds it (last written or read ahead), else null.
    const std::uint8_t* HeldPage(std::int64_t offset);
    void KeepLastWrite(const void* buffer, std::int32_t length, std::int64_t offset);

    TStream* stream_ = nullptr;        // the stream in use while active
    TStream* callerStream_ = nullptr;  // the program's memory stream, not owned
    std::unique_ptr<TFileStream> fileStream_;
    std::unique_ptr<TMemoryStream> ownMemory_;  // created when the program gave none
    std::string fileName_;

    std::int32_t headerOffset_ = 0;
    std::int32_t headerSize_ = 0;
    std::vector<std::uint8_t> header_;
    std::int32_t recordSize_ = 0;
    std::int32_t pageSize_ = 0;
    std::int32_t pageCount_ = 0;
    std::int64_t cachedLength_ = 0;
    std::int32_t recordsSeen_ = 0;
    bool recountNeeded_ = true;
    bool bufferAhead_ = false;
    bool keepLastWrite_ = false;
    TReadAheadBuffer readAhead_;
    // With keepLastWrite_: the bytes of this object's last write of a page (with the
    // end-of-file mark after it). Any other write or change of length drops them.
    TReadAheadBuffer lastWrite_;
    std::int64_t lastReadOffset_ = 0;      // offset of the page read last through the buffer
    std::int32_t aheadBytes_ = 0;          // how much the next refill reads
    std::int32_t servedAhead_ = 0;         // records served since the last refill
    std::int64_t readAheadEnd_ = -1;       // where the last refill ended
    std::int64_t readAheadFailedEnd_ = 0;  // pages before this are read without the buffer

    bool active_ = false;
    bool headerModified_ = false;
    bool pageOffsetByHeader_ = true;
    bool createIfMissing_ = false;
    bool needLocks_ = false;
    bool virtualLocks_ = true;
    bool guardOpens_ = false;
    bool wholeFileLocked_ = false;
    bool writeError_ = false;
    int writeErrno_ = 0;  // the system's reason for the first failed write, 0 if none

    TPagedFileMode mode_ = pfReadOnly;
    TPagedFileMode requestedMode_ = pfReadOnly;
    TPagedFileMode exclusiveReturnMode_ = pfNone;
};

// Releases a page lock when the scope ends, also when a step fails. The page must have been
// locked (or the file need no locks).
class TPageLock {
public:
    TPageLock(TPagedFile& file, std::int32_t page) : file_(file), page_(page) {}
    ~TPageLock() { file_.UnlockPage(page_); }
    TPageLock(const TPageLock&) = delete;
    TPageLock& operator=(const TPageLock&) = delete;

private:
    TPagedFile& file_;
    std::int32_t page_;
};

}  // namespace tessomar::dbf
