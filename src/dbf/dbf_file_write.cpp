// TDbfFile: appending, editing and deleting records under the page locks that processes
// sharing the table use, keeping every open index file current.

#include <cstring>
#include <ctime>

#include "core/errors.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/index_file.h"
#include "dbf/os_locks.h"

namespace tessomar::dbf {

using namespace byte_order;
namespace fmt = dbf_format;

namespace {

constexpr const char* kRecordLocked = "Record locked.";
constexpr const char* kIndexWriteFailed =
    "Error while writing occurred; indexes probably corrupted. (Disk full?)";

}  // namespace

std::int32_t TDbfFile::Insert(std::uint8_t* buffer)
{
    const std::int32_t recNo = ClaimNewRecord();
    const TPageLock recordLock(*this, recNo);
    // The record, the record count and the end-of-file byte are written under the header
    // lock: concurrent appenders then neither lose a count nor put the end-of-file byte over
    // a record another has just written.
    LockPage(0, true);
    const TPageLock headerLock(*this, 0);
    // Others may have appended or handed out autoincrement values since it was read.
    if (IsSharedAccess()) ReadHeader();
    const std::vector<std::uint8_t> savedHeader(Header(), Header() + HeaderSize());
    try {
        InsertLocked(recNo, buffer);
    } catch (...) {
        // The header goes back to what it was: count and autoincrement values unchanged.
        // Shared, it may have reached the file already; that write is undone as far as the
        // file lets it, the failure reported being the one that made the record go.
        std::copy(savedHeader.begin(), savedHeader.end(), Header());
        if (IsSharedAccess()) {
            ResetError();
            TPagedFile::WriteHeader();
            ResetError();
        }
        throw;
    }
    return recNo;
}

// The first number above the record count whose page lock is free. A number whose record
// was written (and its lock released) after the count was taken is not free; one whose
// place the file holds without a record is (an appender that found it locked for a moment
// went on to the next number, and whoever appended behind it made room for it).
std::int32_t TDbfFile::ClaimNewRecord()
{
    std::int32_t candidate = RecordCount() + 1;
    for (;;) {
        if (LockPage(candidate, false)) {
            const std::int32_t count = RecordCount();
            if (candidate > count || !HoldsRecord(candidate)) return candidate;
            UnlockPage(candidate);
            candidate = count + 1;
        } else {
            ++candidate;
        }
    }
}

bool TDbfFile::HoldsRecord(std::int32_t recNo)
{
    std::uint8_t flag = 0;
    ReadBlock(&flag, 1, CalcPageOffset(recNo));
    return flag == fmt::kRecordActive || flag == fmt::kRecordDeleted;
}

void TDbfFile::InsertLocked(std::int32_t recNo, std::uint8_t* buffer)
{
    ApplyAutoIncToBuffer(buffer);

    for (std::size_t i = 0; i < indexFiles_.size(); ++i) {
        TIndexFile& index = *indexFiles_[i];
        index.ResetError();
        const bool accepted = index.Insert(recNo, buffer);
        if (!accepted || index.WriteError()) {
            RemoveKeys(recNo, buffer, i);
            index.ResetError();
            if (!accepted) index.InsertError();
            throw core::EDbfWriteError(kIndexWriteFailed);
        }
    }
    WriteLockInfo(buffer);

    // The record first, then the count that makes it one of the table's.
    ResetError();
    WriteNewRecord(recNo, buffer);
    if (!WriteError()) {
        // The count is that of the records the file holds: every one of them was written
        // under this lock, and places claimed by appenders still waiting for it are theirs.
        PutLE32(Header() + fmt::kRecordCountOffset, static_cast<std::uint32_t>(RecordCount()));
        StampUpdateDate();
        TPagedFile::WriteHeader();  // the end-of-file byte went with the record
    }
    if (WriteError()) {
        const std::string message = WriteErrorMessage();
        RemoveNewRecord(recNo);
        RemoveKeys(recNo, buffer, indexFiles_.size());
        throw core::EDbfWriteError(message);
    }
}

// A record that becomes the last one is written together with the end-of-file byte: one
// write, which a full disk fails as a whole or leaves a tail that RemoveNewRecord cuts.
void TDbfFile::WriteNewRecord(std::int32_t recNo, const std::uint8_t* buffer)
{
    const std::int64_t offset = CalcPageOffset(recNo);
    if (offset + RecordSize() < KnownLength()) {
        WriteRecord(recNo, buffer);
        return;
    }
    appendBuffer_.assign(buffer, buffer + RecordSize());
    appendBuffer_.push_back(fmt::kEndOfFile);
    WriteBlock(appendBuffer_.data(), RecordSize() + 1, offset);
}

// Takes back a record whose write failed: cut off when nothing follows it, else marked
// deleted (another process appended behind it).
void TDbfFile::RemoveNewRecord(std::int32_t recNo)
{
    const std::int64_t offset = CalcPageOffset(recNo);
    ResetError();
    if (StreamLength() <= offset + RecordSize() + 1) {
        SetFileLength(offset);
        const std::uint8_t eof = fmt::kEndOfFile;
        WriteBlock(&eof, 1, offset);
    } else {
        const std::uint8_t deleted = fmt::kRecordDeleted;
        WriteBlock(&deleted, 1, offset);
    }
    // What is reported is the failure that made the record go; this clean-up is all that
    // can be done about it.
    ResetError();
}

void TDbfFile::RemoveKeys(std::int32_t recNo, const std::uint8_t* buffer, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) indexFiles_[i]->Delete(recNo, buffer);
}

