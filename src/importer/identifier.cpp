/*
 * Decides which names may be used for tables and columns, without asking a server. Table names are
 * split at their dots and each part must be plain ASCII, while field names are walked one UTF-8
 * character at a time by a decoder that returns 0 for what it refuses. The same decoder drives the
 * readable form, so the bytes escaped there are the ones that make a field name invalid. Temporary
 * schemas are recognised by name alone.
 */
#include "importer/identifier.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace tessomar::importer {

namespace {

// The schemas of the session's temporary tables, in upper case: PostgreSQL's pg_temp
// stands for the session's own pg_temp_N.
constexpr std::string_view kSQLiteTemporarySchema = "TEMP";
constexpr std::string_view kPostgreSQLTemporarySchema = "PG_TEMP";
constexpr std::string_view kPostgreSQLSessionSchemaPrefix = "PG_TEMP_";

bool IsLetterOrUnderscore(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The bytes of the character at `at` when it may stand in a name: a well-formed UTF-8
// character that is no control character; 0 otherwise.
std::size_t NameCharLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    // Stray continuation bytes and the leads 0xC0 and 0xC1, which could only start overlong forms,
    // get length 0. The size test that follows keeps the loop from reading past a truncated
    // character.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    // Keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four bytes. For C3
    // A9 that is 3, and the next byte makes 3 << 6 | 0x29 = 0xE9.
    char32_t code = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Indexed by length, the lowest code that needs that many bytes: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool controlC1 = code >= 0x80 && code <= 0x9F;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < smallest[length] || code > 0x10FFFF || controlC1 || surrogate) return 0;
    return length;
}

// A schema name in upper case that names the session's temporary tables.
bool IsTemporarySchema(sql::TDialect dialect, std::string_view schema)
{
    switch (dialect) {
        case sql::TDialect::sdSQLite:
            return schema == kSQLiteTemporarySchema;
        case sql::TDialect::sdPostgreSQL:
            if (schema == kPostgreSQLTemporarySchema) return true;
            if (!schema.starts_with(kPostgreSQLSessionSchemaPrefix)) return false;
            // One or more digits must follow the prefix: PG_TEMP_3 matches, PG_TEMP_ and PG_TEMP_X
            // do not.
            schema.remove_prefix(kPostgreSQLSessionSchemaPrefix.size());
            return !schema.empty() && std::all_of(schema.begin(), schema.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
        case sql::TDialect::sdMSSQL:
            break;
    }
    return false;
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
        // Without a dot this takes the whole rest. A doubled, leading or trailing dot leaves an
        // empty part, which is refused.
        if (!IsIdentifierPart(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

bool IsValidFieldName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxFieldNameBytes) return false;
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t length = NameCharLength(name, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string ReadableName(std::string_view name)
{
    std::string readable;
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t length = NameCharLength(name, at);
        if (length > 0) {
            readable += name.substr(at, length);
            at += length;
            continue;
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // Stepping a single byte guarantees progress and lets decoding resume at the next
        // character; a line feed comes out as \x0A.
        const auto byte = static_cast<unsigned char>(name[at++]);
        readable += "\\x";
        readable += kDigits[byte >> 4];
        readable += kDigits[byte & 0x0F];
    }
    return readable;
}

bool IsTemporaryTableName(sql::TDialect dialect, std::string_view name)
{
    // The table's own name is left out of the test, so main.temp does not count as temporary.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string schemas = core::AsciiUpperCase(name.substr(0, dot));
    // Every part before the table's own counts: PostgreSQL also reads database.schema.table.
    for (std::string_view rest = schemas;;) {
        const auto end = rest.find('.');
        if (IsTemporarySchema(dialect, rest.substr(0, end))) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace tessomar::importer
