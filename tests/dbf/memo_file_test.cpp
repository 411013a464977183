/*
 * Exercises the memo files that sit beside a table, in their dBase (.dbt) and FoxPro (.fpt) forms,
 * both through the memo classes and by looking at the raw bytes on disk. Reading is tested on
 * fixture tables and on small files assembled by MemoBytes, many of them damaged; writing is
 * tested by storing memos, closing the file and checking its bytes or reading it back. OpenMemo,
 * Read and Write are the common path: a block number goes in, and text or the block finally used
 * comes out. Blocks are counted from the start of the file, and the 512-byte header takes up the
 * first of them.
 */
#include "dbf/memo_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "common/temp_dir.h"
#include "core/code_page.h"
#include "dbf/memo_format.h"

namespace tessomar::dbf {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using core::TXBaseVersion;
namespace fs = std::filesystem;

// Selects the class in NewMemo, and the place and byte order of the block size in MemoBytes.
enum MemoKind { kDbt, kFpt };

// Binary mode keeps line ends and 0x1A bytes as they are. A file that can't be opened gives an
// empty string, which the size assertions in the callers catch.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before a memo
// object opens the same path.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::unique_ptr<TMemoFile> NewMemo(MemoKind kind)
{
    if (kind == kFpt) return std::make_unique<TFoxProMemoFile>();
    return std::make_unique<TDbaseMemoFile>();
}

// All settings are made before Open. A requested block size of 0 leaves the choice to the memo
// class; callers learn the size in use from RecordSize.
std::unique_ptr<TMemoFile> OpenMemo(MemoKind kind, const fs::path& path, TXBaseVersion version,
                                    TPagedFileMode mode, std::int32_t requestedBlockSize = 0)
{
    auto memo = NewMemo(kind);
    memo->SetFileName(path.string());
    memo->SetMode(mode);
    memo->SetCreateIfMissing(true);
    memo->SetDbfVersion(version);
    memo->SetMemoRecordSize(requestedBlockSize);
    memo->Open();
    return memo;
}

// The stream starts out with old content on purpose. If ReadMemo returned early for an empty memo
// or a bad block without clearing it, the result would be "stale" instead of "".
std::string Read(TMemoFile& memo, std::int32_t block)
{
    TMemoryStream stream;
    stream.Write("stale", 5);
    memo.ReadMemo(block, stream);
    return {stream.Data().begin(), stream.Data().end()};
}

// WriteMemo changes the local copy of the block number when the memo lands elsewhere, and that
// number is returned. Block 0 asks for a new memo; previousSize is the length of the text now
// stored in the block.
std::int32_t Write(TMemoFile& memo, std::int32_t block, std::int32_t previousSize,
                   const std::string& text)
{
    TMemoryStream stream;
    stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
    memo.WriteMemo(block, previousSize, stream);
    return block;
}

class MemoFileTest : public ::testing::Test {
protected:
    testing::TTempDir dir_{"memo_test"};
};

// A memo file made of a 512-byte header naming the block size, then `blocks` from byte 512.
std::string MemoBytes(MemoKind kind, std::int32_t blockSize, const std::string& blocks)
{
    // Everything but the block size stays zero, including the next free block and the version
    // byte. Tests that need other values set them afterwards.
    std::string header(memo_format::kHeaderSize, '\0');
    if (kind == kFpt) {
        // FoxPro stores the high byte first, so 64 becomes 00 40.
        header[memo_format::kFoxBlockLenOffset] = static_cast<char>(blockSize >> 8);
        header[memo_format::kFoxBlockLenOffset + 1] = static_cast<char>(blockSize);
    } else {
        // dBase stores the low byte first, so 1024 becomes 00 04.
        header[memo_format::kDbaseBlockLenOffset] = static_cast<char>(blockSize);
        header[memo_format::kDbaseBlockLenOffset + 1] = static_cast<char>(blockSize >> 8);
    }
    return header + blocks;
}

// One memo field of one record. Recno counts from 1. Size is the number of bytes in the file,
// taken before any conversion: the cp437 text has 33 characters of one byte each, but is longer
// once it is UTF-8.
struct FixtureMemo {
    const char* Table;
    const char* MemoExtension;
    TXBaseVersion Version;
    std::int32_t Recno;
    std::size_t FieldOffset;  // from the record's start; byte 0 is the deletion flag
    std::size_t FieldLength;  // 4: a binary block number
    std::size_t Size;
    std::string_view Prefix;
    std::string_view Suffix;
    core::TCodePage CodePage = 0;  // compare the text converted from this code page
};

// Block numbers straight from the record bytes; the values are those of the sidecars.
TEST_F(MemoFileTest, FixtureMemosReadAsOtherReadersSee)
{
    const fs::path fixtures = TESSOMAR_FIXTURES_DIR;
    if (!fs::is_directory(fixtures)) GTEST_SKIP() << "no fixtures at " << fixtures;

    const std::string_view passat = "THIS IS A DESCRIPTION OF PASSAT, YEAR MODEL 1997";
    const std::string_view line = "Line 01 of a memo that spans several blocks.\r\n";
    const FixtureMemo cases[] = {
        {"dbase3plus_cars_memo", ".dbt", core::xBaseIII, 1, 36, 10, 240, passat, "CCCCC"},
        {"dbase3plus_cars_memo", ".dbt", core::xBaseIII, 3, 36, 10, 48,
         "DESCRIPTION OF VOLKSAWGEN JETTA, YEAR MODEL 1990", "1990"},
        {"dbase3plus_cars_memo", ".dbt", core::xBaseIII, 2, 36, 10, 0, "", ""},
        {"dbase3_memo_cp437_python_dbf", ".dbt", core::xBaseIII, 2, 51, 10, 1380, line,
         "Line 30 of a memo that spans several blocks.\r\n"},
        {"dbase3_memo_cp437_python_dbf", ".dbt", core::xBaseIII, 3, 51, 10, 0, "", ""},
        {"dbase3_memo_cp437_python_dbf", ".dbt", core::xBaseIII, 5, 51, 10, 33,
         "Ünïcödé in cp437: äöü ÄÖÜ ß é ½ ±", "±", 437},
        // Past the end of the file, and a number that is no number.
        {"dbase3plus_memo_pointer_errors", ".dbt", core::xBaseIII, 1, 23, 10, 0, "", ""},
        {"dbase3plus_memo_pointer_errors", ".dbt", core::xBaseIII, 3, 23, 10, 2205,
         "This is a very long memo.  \x8d\nxxx", "xx\x8d\n"},
        {"dbase3plus_memo_pointer_errors", ".dbt", core::xBaseIII, 4, 23, 10, 510,
         "12345678901234567890", "\r\n000000000000000000000000000000000000000000"},
        {"clipper5_memo_types", ".dbt", core::xBaseIII, 1, 23, 10, 1, "m", "m"},
        {"clipper5_memo_types", ".dbt", core::xBaseIII, 3, 23, 10, 2203,
         "This is a very long \x8d\nmemo.xxx", "xxx"},
        // The file ends with a single 0x1A.
        {"clipper5_memo_types", ".dbt", core::xBaseIII, 4, 23, 10, 509, "1234567890", "000000"},
        {"dbase4_memo_dbt_block_headers", ".dbt", core::xBaseIV, 1, 150, 10, 12, "First memo\r\n",
         "memo\r\n"},
        // The block header's length counts its own 8 bytes: dbfread reads 8 bytes too many
        // (NULs past the memo) here.
        {"dbase4_cars_memo", ".dbt", core::xBaseIV, 1, 36, 10, 244, passat, "CCCC"},
        // 64-byte blocks counted from the start of the file, the header taking block 0 only:
        // block 1 is at byte 64. dbfread assumes 512-byte blocks and reads the middle of the
        // second memo instead.
        {"bde_dbase4_memo_64_byte_blocks", ".dbt", core::xBaseIV, 1, 46, 10, 41, ">aAaA aAaA",
         "aAaA>"},
        {"bde_dbase4_memo_64_byte_blocks", ".dbt", core::xBaseIV, 2, 46, 10, 1180,
         ">\r\nbBbBbBbbbbBB....", "....bbBBBbbBBBBbbBBBBBB>"},
        // No reader decodes this dBase 7 table; its memos are those of the 64-byte file, here
        // in 1024-byte blocks.
        {"bde_dbase7_memo_1024_byte_blocks", ".dbt", core::xBaseVII, 1, 39, 10, 41, ">aAaA aAaA",
         "aAaA>"},
        {"bde_dbase7_memo_1024_byte_blocks", ".dbt", core::xBaseVII, 2, 39, 10, 1180,
         ">\r\nbBbBbBbbbbBB....", "....bbBBBbbBBBBbbBBBBBB>"},
        {"foxpro26_cars_memo_cp437", ".fpt", core::xFoxPro, 1, 36, 10, 238, passat, "CCCC"},
        {"foxpro26_cars_memo_cp437", ".fpt", core::xFoxPro, 3, 36, 10, 48,
         "DESCRIPTION OF VOLKSWAGEN JETTA", "1990"},
        {"vfp_memo_fpt_language_00", ".fpt", core::xVisualFoxPro, 1, 25, 4, 10, "Alice memo",
         "memo"},
        {"vfp_memo_fpt_language_00", ".fpt", core::xVisualFoxPro, 3, 25, 4, 16, "Deleted Guy memo",
         "memo"},
    };
    for (const FixtureMemo& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " record " + std::to_string(c.Recno));
        const std::string table = ReadFile(fixtures / (std::string(c.Table) + ".dbf"));
        ASSERT_GE(table.size(), 12u);
        // Reads a 16-bit little-endian number from the table's header. The casts to unsigned char
        // keep bytes above 0x7F from turning negative and spoiling the sum.
        const auto word = [&table](std::size_t at) {
            return static_cast<unsigned char>(table[at]) | static_cast<unsigned char>(table[at + 1])
                                                               << 8;
        };
        // Offset 8 of a .dbf holds the header length, which is where record 1 starts, and offset
        // 10 holds the length of one record.
        const std::size_t field = word(8) + (c.Recno - 1) * word(10) + c.FieldOffset;
        ASSERT_LE(field + c.FieldLength, table.size());
        std::int32_t block = 0;
        if (c.FieldLength == 4) {
            // A four-byte block number is copied as it stands, in the host's byte order. The field
            // may start at an odd offset, so memcpy is used instead of a pointer cast.
            std::memcpy(&block, table.data() + field, 4);
        } else {
            const std::string text = table.substr(field, c.FieldLength);
            const auto digits = text.find_first_not_of(' ');
            // A text block number is padded with blanks on the left. A blank field, or one with
            // anything but digits after the padding, leaves block at 0, which must read as an
            // empty memo.
            if (digits != std::string::npos &&
                text.find_first_not_of("0123456789", digits) == std::string::npos) {
                block = std::stoi(text.substr(digits));
            }
        }

        // Comparing through string_view looks at the characters; two const char pointers would be
        // compared by address.
        const MemoKind kind = std::string_view(c.MemoExtension) == ".fpt" ? kFpt : kDbt;
        auto memo = OpenMemo(kind, fixtures / (std::string(c.Table) + c.MemoExtension), c.Version,
                             pfReadOnly);
        // The size is checked on the raw bytes, so the conversion to UTF-8 has to come after it.
        std::string value = Read(*memo, block);
        EXPECT_EQ(value.size(), c.Size);
        if (c.CodePage != 0) value = core::ToUtf8(c.CodePage, value);
        EXPECT_TRUE(value.starts_with(c.Prefix)) << value.substr(0, 80);
        // The min keeps the start of the printed tail from going below zero when the memo is
        // shorter than 80 bytes.
        EXPECT_TRUE(value.ends_with(c.Suffix))
            << value.substr(value.size() - std::min<std::size_t>(value.size(), 80));
    }
}