void TDbfFile::ApplyAutoIncToBuffer(std::uint8_t* buffer)
{
    if (!autoIncPresent_) return;
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        TDbfFieldDef& def = fieldDefs_[i];
        std::uint8_t* descriptor = Header() + DescriptorOffset(i);
        if (version_ == core::xBaseVII && def.NativeFieldType() == '+') {
            // A new table states 0: its first value is 1.
            const std::uint32_t next =
                std::max<std::uint32_t>(GetLE32(descriptor + fmt::kDbase7AutoIncNextOffset), 1);
            const auto value = static_cast<std::int32_t>(next);
            codec_.SetFieldData(def, core::ftInteger, &value, sizeof value, buffer, true);
            def.SetAutoIncNext(next + 1);
            PutLE32(descriptor + fmt::kDbase7AutoIncNextOffset, next + 1);
        } else if (version_ == core::xVisualFoxPro && def.NativeFieldType() == 'I' &&
                   (descriptor[fmt::kVfpFlagsOffset] & fmt::kVfpAutoInc) != 0 &&
                   descriptor[fmt::kVfpAutoIncStepOffset] != 0) {
            // The next value and the step are the descriptor's, so every process hands out
            // the values the file says are next. Only integers count up: other fields share
            // one of the flag bits (binary text), and a counter would overwrite their values.
            const std::uint32_t next = GetLE32(descriptor + fmt::kVfpAutoIncNextOffset);
            const std::uint32_t step = descriptor[fmt::kVfpAutoIncStepOffset];
            const auto value = static_cast<std::int32_t>(next);
            codec_.SetFieldData(def, core::ftInteger, &value, sizeof value, buffer, true);
            def.SetAutoIncNext(next + step);
            PutLE32(descriptor + fmt::kVfpAutoIncNextOffset, next + step);
        }
    }
}

std::int32_t TDbfFile::DescriptorOffset(int field) const
{
    return version_ == core::xBaseVII
               ? fmt::kDbase7FixedHeaderSize + field * fmt::kDbase7DescriptorSize
               : fmt::kFixedHeaderSize + field * fmt::kDescriptorSize;
}

void TDbfFile::WriteLockInfo(std::uint8_t* buffer) const
{
    if (lockField_ == nullptr || lockField_->StoredSize() < fmt::kLockStampSize) return;
    std::uint8_t* field = buffer + lockField_->Offset();
    PutLE16(field, static_cast<std::uint16_t>(GetLE16(field) + 1));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    field[2] = static_cast<std::uint8_t>(local.tm_hour);
    field[3] = static_cast<std::uint8_t>(local.tm_min);
    field[4] = static_cast<std::uint8_t>(local.tm_sec);
    field[5] = static_cast<std::uint8_t>(local.tm_year & 0xFF);  // years since 1900
    field[6] = static_cast<std::uint8_t>(local.tm_mon + 1);
    field[7] = static_cast<std::uint8_t>(local.tm_mday);
    std::uint8_t* user = field + fmt::kLockStampSize;
    const std::int32_t room = lockField_->StoredSize() - fmt::kLockStampSize;
    std::memset(user, fmt::kBlank, static_cast<std::size_t>(room));
    std::memcpy(user, LockUserName().data(), static_cast<std::size_t>(lockUserLength_));
}

void TDbfFile::LockRecord(std::int32_t recNo, std::uint8_t* buffer)
{
    if (!LockPage(recNo, false)) throw core::EDbfError(kRecordLocked);
    try {
        // The edit starts from what is on disk now, whatever was read before.
        if (ReadRecord(recNo, buffer) < RecordSize()) {
            throw core::EDbfError("Record " + std::to_string(recNo) + " is not in the table.");
        }
        prevBuffer_.assign(buffer, buffer + RecordSize());
        if (lockField_ != nullptr) {
            // Others see at once who holds the record.
            WriteLockInfo(buffer);
            ResetError();
            WriteRecord(recNo, buffer);
            CheckWritten();
        }
    } catch (...) {
        UnlockPage(recNo);
        throw;
    }
}

void TDbfFile::UnlockRecord(std::int32_t recNo, const std::uint8_t* buffer)
{
    const std::uint8_t* prev = prevBuffer_.data();
    for (std::size_t i = 0; i < indexFiles_.size(); ++i) {
        if (!indexFiles_[i]->Update(recNo, prev, buffer)) {
            RestoreKeys(recNo, buffer, i);
            indexFiles_[i]->InsertError();
        }
    }
    ResetError();
    WriteRecord(recNo, buffer);
    if (WriteError()) {
        const std::string message = WriteErrorMessage();
        RestoreKeys(recNo, buffer, indexFiles_.size());
        // The record stays as it was on disk as far as the file lets it.
        ResetError();
        WriteRecord(recNo, prev);
        ResetError();
        throw core::EDbfWriteError(message);
    }
    UnlockPage(recNo);
}

void TDbfFile::RestoreKeys(std::int32_t recNo, const std::uint8_t* buffer, std::size_t count)
{
    for (std::size_t i = count; i-- > 0;) {
        indexFiles_[i]->Update(recNo, buffer, prevBuffer_.data());
    }
}

void TDbfFile::RecordDeleted(std::int32_t recNo, const std::uint8_t* buffer)
{
    for (const auto& index : indexFiles_) index->RecordDeleted(recNo, buffer);
}

void TDbfFile::RecordRecalled(std::int32_t recNo, const std::uint8_t* buffer)
{
    for (std::size_t i = 0; i < indexFiles_.size(); ++i) {
        if (!indexFiles_[i]->RecordRecalled(recNo, buffer)) {
            for (std::size_t j = 0; j < i; ++j) indexFiles_[j]->RecordDeleted(recNo, buffer);
            indexFiles_[i]->InsertError();
        }
    }
}

}  // namespace tessomar::dbf
