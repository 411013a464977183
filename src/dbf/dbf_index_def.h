#pragma once

// TDbfIndexDef: one index as the table dataset lists it, given by the program or read
// from an index file.

#include <string>
#include <string_view>
#include <vector>

namespace tessomar::dbf {

enum TIndexOption : unsigned {
    ixPrimary = 1u << 0,
    ixUnique = 1u << 1,
    ixDescending = 1u << 2,
    ixCaseInsensitive = 1u << 3,
    ixExpression = 1u << 4,
    ixNonMaintained = 1u << 5,
};
using TIndexOptions = unsigned;

class TDbfIndexDef {
public:
    // A tag name, or the file name of a .ndx.
    const std::string& IndexFile() const { return indexFile_; }
    // Trimmed and in upper case, as every index name is compared.
    void SetIndexFile(std::string_view name);
    // The key expression.
    const std::string& SortField() const { return sortField_; }
    void SetSortField(std::string_view expression);
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions options) { options_ = options; }
    // Read from an index file rather than given by the program.
    bool FromFile() const { return fromFile_; }
    void SetFromFile(bool on) { fromFile_ = on; }
    // Added for a tag of the production index when the table opened; dropped on close.
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool on) { temporary_ = on; }

private:
    std::string indexFile_;
    std::string sortField_;
    TIndexOptions options_ = 0;
    bool fromFile_ = false;
    bool temporary_ = false;
};

using TDbfIndexDefs = std::vector<TDbfIndexDef>;

}  // namespace tessomar::dbf
