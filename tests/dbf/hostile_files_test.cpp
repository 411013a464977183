// Files made to break the engine, each the smallest form of a fault that fuzzing found:
// they read cleanly or fail with the engine's message, and what is written reads back.
// Faults that show as undefined behaviour need the sanitizer build to be seen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/field_codec.h"
#include "dbf/memo_file.h"
#include "dbf/stream.h"

namespace tessomar::dbf {
namespace {

const std::filesystem::path kData = std::filesystem::path(TESSOMAR_TEST_DATA_DIR) / "dbf";

void Load(const std::string& name, TMemoryStream& stream)
{
    std::ifstream in(kData / name, std::ios::binary);
    ASSERT_TRUE(in) << (kData / name);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.Seek(0);
}

std::string Contents(const TMemoryStream& stream)
{
    return std::string(stream.Data().begin(), stream.Data().end());
}

// A memo file of the fixtures, opened over a copy of it in `file`.
std::unique_ptr<TMemoFile> OpenMemo(const std::string& name, core::TXBaseVersion version,
                                    TMemoryStream& file)
{
    Load(name, file);
    std::unique_ptr<TMemoFile> memo;
    if (version == core::xVisualFoxPro) {
        memo = std::make_unique<TFoxProMemoFile>();
    } else {
        memo = std::make_unique<TDbaseMemoFile>();
    }
    memo->SetMode(pfMemoryOpen);
    memo->SetStream(&file);
    memo->SetDbfVersion(version);
    memo->Open();
    return memo;
}

// Opens a table read-only and reads every field of every record in its own type, in both
// value forms. Answers the engine's message when it refuses the table, else "".
std::string ReadEveryField(const std::string& name)
{
    TDbfFile file;
    file.SetFileName((kData / name).string());
    file.SetMode(pfReadOnly);
    try {
        file.Open();
    } catch (const core::EDbfError& error) {
        return error.what();
    }
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    std::vector<std::uint8_t> value;
    for (std::int32_t recno = 1; recno <= file.RecordCount(); ++recno) {
        EXPECT_EQ(file.ReadRecord(recno, record.data()), file.RecordSize());
        for (int i = 0; i < file.FieldDefs().Count(); ++i) {
            const TDbfFieldDef& def = file.FieldDefs()[i];
            for (const bool native : {false, true}) {
                value.assign(TFieldCodec::ValueSize(def, def.FieldType(), native) + 1, 0);
                file.Codec().GetFieldData(def, def.FieldType(), record.data(), value.data(),
                                          value.size(), native);
            }
        }
    }
    return {};
}

TEST(HostileFilesTest, TablesReadCleanlyOrFailWithTheEngineMessage)
{
    struct Case {
        const char* File;
        const char* Error;
    };
    const Case cases[] = {
        // A null-flags field of length 0 that starts where the record ends.
        {"vfp_null_flags_field_of_length_0.dbf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(ReadEveryField(c.File), c.Error);
    }
}

// Blocks exactly as long as a block header: the header fills the first block of a memo
// and the text goes on in the blocks after it.
TEST(HostileFilesTest, BlocksAsLongAsTheBlockHeaderStillHoldMemos)
{
    struct Case {
        const char* File;
        core::TXBaseVersion Version;
    };
    for (const Case& c : {Case{"memo_block_size_8.dbt", core::xBaseIV},
                          Case{"memo_block_size_8.fpt", core::xVisualFoxPro}}) {
        SCOPED_TRACE(c.File);
        TMemoryStream file;
        const std::unique_ptr<TMemoFile> memo = OpenMemo(c.File, c.Version, file);
        ASSERT_EQ(memo->RecordSize(), 8);

        const std::string texts[] = {"eleven char", "then one of nineteen"};
        std::int32_t blocks[] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            TMemoryStream source;
            source.Write(texts[i].data(), static_cast<std::int64_t>(texts[i].size()));
            memo->WriteMemo(blocks[i], 0, source);
        }
        EXPECT_EQ(blocks[0], 64);
        EXPECT_EQ(blocks[1], 64 + 1 + 2);  // after the header block and two of text
        EXPECT_FALSE(memo->WriteError());
        for (int i = 0; i < 2; ++i) {
            TMemoryStream back;
            memo->ReadMemo(blocks[i], back);
            EXPECT_EQ(Contents(back), texts[i]);
        }
    }
}

// Blocks smaller than a block header: the header spans the blocks it needs, and the data
// goes on after it.
TEST(HostileFilesTest, BlocksSmallerThanTheBlockHeaderHoldWholeMemos)
{
    struct Case {
        const char* File;
        core::TXBaseVersion Version;
        std::int32_t BlockSize;
        std::int32_t FirstBlock;  // the first after the 512-byte header
    };
    for (const Case& c : {Case{"memo_block_size_4.dbt", core::xBaseIV, 4, 128},
                          Case{"memo_block_size_3.fpt", core::xVisualFoxPro, 3, 171}}) {
        SCOPED_TRACE(c.File);
        TMemoryStream file;
        const std::unique_ptr<TMemoFile> memo = OpenMemo(c.File, c.Version, file);
        ASSERT_EQ(memo->RecordSize(), c.BlockSize);
        // The second memo follows the blocks of the first: its header and eleven bytes.
        const std::int32_t second = c.FirstBlock + (8 + 11 + c.BlockSize - 1) / c.BlockSize;
        for (const auto& [block, text] :
             {std::pair{c.FirstBlock, "eleven char"}, std::pair{second, "then one of nineteen"}}) {
            TMemoryStream back;
            EXPECT_EQ(memo->ReadMemo(block, back), mrWhole);
            EXPECT_EQ(Contents(back), text);
        }
    }
}

}  // namespace
}  // namespace tessomar::dbf