// FirstBlock is the first block that starts at or after byte 512. With 64-byte blocks that is 512
// / 64 = 8; with 100-byte blocks block 5 would start at 500, inside the header, so it is 6.
struct NewFile {
    MemoKind Kind;
    TXBaseVersion Version;
    std::int32_t Requested;
    std::int32_t BlockSize;
    std::int32_t FirstBlock;
};

TEST_F(MemoFileTest, NewFilesGetBlockSizeAndFirstFreeBlock)
{
    const NewFile cases[] = {
        {kFpt, core::xFoxPro, 0, 64, 8},       {kFpt, core::xVisualFoxPro, 512, 512, 1},
        {kDbt, core::xBaseIII, 0, 512, 1},     {kDbt, core::xBaseIV, 0, 512, 1},
        {kDbt, core::xBaseVII, 1024, 1024, 1}, {kDbt, core::xBaseIV, 100, 100, 6},
    };
    for (const NewFile& c : cases) {
        const fs::path path = dir_.Path() / "new.memo";
        // The cases share one path, and the file must be gone for the next open to create a new
        // one with its own block size.
        fs::remove(path);
        auto memo = OpenMemo(c.Kind, path, c.Version, pfExclusiveOpen, c.Requested);
        EXPECT_EQ(memo->RecordSize(), c.BlockSize);
        EXPECT_EQ(Write(*memo, 0, 0, "x"), c.FirstBlock);
        memo->Close();

        const std::string bytes = ReadFile(path);
        ASSERT_GE(bytes.size(), 512u);
        const auto byte = [&bytes](int at) { return static_cast<unsigned char>(bytes[at]); };
        if (c.Kind == kFpt) {
            EXPECT_EQ(byte(6) << 8 | byte(7), c.BlockSize);
            // Only the low byte of the number is checked. The one-byte memo fills one block, so a
            // first block of 8 leaves 9 as the next free one.
            EXPECT_EQ(byte(3), c.FirstBlock + 1);  // big-endian next free block
        } else {
            // A dBase III file works with 512-byte blocks but has 0 in this header field; the
            // other versions record the real size.
            EXPECT_EQ(byte(20) | byte(21) << 8, c.Version == core::xBaseIII ? 0 : c.BlockSize);
            EXPECT_EQ(byte(0), c.FirstBlock + 1);
            // Byte 16 marks a dBase III memo file with 3 and stays 0 for the later versions.
            EXPECT_EQ(byte(16), c.Version == core::xBaseIII ? 3 : 0);
        }
    }
}

