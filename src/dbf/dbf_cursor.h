#pragma once

#include <cstdint>

#include "dbf/paged_file.h"

namespace tessomar::dbf {

// A position in the records of a paged file, walked in some order. The file is the
// caller's and must outlive the cursor.
class TVirtualCursor {
public:
    explicit TVirtualCursor(TPagedFile* file) : file_(file) {}
    virtual ~TVirtualCursor() = default;
    TVirtualCursor(const TVirtualCursor&) = delete;
    TVirtualCursor& operator=(const TVirtualCursor&) = delete;

    TPagedFile* PagedFile() const { return file_; }
    // The file's record length, 0 without a file.
    std::int32_t RecordSize() const { return file_ == nullptr ? 0 : file_->RecordSize(); }

    virtual std::int32_t GetPhysicalRecNo() = 0;
    virtual std::int32_t GetSequentialRecNo() = 0;
    virtual std::int32_t GetSequentialRecordCount() = 0;
    virtual void SetPhysicalRecNo(std::int32_t recNo) = 0;
    virtual void SetSequentialRecNo(std::int32_t recNo) = 0;
    // Move one record on or back; false when that leaves the records.
    virtual bool Next() = 0;
    virtual bool Prev() = 0;
    // Before the first and after the last record.
    virtual void First() = 0;
    virtual void Last() = 0;

private:
    TPagedFile* file_;
};

// Physical order: the position is a record number, 0 before the first record and the
// record count + 1 after the last. Records another process appends are reached because
// presence is decided by the file's current length.
class TDbfCursor final : public TVirtualCursor {
public:
    explicit TDbfCursor(TPagedFile* file) : TVirtualCursor(file) {}

    std::int32_t GetPhysicalRecNo() override { return position_; }
    std::int32_t GetSequentialRecNo() override { return position_; }
    std::int32_t GetSequentialRecordCount() override;
    void SetPhysicalRecNo(std::int32_t recNo) override { position_ = recNo; }
    void SetSequentialRecNo(std::int32_t recNo) override { position_ = recNo; }
    bool Next() override;
    bool Prev() override;
    void First() override { position_ = 0; }
    void Last() override;

private:
    std::int32_t position_ = 0;
};

}  // namespace tessomar::dbf
