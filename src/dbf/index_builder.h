#pragma once

// Building one tag's tree in bulk from the records of its table: the keys are gathered,
// sorted and written as full nodes from the leaves up, in place of the tag's tree.

#include <cstdint>
#include <vector>

#include "dbf/index_file.h"

namespace tessomar::dbf {

// Builds the tree of one tag of an index file, which must outlive the builder. Records are
// added in record order; equal keys keep that order, a unique tag keeps the first record of
// a key and a distinct tag leaves out records marked deleted.
class TIndexBuilder {
public:
    TIndexBuilder(TIndexFile& file, int tag);

    void Add(std::int32_t recNo, const std::uint8_t* record);
    // Sorts the keys. A distinct tag that met a key twice raises the key violation of the
    // first record that repeats a key; nothing is written yet.
    void Prepare();
    // Replaces the tag's tree by the sorted keys.
    void Write();

private:
    const std::uint8_t* KeyAt(std::uint32_t entry) const
    {
        return keys_.data() + static_cast<std::size_t>(entry) * keyLength_;
    }

    TIndexFile& file_;
    int tag_;
    std::size_t keyLength_;
    TIndexUniqueType unique_;
    std::vector<std::uint8_t> keys_;
    std::vector<std::int32_t> recNos_;
    std::vector<std::uint32_t> order_;
};

}  // namespace tessomar::dbf
