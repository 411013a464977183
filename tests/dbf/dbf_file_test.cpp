/*
 * Builds small tables byte by byte, writes them to a temporary folder and opens them to check how
 * headers and field descriptors are read, corrected or refused. TableBytes makes the image, and
 * the fixture class writes it, opens it and reads the file back. Since header values are given
 * apart from the records, or patched afterwards, a test can make the two disagree. The last tests
 * go the other way: they create tables through the engine and reopen them with a second file
 * object, so that what is checked comes from disk.
 */
#include "dbf/dbf_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/text.h"
#include "dbf/field_text.h"

namespace tessomar::dbf {
namespace {

using namespace core;
namespace fs = std::filesystem;

// One field as its 32-byte descriptor stores it. Length and Decimals each go into a single byte,
// so a longer FoxPro character field has to be given split, as low byte and high byte.
struct Descriptor {
    std::string Name;
    char Letter;
    int Length;
    int Decimals = 0;
    std::uint8_t Flags = 0;
};

// The bytes of a table with 32-byte descriptors.
std::vector<std::uint8_t> TableBytes(std::uint8_t version, std::uint8_t language,
                                     const std::vector<Descriptor>& fields,
                                     const std::vector<std::string>& records, int headerCount,
                                     bool terminator = true, int extraHeader = 0)
{
    // The count starts at 1 for the deletion flag, so each record string passed in must begin with
    // that flag: " x" is a live record of a one-character field.
    int recordLength = 1;
    for (const Descriptor& d : fields) {
        // For version 0xF5 the decimals of a character field are the high byte of its length: 0x2C
        // and 1 give 44 + 256 = 300.
        recordLength += d.Length + (version == 0xF5 && d.Letter == 'C' ? 256 * d.Decimals : 0);
    }
    // One field with a terminator gives 32 + 32 + 1 = 65 bytes. Extra header bytes follow the
    // terminator and stay zero.
    const int headerLength =
        32 + 32 * static_cast<int>(fields.size()) + (terminator ? 1 : 0) + extraHeader;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(headerLength), 0);
    bytes[0] = version;
    // Only the low byte of the count is written, so headerCount must stay below 256. It is not
    // derived from the records, which lets a test state a wrong count.
    bytes[4] = static_cast<std::uint8_t>(headerCount);
    bytes[8] = static_cast<std::uint8_t>(headerLength);
    bytes[9] = static_cast<std::uint8_t>(headerLength >> 8);
    bytes[10] = static_cast<std::uint8_t>(recordLength);
    bytes[11] = static_cast<std::uint8_t>(recordLength >> 8);
    bytes[29] = language;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::uint8_t* d = &bytes[32 + 32 * i];
        // The name is copied unchecked into a zeroed area. It has 11 bytes before the type letter
        // at offset 11; a longer name would be overwritten there.
        std::copy(fields[i].Name.begin(), fields[i].Name.end(), d);
        d[11] = static_cast<std::uint8_t>(fields[i].Letter);
        d[16] = static_cast<std::uint8_t>(fields[i].Length);
        d[17] = static_cast<std::uint8_t>(fields[i].Decimals);
        d[18] = fields[i].Flags;
    }
    if (terminator) {
        bytes[32 + 32 * fields.size()] = 0x0D;
    }
    // Records go in as they are, with no check against the record length in the header; callers
    // must pad every field to its full width.
    for (const std::string& record : records) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // 0x1A is the end-of-file mark after the last record.
    bytes.push_back(0x1A);
    return bytes;
}

class DbfFileTest : public ::testing::Test {
protected:
    // Calls without a name replace the same t.dbf, so a TDbfFile on an earlier image should be
    // done with it by then. The stream closes on return, which puts the bytes on disk before the
    // caller opens the path.
    std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "t.dbf")
    {
        const std::string path = dir_.File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<std::uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Open(TDbfFile& file, const std::string& path, TPagedFileMode mode)
    {
        file.SetFileName(path);
        file.SetMode(mode);
        file.Open();
    }
    // The message of the error that opening raises, or "" when it opens.
    std::string OpenError(const std::vector<std::uint8_t>& bytes)
    {
        // Declared outside the try block so that its state can still be examined after Open has
        // thrown: a refused table must not stay active.
        TDbfFile file;
        try {
            Open(file, Write(bytes), pfReadOnly);
        } catch (const EDbfError& error) {
            EXPECT_FALSE(file.Active());
            return error.what();
        }
        return "";
    }

    testing::TTempDir dir_{"dbf_file"};
};

