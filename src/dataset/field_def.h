#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/field_type.h"

namespace tessomar::dataset {

// What a dataset says about one of its columns, built when it opens.
struct TFieldDef {
    std::string Name;
    core::TFieldType DataType = core::ftUnknown;
    int Size = 0;       // bytes for text and byte fields, 0 for the others
    int Precision = 0;  // decimals of numeric fields
    bool Required = false;
};

// True when the two names are equal with the letters A-Z compared without case.
bool SameFieldName(std::string_view a, std::string_view b);

// The ordered list of a dataset's field definitions.
class TFieldDefs {
public:
    TFieldDef& Add(std::string name, core::TFieldType type, int size = 0, bool required = false);
    void Clear() { defs_.clear(); }
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int index) const { return defs_.at(index); }
    TFieldDef& operator[](int index) { return defs_.at(index); }
    // Position of the first definition with this name, -1 when none.
    int IndexOf(std::string_view name) const;

    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

private:
    std::vector<TFieldDef> defs_;
};

}  // namespace tessomar::dataset
