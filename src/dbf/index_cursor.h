#pragma once

#include <array>
#include <cstdint>

#include "dataset/field_value.h"
#include "dbf/dbf_cursor.h"
#include "dbf/index_file.h"

namespace tessomar::dbf {

// The table's position in the order of one index (a tag of a .mdx, or a .ndx), which
// must outlive the cursor; every move is the index file's. Each move selects the cursor's
// tag first, as others may have selected another tag of the same file meanwhile.
class TIndexCursor final : public TVirtualCursor {
public:
    TIndexCursor(TIndexFile* indexFile, int tag)
        : TVirtualCursor(indexFile), index_(*indexFile), tag_(tag)
    {
    }

    // The index file with the cursor's tag selected.
    TIndexFile& IndexFile();

    std::int32_t GetPhysicalRecNo() override { return IndexFile().PhysicalRecNo(); }
    std::int32_t GetSequentialRecNo() override { return IndexFile().SequentialRecNo(); }
    std::int32_t GetSequentialRecordCount() override { return IndexFile().SequentialRecordCount(); }
    void SetPhysicalRecNo(std::int32_t recNo) override { IndexFile().SetPhysicalRecNo(recNo); }
    void SetSequentialRecNo(std::int32_t recNo) override { IndexFile().SetSequentialRecNo(recNo); }
    bool Next() override { return IndexFile().Next(); }
    bool Prev() override { return IndexFile().Prev(); }
    void First() override { IndexFile().First(); }
    void Last() override { IndexFile().Last(); }

    // A search value as a key of the cursor's index, valid until the next call: a number
    // for a numeric key (text read as a number), otherwise the value's text, filled with
    // blanks to the key length.
    const std::uint8_t* VariantToBuffer(const dataset::TFieldValue& value);

private:
    TIndexFile& index_;
    int tag_;
    std::array<std::uint8_t, index_format::kMaxKeyLength + 1> buffer_{};
};

}  // namespace tessomar::dbf