// The version byte alone does not settle the level: 0x03 is level 3 with language byte 0 but level
// 4 with 0x57, and 0x8B changes between the same two levels.
TEST_F(DbfFileTest, DialectFromVersionAndLanguageByte)
{
    struct Case {
        std::uint8_t Version, Language;
        int Level;  // 0: refused
    };
    const std::vector<Descriptor> fields = {{"A", 'C', 1}};
    for (const Case c : {Case{0x03, 0, 3}, Case{0x03, 0x57, 4}, Case{0x83, 0, 3},
                         Case{0x8B, 0x01, 4}, Case{0x8B, 0, 3}, Case{0x30, 3, 30},
                         Case{0x31, 3, 30}, Case{0x32, 3, 30}, Case{0xF5, 0, 25}, Case{0xFB, 0, 25},
                         Case{0x02, 0, 25}, Case{0x05, 0, 25}, Case{0x8C, 0, 7}, Case{0x00, 0, 0},
                         Case{0x01, 0, 0}, Case{0x06, 0, 0}, Case{0x07, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.Version));
        auto bytes = TableBytes(c.Version, c.Language, fields, {" x"}, 1);
        // TableBytes knows only 32-byte descriptors, so this image is built anew. The header takes
        // 68 + 48 + 1 = 117 bytes, with the type letter 32 bytes into the descriptor and the
        // length right after it. The record is 2 bytes, flag and "x".
        if (c.Version == 0x8C) {  // dBase 7: 68-byte header, 48-byte descriptors
            bytes.assign(68 + 48 + 1, 0);
            bytes[0] = 0x8C;
            bytes[8] = 68 + 48 + 1;
            bytes[10] = 2;
            bytes[68] = 'A';
            bytes[68 + 32] = 'C';
            bytes[68 + 33] = 1;
            bytes[68 + 48] = 0x0D;
            bytes.push_back(' ');
            bytes.push_back('x');
        }
        TDbfFile file;
        if (c.Level == 0) {
            EXPECT_EQ(OpenError(bytes), "Invalid DBF file.");
            continue;
        }
        Open(file, Write(bytes), pfReadOnly);
        EXPECT_EQ(TableLevel(file.DbfVersion()), c.Level);
        ASSERT_EQ(file.FieldDefs().Count(), 1);
        EXPECT_EQ(file.FieldDefs()[0].FieldName(), "A");
    }
}

TEST_F(DbfFileTest, OpeningCorrectsTheHeaderOnDisk)
{
    // The header claims 100 records, while the file has 65 header bytes, 40 records of 2 bytes and
    // the end mark, 146 bytes in all.
    std::vector<std::string> records(40, " x");
    auto bytes = TableBytes(0x8B, 0x57, {{"A", 'C', 1}}, records, 100);
    // An old year makes sure that the date stamped on opening differs from the one written here.
    bytes[1] = 90;  // 1990
    const std::string path = Write(bytes);
    {
        // The inner scope destroys the file object before the bytes are read back from disk.
        TDbfFile file;
        Open(file, path, pfExclusiveOpen);
        EXPECT_EQ(file.RecordCount(), 40);
        EXPECT_EQ(file.MemoFile(), nullptr);
    }
    const auto after = Read(path);
    EXPECT_EQ(after[4], 40) << "the record count follows the file";
    // 0x8B without its top bit, 0x80, is 0x0B.
    EXPECT_EQ(after[0], 0x0B) << "no memo fields: the memo bit is cleared";
    TDate today;
    ASSERT_TRUE(DecodeDate(Today(), today));
    // The year is stored as an offset from 1900 in one byte, so 2024 would be 124.
    EXPECT_EQ(after[1], (today.Year - 1900) & 0xFF);
    EXPECT_EQ(after[2], today.Month);
    EXPECT_EQ(after[3], today.Day);
    // The correction is made in place: the file neither grows nor shrinks, and the end mark stays
    // last.
    EXPECT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after.back(), 0x1A);
}

