/*
 * Writes bytes as lowercase hex, high digit first.
 */
#include "sql/sql_value.h"

namespace tessomar::sql {

void AppendHex(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char c : bytes) {
        // Without the cast, a signed char 0x80 would give index -8.
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
}

}  // namespace tessomar::sql
