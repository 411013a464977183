#pragma once

// Keys of index files: the packed decimal numbers of .mdx tags, and how two keys of each
// kind compare.

#include <cstdint>

#include "dbf/collation.h"

namespace tessomar::dbf {

// How the keys of one index are stored and compared.
enum TIndexKeyKind {
    ikCharacter,  // text in the table's code page, ordered by a collation
    ikDouble,     // a little-endian double (.ndx numbers)
    ikBcd,        // packed decimal (.mdx numbers)
};

// The packed decimal key of a number (index_format::kBcdKeyLength bytes): an integer with
// every digit, a float rounded to 15 significant digits (none when it rounds to zero at 15
// decimals).
void IntegerToBcdKey(std::int64_t value, std::uint8_t* key);
void FloatToBcdKey(double value, std::uint8_t* key);
// The number a packed decimal key holds; a key without digits is zero.
double BcdKeyToFloat(const std::uint8_t* key);

// Negative, zero or positive as key1 sorts before, with or after key2.
int CompareBcdKeys(const std::uint8_t* key1, const std::uint8_t* key2);
int CompareDoubleKeys(const std::uint8_t* key1, const std::uint8_t* key2);
int CompareCharacterKeys(PCollationTable collation, const std::uint8_t* key1,
                         const std::uint8_t* key2, int length);

}  // namespace tessomar::dbf