TEST_F(DbfFileTest, ReadOnlyOpenLeavesTheFileAlone)
{
    // The count and the memo bit are wrong as in the test before. Read-only, the object still
    // reports the true count of 2, but not a byte on disk may change.
    const auto bytes = TableBytes(0x8B, 0x57, {{"A", 'C', 1}}, {" x", " y"}, 100);
    const std::string path = Write(bytes);
    TDbfFile file;
    Open(file, path, pfReadOnly);
    EXPECT_EQ(file.RecordCount(), 2);
    file.Close();
    EXPECT_EQ(Read(path), bytes);
}

TEST_F(DbfFileTest, DescriptorLayouts)
{
    // A FoxPro character field of 300 characters keeps the high byte in the decimals.
    TDbfFile fox;
    Open(fox,
         Write(TableBytes(0xF5, 0, {{"LONG", 'C', 0x2C, 1}, {"N", 'N', 3}},
                          {" " + std::string(300, 'a') + "  7"}, 1)),
         pfReadOnly);
    ASSERT_EQ(fox.FieldDefs().Count(), 2);
    EXPECT_EQ(fox.FieldDefs()[0].Size(), 300);
    // The decimals byte was used up as the high byte of the length, so it must not show up as a
    // precision too.
    EXPECT_EQ(fox.FieldDefs()[0].Precision(), 0);
    // 1 byte of deletion flag and 300 of LONG come before N.
    EXPECT_EQ(fox.FieldDefs()[1].Offset(), 301);

    // Without a terminator the descriptors end with the header; lower-case names are
    // read in upper case.
    TDbfFile plain;
    Open(plain,
         Write(TableBytes(0x03, 0, {{"name", 'C', 3}, {"_dbaselock", 'C', 16}},
                          {" abc" + std::string(16, ' ')}, 1, false),
               "plain.dbf"),
         pfReadOnly);
    ASSERT_EQ(plain.FieldDefs().Count(), 2);
    EXPECT_EQ(plain.FieldDefs()[0].FieldName(), "NAME");
    // The lookup must give the very definition held in the list, not an equal copy, hence the
    // comparison of addresses.
    EXPECT_EQ(plain.GetFieldInfo("name"), &plain.FieldDefs()[0]);
    ASSERT_NE(plain.LockField(), nullptr);
    EXPECT_EQ(plain.LockField()->FieldName(), "_DBASELOCK");

    // A Visual FoxPro backlink area after the terminator is not read as descriptors.
    TDbfFile vfp;
    // The header is 32 + 32 + 1 + 263 = 328 bytes long. Reading descriptors up to the header's end
    // would take the zeros after the terminator for more fields.
    Open(vfp, Write(TableBytes(0x30, 3, {{"A", 'C', 2}}, {" ab"}, 1, true, 263), "vfp.dbf"),
         pfReadOnly);
    EXPECT_EQ(vfp.FieldDefs().Count(), 1);
    // The memo extension follows from the dialect even though this table has no memo field.
    EXPECT_EQ(vfp.GetMemoExt(), ".fpt");

    // A table of no fields at all.
    TDbfFile none;
    Open(none, Write(TableBytes(0x03, 0, {}, {" "}, 1), "none.dbf"), pfReadOnly);
    EXPECT_EQ(none.FieldDefs().Count(), 0);
    // The deletion flag alone makes up the record.
    EXPECT_EQ(none.RecordSize(), 1);
}