// Blocks begins at byte 512, so its first byte belongs to block 1 when blocks are 512 bytes long
// and to block 8 when they are 64.
struct Stored {
    const char* What;
    MemoKind Kind;
    TXBaseVersion Version;
    std::int32_t BlockSize;
    std::string Blocks;  // from byte 512
    std::int32_t Block;
    std::string Expected;
};

TEST_F(MemoFileTest, ReadsEachStoredFormAndSurvivesDamage)
{
    // One byte short of a block, so that a two-byte terminator is split across the block boundary.
    const std::string x511(511, 'x');
    // A dBase IV length counts its own 8-byte header: 0x0D is 13, which leaves 5 bytes, "Hello".
    // The length 0x1000 asks for 4088 bytes but only 600 are there, so the read stops at the end
    // of the file. A length below 8, a negative one or one above 256 MiB gives an empty memo. The
    // s suffix on the literals keeps their NUL bytes, which would otherwise end the string.
    const Stored cases[] = {
        {"dBase IV block header", kDbt, core::xBaseIV, 512, "\xFF\xFF\x08\x00\x0D\0\0\0HelloWorld"s,
         1, "Hello"},
        {"dBase IV file, block without signature", kDbt, core::xBaseIV, 512, "abc\x1A\x1Axyz", 1,
         "abc"},
        {"dBase III ended by 1A 00", kDbt, core::xBaseIII, 512, "abc\x1A\0xyz"s, 1, "abc"},
        {"dBase III table ignores a 1024 header word", kDbt, core::xBaseIII, 1024,
         std::string(512, ' ') + "second\x1A\x1A", 2, "second"},
        {"1A that ends one block and 1A that starts the next", kDbt, core::xBaseIII, 512,
         x511 + "\x1A\x1A\x1A", 1, x511},
        {"dBase III without terminator stops at the end", kDbt, core::xBaseIII, 512,
         x511 + "\x1A" + "tail", 1, x511 + "\x1A" + "tail"},
        {"FoxPro memo over two 64-byte blocks", kFpt, core::xFoxPro, 64,
         "\0\0\0\x01\0\0\0\x64"s + std::string(100, 'f'), 8, std::string(100, 'f')},
        {"FoxPro length of all ones: terminated", kFpt, core::xVisualFoxPro, 64,
         "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
         "ab\x1A\x1A",
         8,
         "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
         "ab"},
        {"FoxPro negative length", kFpt, core::xVisualFoxPro, 512, "\0\0\0\x01\x80\0\0\x01"s, 1,
         ""},
        {"FoxPro length above 256 MiB", kFpt, core::xVisualFoxPro, 512,
         "\0\0\0\x01\x10\0\0\x01"s + "data", 1, ""},
        {"dBase IV length below its header", kDbt, core::xBaseIV, 512,
         "\xFF\xFF\x08\x00\x07\0\0\0data"s, 1, ""},
        {"length past the end of the file", kDbt, core::xBaseIV, 512,
         "\xFF\xFF\x08\x00\x00\x10\0\0"s + std::string(600, 'y'), 1, std::string(600, 'y')},
        {"block past the end of the file", kDbt, core::xBaseIII, 512, "abc\x1A\x1A", 9, ""},
        {"block past 2 GiB", kDbt, core::xBaseIII, 512, "abc\x1A\x1A", 0x7FFFFFFF, ""},
        {"block 0 is the header", kDbt, core::xBaseIII, 512, "abc\x1A\x1A", 0, ""},
        {"negative block", kDbt, core::xBaseIII, 512, "abc\x1A\x1A", -3, ""},
    };
    // Damage must show up as empty or shortened text. An exception out of Open or ReadMemo would
    // fail the test.
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path path = dir_.Path() / "stored.memo";
        WriteFile(path, MemoBytes(c.Kind, c.BlockSize, c.Blocks));
        auto memo = OpenMemo(c.Kind, path, c.Version, pfReadOnly);
        EXPECT_EQ(Read(*memo, c.Block), c.Expected);
    }
}

