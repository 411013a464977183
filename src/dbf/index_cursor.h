#pragma once

#include <array>
#include <cstdint>

#include "dataset/field_value.h"
#include "dbf/dbf_cursor.h"
#include "dbf/index_file.h"

namespace tessomar::dbf {

// The table's position in the order of the selected index of one index file, which must
// outlive the cursor; every move is the index file's.
class TIndexCursor final : public TVirtualCursor {
public:
    explicit TIndexCursor(TIndexFile* indexFile) : TVirtualCursor(indexFile), index_(*indexFile) {}

    TIndexFile& IndexFile() const { return index_; }

    std::int32_t GetPhysicalRecNo() override { return index_.PhysicalRecNo(); }
    std::int32_t GetSequentialRecNo() override { return index_.SequentialRecNo(); }
    std::int32_t GetSequentialRecordCount() override { return index_.SequentialRecordCount(); }
    void SetPhysicalRecNo(std::int32_t recNo) override { index_.SetPhysicalRecNo(recNo); }
    void SetSequentialRecNo(std::int32_t recNo) override { index_.SetSequentialRecNo(recNo); }
    bool Next() override { return index_.Next(); }
    bool Prev() override { return index_.Prev(); }
    void First() override { index_.First(); }
    void Last() override { index_.Last(); }

    // A search value as a key of the selected index, valid until the next call: a number
    // for a numeric key (text read as a number), otherwise the value's text in the table's
    // code page, filled with blanks to the key length.
    const std::uint8_t* VariantToBuffer(const dataset::TFieldValue& value);

private:
    TIndexFile& index_;
    std::array<std::uint8_t, index_format::kMaxKeyLength + 1> buffer_{};
};

}  // namespace tessomar::dbf