// Each image has one fault. A bad descriptor gives the longer message, while a header that can't
// be used at all, such as one stating 20 bytes or a file of a single byte, gives the short one.
TEST_F(DbfFileTest, DamagedFilesAreRefused)
{
    const std::string invalidField = "Invalid DBF file. Invalid field definition.";
    auto tooLong = TableBytes(0x03, 0, {{"A", 'C', 5}}, {" abcde"}, 1);
    tooLong[10] = 1;  // record length 1: the 5-byte field starts past the record's end
    auto unknown = TableBytes(0x03, 0, {{"A", 'X', 5}}, {" abcde"}, 1);
    auto noName = TableBytes(0x03, 0, {{"", 'C', 5}}, {" abcde"}, 1);
    // The letter V belongs to Visual FoxPro, so under version 0x03 it is refused like an unknown
    // letter.
    auto vfpOnly = TableBytes(0x03, 0, {{"A", 'V', 5}}, {" abcde"}, 1);
    auto shortHeader = TableBytes(0x03, 0, {{"A", 'C', 5}}, {" abcde"}, 1);
    shortHeader[8] = 20;
    auto cut = TableBytes(0x03, 0, {{"A", 'C', 5}, {"B", 'C', 5}}, {}, 0);
    cut.resize(50);  // the second descriptor runs past the end of the file
    cut[8] = 0xFF;
    EXPECT_EQ(OpenError(tooLong), invalidField);
    EXPECT_EQ(OpenError(unknown), invalidField);
    EXPECT_EQ(OpenError(noName), invalidField);
    EXPECT_EQ(OpenError(vfpOnly), invalidField);
    EXPECT_EQ(OpenError(shortHeader), "Invalid DBF file.");
    EXPECT_EQ(OpenError(cut), invalidField);
    EXPECT_EQ(OpenError({0x03}), "Invalid DBF file.");
}

TEST_F(DbfFileTest, MemoFileFollowsTheTableName)
{
    // The record is a deletion flag and a block number, 1, right-aligned in ten characters.
    const auto bytes = TableBytes(0x83, 0, {{"NOTE", 'M', 10}}, {"          1"}, 1);
    TDbfFile upper;
    Open(upper, Write(bytes, "DATA.DBF"), pfReadOnly);
    EXPECT_EQ(upper.GetMemoExt(), ".DBT");
    EXPECT_EQ(upper.MemoFileName(), dir_.File("DATA.DBT"));
    ASSERT_NE(upper.MemoFile(), nullptr) << "read-only without memo: the null memo file";
    EXPECT_FALSE(fs::exists(dir_.Path() / "DATA.DBT"));
    // Where file names ignore case, DATA.DBF and data.dbf are the same file, so the first object
    // lets go before the second image is written.
    upper.Close();

    TDbfFile lower;
    Open(lower, Write(bytes, "data.dbf"), pfReadWriteOpen);
    EXPECT_TRUE(fs::exists(dir_.Path() / "data.dbt")) << "a missing memo file is created";
    EXPECT_TRUE(lower.HasBlob());
}