struct Dialect {
    MemoKind Kind;
    TXBaseVersion Version;
};

// Write, append a longer one, rewrite the first in place, read every memo back; also the
// bytes of a 100-byte memo in 64-byte blocks and of a dBase III terminator.
TEST_F(MemoFileTest, WritesInPlaceOrAppendedAndReadsBack)
{
    const Dialect dialects[] = {
        {kDbt, core::xBaseIII},      {kDbt, core::xBaseIV},  {kFpt, core::xFoxPro},
        {kFpt, core::xVisualFoxPro}, {kDbt, core::xClipper},
    };
    const std::string text100(100, 'a');
    const std::string text600(600, 'b');
    for (const Dialect& d : dialects) {
        SCOPED_TRACE(d.Version);
        const fs::path path = dir_.Path() / "rw.memo";
        fs::remove(path);
        auto memo = OpenMemo(d.Kind, path, d.Version, pfReadWriteOpen);
        const std::int32_t block = memo->RecordSize();
        // The division is exact for the block sizes that arise here, 64 and 512; a size that
        // doesn't divide 512 would need rounding up, as in the test for new files.
        const std::int32_t first = 512 / block;

        const std::int32_t small = Write(*memo, 0, 0, text100);
        EXPECT_EQ(small, first);
        // The first memo holds one 512-byte block, or two of 64 bytes in FoxPro 2.x. 600 bytes fit
        // in neither, so the text is appended and the old block is left alone.
        const std::int32_t large = Write(*memo, small, 100, text600);  // no longer fits
        EXPECT_GT(large, small);
        EXPECT_EQ(Write(*memo, large, 600, "short"), large);  // in place
        // Empty text gives block 0, meaning no memo, and nothing is written. That is why the next
        // read still finds the 100 bytes in the old block.
        EXPECT_EQ(Write(*memo, small, 100, ""), 0);

        EXPECT_EQ(Read(*memo, small), text100);
        EXPECT_EQ(Read(*memo, large), "short");
        // Shortening the second memo doesn't give its spare blocks back; a new memo still goes
        // behind it.
        const std::int32_t third = Write(*memo, 0, 0, "third");
        EXPECT_GT(third, large);
        EXPECT_EQ(Read(*memo, third), "third");
        // The assignment below opens the new object before it destroys the old one, so the file
        // has to be closed explicitly first. Reading through a new object shows that the memo is
        // on disk and not just in memory.
        memo->Close();
        memo = OpenMemo(d.Kind, path, d.Version, pfReadOnly);
        EXPECT_EQ(Read(*memo, third), "third");
    }
}

