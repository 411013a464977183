#pragma once

// Key collation: the order of character keys in .mdx index files. A collation table gives
// each byte of a code page its sort weight; a registry names the table of every language
// driver id.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessomar::dbf {

// 256 weights, one per byte value; the tables live as long as the program.
using PCollationTable = const std::uint8_t*;

// Stand in for a table: bytes compare by their own value, or no collation is known. Neither
// is the address of a table.
inline const PCollationTable BINARY_COLLATION = reinterpret_cast<PCollationTable>(0x111);
inline const PCollationTable UNKNOWN_COLLATION = reinterpret_cast<PCollationTable>(0x222);

namespace collation_format {
inline constexpr int kRegistrySize = 256;
inline constexpr std::size_t kTableSize = 256;
inline constexpr std::size_t kMaxNameLength = 8;
// DbfCompareString's results, as the platform's string comparison gives them.
inline constexpr int kLessThan = 1;
inline constexpr int kEqual = 2;
inline constexpr int kGreaterThan = 3;
}  // namespace collation_format

// One of the weight tables the program carries, by its registered name.
struct TCollationTableInfo {
    std::string_view Name;
    PCollationTable Table;
};
// The program's weight tables (generated), in no particular order.
std::span<const TCollationTableInfo> CollationTables();

// The order of text in the program's code page (Windows Western European).
PCollationTable ProgramCollation();

// Sets every registry entry to BINARY_COLLATION with an empty name.
void InitialiseCollationTables();
// Registers the program's tables under their language driver ids; done before the first
// look-up.
void RegisterDefaultCollations();
// False, storing nothing, for an id outside 0 to 255. The name is cut to 8 characters.
bool RegisterCollation(int id, PCollationTable table, std::string_view name);
// The table of an id (BINARY_COLLATION when none was registered); null outside 0 to 255.
PCollationTable GetCollationTable(int id);
// The name registered with an id; empty when none.
std::string GetCollationName(int id);

// Whether the collation is a weight table rather than a sentinel or null (byte order).
inline bool HasWeightTable(PCollationTable collation)
{
    return collation != nullptr && collation != BINARY_COLLATION && collation != UNKNOWN_COLLATION;
}

// Weight of a byte under a collation; without a table the byte itself.
inline std::uint8_t CollationWeight(PCollationTable collation, std::uint8_t byte)
{
    return HasWeightTable(collation) ? collation[byte] : byte;
}

// Compares two byte strings by the weights of their bytes, position by position, then by
// length: 1 when s1 sorts first, 2 when equal, 3 when s2 sorts first.
int DbfCompareString(PCollationTable collation, const void* s1, int len1, const void* s2, int len2);

}  // namespace tessomar::dbf
