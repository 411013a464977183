#pragma once

#include <cstddef>
#include <cstdint>

// Layout facts of .ndx and .mdx index files (little-endian) shared by their readers and
// writers: file and index headers, tag entries, nodes and keys.
namespace tessomar::dbf::index_format {

// Files are addressed in pages; a node starts at its page number.
inline constexpr std::int32_t kPageSize = 512;

// .ndx: one index, whose header is the file header.
inline constexpr std::int32_t kNdxHeaderSize = 512;
inline constexpr std::int32_t kNdxNodeSize = 512;
inline constexpr std::int32_t kNdxNodeHeaderSize = 4;
inline constexpr std::int32_t kNdxEntryHeaderSize = 8;
inline constexpr std::size_t kNdxChildOffset = 0;  // within an entry; 0 in a leaf
inline constexpr std::size_t kNdxRecNoOffset = 4;

// .mdx: up to 47 tags, each with its own index header node.
inline constexpr std::int32_t kMdxHeaderSize = 2048;
inline constexpr std::int32_t kMdxNodeSize = 1024;
inline constexpr std::int32_t kMdxNodeHeaderSize = 8;
inline constexpr std::int32_t kMdxEntryHeaderSize = 4;
inline constexpr std::size_t kMdxPointerOffset = 0;  // record number (leaf) or child page
inline constexpr int kMaxTags = 47;
// A new file's tag table has room for one entry more than the tags it may hold.
inline constexpr int kMdxTagSlots = 48;

// Node header: the number of keys (read as 16 bits).
inline constexpr std::size_t kKeyCountOffset = 0;

// .mdx file header.
inline constexpr std::size_t kMdxLayoutOffset = 0;
inline constexpr std::uint8_t kMdxDbase4Layout = 2;
inline constexpr std::uint8_t kMdxDbase7Layout = 3;
inline constexpr std::size_t kMdxCreatedOffset = 1;  // year - 1900, month, day
inline constexpr std::size_t kMdxFileNameOffset = 4;
inline constexpr std::size_t kMdxFileNameMax = 15;
inline constexpr std::size_t kMdxBlockPagesOffset = 20;  // 16-bit: pages per node
inline constexpr std::size_t kMdxNodeSizeOffset = 22;    // 16-bit
inline constexpr std::size_t kMdxProductionOffset = 24;
inline constexpr std::size_t kMdxTagSlotsOffset = 25;
inline constexpr std::size_t kMdxUpdatedOffset = 44;  // year - 1900, month, day
inline constexpr std::size_t kMdxFirstTagUsedOffset = 529;
inline constexpr std::size_t kMdxTagEntryLengthOffset = 26;
inline constexpr std::size_t kMdxTagCountOffset = 28;  // 16-bit
inline constexpr std::size_t kMdxLanguageIdOffset = 31;
inline constexpr std::size_t kMdxPageCountOffset = 32;  // 32-bit
// Tag i starts at kMdxTagTableBase + length + i * length.
inline constexpr std::int64_t kMdxTagTableBase = 512;

// Tag entries: the page of the tag's index header, then the name; the rest differs.
inline constexpr std::size_t kTagHeaderPageOffset = 0;
inline constexpr std::size_t kTagNameOffset = 4;
inline constexpr std::size_t kMdx4TagNameMax = 10;
inline constexpr std::size_t kMdx4KeyFormatOffset = 15;
inline constexpr std::size_t kMdx4ForwardTag1Offset = 16;
inline constexpr std::size_t kMdx4ForwardTag2Offset = 17;
inline constexpr std::size_t kMdx4BackwardTagOffset = 18;
inline constexpr std::size_t kMdx4ReservedOffset = 19;
inline constexpr std::size_t kMdx4KeyTypeOffset = 20;
inline constexpr std::size_t kMdx4TagEntrySize = 21;     // bytes read
inline constexpr std::uint8_t kMdx4TagEntryLength = 32;  // bytes between entries
inline constexpr std::size_t kMdx7TagNameMax = 32;
inline constexpr std::size_t kMdx7KeyFormatOffset = 37;
inline constexpr std::size_t kMdx7ForwardTag1Offset = 38;
inline constexpr std::size_t kMdx7ForwardTag2Offset = 39;
inline constexpr std::size_t kMdx7BackwardTagOffset = 40;
inline constexpr std::size_t kMdx7ReservedOffset = 41;
inline constexpr std::size_t kMdx7KeyTypeOffset = 42;
inline constexpr std::size_t kMdx7TagEntrySize = 43;
// Entries of new dBase 7 files stand this far apart, so that their 43 bytes never overlap.
inline constexpr std::uint8_t kMdx7TagEntryLength = 48;
inline constexpr std::uint8_t kTagReservedValue = 2;
inline constexpr std::size_t kMaxTagEntrySize = kMdx7TagEntrySize;

// Index header: the .ndx file header, or the node a .mdx tag entry points at.
inline constexpr std::size_t kRootPageOffset = 0;
inline constexpr std::size_t kPagesUsedOffset = 4;
inline constexpr std::size_t kKeyFormatOffset = 8;
inline constexpr std::size_t kKeyTypeOffset = 9;
inline constexpr std::size_t kKeyLengthOffset = 12;
inline constexpr std::size_t kMaxKeysOffset = 14;
inline constexpr std::size_t kNdxMarkOffset = 10;  // 16-bit, 0x5800 in new .ndx files
inline constexpr std::uint16_t kNdxMark = 0x5800;
inline constexpr std::size_t kNumericWordOffset = 16;  // 1 for a numeric .ndx key
inline constexpr std::size_t kEntryLengthOffset = 18;
inline constexpr std::size_t kHeaderVersionOffset = 20;  // 2 in new headers
inline constexpr std::uint8_t kHeaderVersion = 2;
inline constexpr std::size_t kUniqueByteOffset = 23;
inline constexpr std::size_t kExpressionOffset = 24;
inline constexpr std::size_t kExpressionSize = 220;
inline constexpr std::size_t kHeaderFlagOffset = 246;  // 1 in new headers

// Key format flags (index header byte 8; byte 15 or 37 of a tag entry).
inline constexpr std::uint8_t kDescendingFlag = 0x08;
inline constexpr std::uint8_t kCharacterFlag = 0x10;
inline constexpr std::uint8_t kDistinctFlag = 0x20;
inline constexpr std::uint8_t kUniqueFlag = 0x40;
inline constexpr std::uint8_t kTagExpressionFormat = 0x10;  // a tag entry's, 0 for ixExpression
// Unique byte (index header byte 23).
inline constexpr std::uint8_t kUniqueByteUnique = 0x01;
inline constexpr std::uint8_t kUniqueByteDistinct = 0x21;

// Key type characters (index header byte 9).
inline constexpr char kCharacterKey = 'C';
inline constexpr char kNumericKey = 'N';
inline constexpr char kFloatKey = 'F';

// The longest key an index holds.
inline constexpr std::int32_t kMaxKeyLength = 100;

// Numeric .ndx keys: a little-endian double.
inline constexpr std::int32_t kDoubleKeyLength = 8;

// Numeric .mdx keys: packed decimal. Byte 0 is the bias plus the decimal exponent, byte 1
// four times the digit count (rounded up to even) plus one, with the sign bit; then two
// digits per byte, most significant first.
inline constexpr std::int32_t kBcdKeyLength = 12;
inline constexpr std::size_t kBcdExponentOffset = 0;
inline constexpr std::size_t kBcdLengthOffset = 1;
inline constexpr std::size_t kBcdDigitsOffset = 2;
inline constexpr std::uint8_t kBcdExponentBias = 0x34;
inline constexpr std::uint8_t kBcdNegativeFlag = 0x80;
inline constexpr std::uint8_t kBcdLengthBase = 1;
inline constexpr int kBcdLengthPerDigit = 4;
inline constexpr int kBcdDigitBytes = 10;
// Keys compare by their first 16 digits.
inline constexpr int kBcdComparedBytes = 8;

}  // namespace tessomar::dbf::index_format