TEST_F(MemoFileTest, WrittenBlocksHoldHeaderDataAndPadding)
{
    const fs::path fpt = dir_.Path() / "blocks.fpt";
    auto memo = OpenMemo(kFpt, fpt, core::xFoxPro, pfExclusiveOpen);
    EXPECT_EQ(Write(*memo, 0, 0, std::string(100, 'f')), 8);
    memo->Close();
    // FoxPro puts 8 bytes before the text, four for the type and four for the length, high byte
    // first. 8 + 100 bytes need two 64-byte blocks, and the remaining 20 are filled with NULs.
    EXPECT_EQ(ReadFile(fpt).substr(512),
              "\0\0\0\x01\0\0\0\x64"s + std::string(100, 'f') + std::string(20, '\0'));

    // Data that leaves one byte in its block: the second 0x1A spills into the next block.
    const fs::path dbt = dir_.Path() / "blocks.dbt";
    memo = OpenMemo(kDbt, dbt, core::xBaseIII, pfExclusiveOpen);
    EXPECT_EQ(Write(*memo, 0, 0, std::string(511, 'd')), 1);
    memo->Close();
    // 511 bytes of text, two terminators and 511 blanks make 1024 bytes, two whole blocks. The
    // padding here is blanks, unlike the NULs of FoxPro.
    EXPECT_EQ(ReadFile(dbt).substr(512),
              std::string(511, 'd') + "\x1A\x1A" + std::string(511, ' '));
}

