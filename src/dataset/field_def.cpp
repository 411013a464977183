/*
 * Keeps the ordered field definitions of a dataset and finds them by name, ignoring the case of
 * ASCII letters.
 */
#include "dataset/field_def.h"

namespace tessomar::dataset {

namespace {

// Only a-z change, whatever the locale, so bytes above 127 must match exactly.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameFieldName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

TFieldDef& TFieldDefs::Add(std::string name, core::TFieldType type, int size, bool required)
{
    // The reference points into the vector and is good only until the next Add or Clear.
    TFieldDef& def = defs_.emplace_back();
    def.Name = std::move(name);
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    return def;
}

int TFieldDefs::IndexOf(std::string_view name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (SameFieldName(defs_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace tessomar::dataset