TEST_F(DbfFileTest, CreatedTablesReadBack)
{
    struct Field {
        const char* Name;
        TFieldType Type;
        int Size;
        bool Nullable;
    };
    // A null MemoExt means that the case has no memo field and no memo file is looked for.
    struct Case {
        TXBaseVersion Version;
        std::vector<Field> Fields;
        const char* MemoExt;
    };
    const Case cases[] = {
        {xBaseIII,
         {{"name", ftString, 20, false},
          {"qty", ftInteger, 0, false},
          {"born", ftDate, 0, false},
          {"notes", ftMemo, 0, false}},
         ".dbt"},
        {xBaseIV, {{"ok", ftBoolean, 0, false}, {"price", ftFloat, 0, false}}, nullptr},
        {xBaseVII,
         {{"id", ftAutoInc, 0, false},
          {"stamp", ftDateTime, 0, false},
          {"count", ftInteger, 0, false}},
         nullptr},
        {xFoxPro, {{"long", ftString, 300, false}, {"memo", ftMemo, 0, false}}, ".fpt"},
        {xVisualFoxPro,
         {{"name", ftString, 10, true},
          {"bytes", ftVarBytes, 6, false},
          {"price", ftCurrency, 0, true},
          {"when", ftDateTime, 0, false}},
         nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(TableLevel(c.Version));
        TDbfFieldDefs defs;
        defs.SetVersion(c.Version);
        for (const Field& f : c.Fields) {
            TDbfFieldDef& def = defs.AddFieldDef();
            def.AssignFromDataset(f.Name, f.Type, f.Size, 0, false);
            // Any position from 0 up marks the field as nullable here. Both nullable fields of the
            // Visual FoxPro case get 0, and after reopening only the sign is compared, not the
            // bit.
            def.SetNullPosition(f.Nullable ? 0 : -1);
        }
        const std::string path = dir_.File("created" + std::to_string(++n) + ".dbf");
        {
            // The order matters: version, name and mode are set before Open, and FinishCreate then
            // lays out the table from the definitions. Leaving the scope closes the file, so the
            // second object starts from what is on disk.
            TDbfFile file;
            file.SetDbfVersion(c.Version);
            file.SetFileName(path);
            file.SetMode(pfExclusiveCreate);
            file.Open();
            file.FinishCreate(defs, 0);
            EXPECT_FALSE(file.WriteError());
        }
        TDbfFile file;
        Open(file, path, pfReadOnly);
        EXPECT_EQ(file.DbfVersion(), c.Version);
        EXPECT_EQ(file.RecordCount(), 0);
        // At least as many, not exactly: the engine may add a field of its own, such as the one
        // holding null flags. The requested fields come first, so the indexes still match.
        ASSERT_GE(file.FieldDefs().Count(), static_cast<int>(c.Fields.size()));
        for (std::size_t i = 0; i < c.Fields.size(); ++i) {
            const TDbfFieldDef& def = file.FieldDefs()[static_cast<int>(i)];
            EXPECT_EQ(def.FieldName(), core::AsciiUpperCase(c.Fields[i].Name));
            // Type letter and size are compared with defs, not with the case, which gives size 0
            // for types such as ftInteger.
            EXPECT_EQ(def.NativeFieldType(), defs[static_cast<int>(i)].NativeFieldType());
            EXPECT_EQ(def.Size(), defs[static_cast<int>(i)].Size());
            EXPECT_EQ(def.NullPosition() >= 0, c.Fields[i].Nullable) << def.FieldName();
        }
        if (c.MemoExt != nullptr) {
            EXPECT_TRUE(fs::exists(fs::path(path).replace_extension(c.MemoExt)));
        }
        // Even a table without records ends with the end mark.
        EXPECT_EQ(Read(path).back(), 0x1A);
    }
}

TEST_F(DbfFileTest, NullFlagsOfACreatedTableSurviveReopening)
{
    TDbfFieldDefs defs;
    defs.SetVersion(xVisualFoxPro);
    TDbfFieldDef& name = defs.AddFieldDef();
    name.AssignFromDataset("NAME", ftString, 10, 0, false);
    name.SetNullPosition(0);
    TDbfFieldDef& qty = defs.AddFieldDef();
    qty.AssignFromDataset("QTY", ftInteger, 0, 0, false);
    qty.SetNullPosition(0);
    const std::string path = dir_.File("nulls.dbf");
    // Declared outside the scope because the writing and the reading part share it as their record
    // buffer.
    std::vector<std::uint8_t> record;
    {
        TDbfFile file;
        file.SetDbfVersion(xVisualFoxPro);
        file.SetFileName(path);
        file.SetMode(pfExclusiveCreate);
        file.Open();
        file.FinishCreate(defs, 0);
        // The record size is asked for only after FinishCreate has been given the fields.
        record.resize(static_cast<std::size_t>(file.RecordSize()));
        // After this only QTY, field 1, is given a value. NAME is left as InitRecord made it and
        // has to come back as null.
        file.InitRecord(record.data());
        const std::int32_t seven = 7;
        file.SetFieldData(1, ftInteger, &seven, sizeof seven, record.data(), false);
        file.WriteRecord(1, record.data());
    }
    TDbfFile file;
    Open(file, path, pfReadOnly);
    ASSERT_NE(file.NullField(), nullptr);
    // Reading over the same buffer replaces the bytes prepared above, so the checks below see the
    // stored record.
    ASSERT_EQ(file.ReadRecord(1, record.data()), file.RecordSize());
    // No buffer is passed because only the answer counts: false means that NAME is null.
    EXPECT_FALSE(file.GetFieldData(0, ftString, record.data(), nullptr, 0, false));
    std::int32_t qtyValue = 0;
    ASSERT_TRUE(file.GetFieldData(1, ftInteger, record.data(), &qtyValue, sizeof qtyValue, false));
    EXPECT_EQ(qtyValue, 7);
}

}  // namespace
}  // namespace tessomar::dbf