// Both objects opened before either wrote: the second append must see the first one's.
TEST_F(MemoFileTest, AppendRereadsTheNextFreeBlock)
{
    const fs::path path = dir_.Path() / "shared.dbt";
    auto one = OpenMemo(kDbt, path, core::xBaseIV, pfReadWriteOpen);
    auto two = OpenMemo(kDbt, path, core::xBaseIV, pfReadWriteOpen);
    // 700 bytes and the 8-byte block header take blocks 1 and 2, so the next free block becomes 3.
    // The second object was opened when it was still 1; if it relied on that number it would
    // overwrite this memo.
    const std::int32_t a = Write(*one, 0, 0, std::string(700, 'a'));
    const std::int32_t b = Write(*two, 0, 0, "b");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(Read(*two, a), std::string(700, 'a'));
}

// A header whose next free block is 0 must not send a memo into the header's own bytes.
TEST_F(MemoFileTest, AppendNeverLandsInTheHeader)
{
    const fs::path path = dir_.Path() / "zero.fpt";
    WriteFile(path, MemoBytes(kFpt, 64, ""));
    auto memo = OpenMemo(kFpt, path, core::xFoxPro, pfExclusiveOpen);
    // The stored next free block of 0 is raised to 512 / 64 = 8, the first block behind the
    // header.
    EXPECT_EQ(Write(*memo, 0, 0, "hello"), 8);
    memo->Close();
    // The append also repairs the header: the next free block is now 9, and the block size of 0x40
    // is kept.
    EXPECT_EQ(ReadFile(path).substr(0, 8), "\0\0\0\x09\0\0\0\x40"s);
}

TEST_F(MemoFileTest, DbaseIIIAppendMarksTheHeaderVersion)
{
    const fs::path path = dir_.Path() / "old.dbt";
    // The block size is left at 0, as new dBase III files have it.
    std::string bytes = MemoBytes(kDbt, 0, "");
    bytes[0] = 1;  // next free block
    WriteFile(path, bytes);
    auto memo = OpenMemo(kDbt, path, core::xBaseIII, pfReadWriteOpen);
    EXPECT_EQ(Write(*memo, 0, 0, "text"), 1);
    memo->Close();
    // The next free block goes from 1 to 2 and byte 16 from 0 to 3, while the 15 bytes between
    // them stay zero.
    EXPECT_EQ(ReadFile(path).substr(0, 17), "\x02"s + std::string(15, '\0') + "\x03");
}

TEST_F(MemoFileTest, NullMemoReadsEmptyAndDropsWrites)
{
    TNullMemoFile memo;
    memo.SetFileName(dir_.File("missing.dbt"));
    memo.SetDbfVersion(core::xBaseIV);
    memo.Open();
    EXPECT_EQ(memo.RecordSize(), 0);
    EXPECT_EQ(Read(memo, 1), "");
    // The block number comes back as it was given, although the text is dropped; the real memo
    // files return 0 only when the text itself is empty.
    EXPECT_EQ(Write(memo, 5, 0, "lost"), 5);
    EXPECT_TRUE(memo.LockPage(0, false));
    memo.Close();
    // Neither Open nor the write may leave a file behind.
    EXPECT_FALSE(fs::exists(dir_.Path() / "missing.dbt"));
}

}  // namespace
}  // namespace tessomar::dbf
