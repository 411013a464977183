#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tessomar::sql {

// One value sent to a server as data, never as statement text: SQL NULL, UTF-8
// text, or bytes for a binary column (bytea, varbinary, BLOB).
struct TSqlValue {
    enum class TKind { vkNull, vkText, vkBinary };

    TKind Kind = TKind::vkNull;
    std::string Data;

    static TSqlValue Null() { return {}; }
    static TSqlValue Text(std::string text) { return {TKind::vkText, std::move(text)}; }
    static TSqlValue Binary(std::string bytes) { return {TKind::vkBinary, std::move(bytes)}; }

    bool IsNull() const { return Kind == TKind::vkNull; }
};

}  // namespace tessomar::sql
