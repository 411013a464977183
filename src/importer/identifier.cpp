#include "importer/identifier.h"

namespace tessomar::importer {

namespace {

bool IsLetterOrUnderscore(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

bool IsIdentifierPart(std::string_view name)
{
    if (name.empty() || !IsLetterOrUnderscore(name.front())) return false;
    for (char c : name.substr(1)) {
        if (!IsLetterOrUnderscore(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool IsValidTableName(std::string_view name)
{
    for (;;) {
        const auto dot = name.find('.');
        if (!IsIdentifierPart(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

bool IsValidFieldName(std::string_view name) { return IsIdentifierPart(name); }

}  // namespace tessomar::importer
