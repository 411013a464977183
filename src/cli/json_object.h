#pragma once

// A reader of one flat JSON object, {"NAME": value, ...}, whose values are strings,
// numbers, true, false or null: what `tessomar-dbf append` takes for one record.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessomar::cli {

enum class TJsonKind { jkString, jkNumber, jkBoolean, jkNull };

struct TJsonValue {
    TJsonKind Kind = TJsonKind::jkNull;
    std::string Text;  // a string's UTF-8 text, a number as written, "true" or "false"
};

using TJsonObject = std::vector<std::pair<std::string, TJsonValue>>;

// A text that is not such an object: the message names what is wrong and where.
class EJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The members in the order written; a name given twice raises EJsonError.
TJsonObject ParseJsonObject(std::string_view text);

}  // namespace tessomar::cli
