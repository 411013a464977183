// Opens every real table of the fixture folder read-only and compares what the engine
// sees with the sidecar: dialect, fields, record count, every recorded value and memo
// block number (memo contents are the memo files' tests).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbf/dbf_file.h"
#include "dbf/lang_driver.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using namespace sidecar;
namespace fs = std::filesystem;

// Checks one table from the outside in: whether it opens, then header, field definitions and
// records. The ASSERT macros return from this function, so a fatal mismatch ends the checks of
// this table only and the caller's loop goes on with the next sidecar.
void CheckTable(const fs::path& sidecarPath)
{
    const QJsonObject sidecar = Load(sidecarPath);
    // Two stems take off both extensions: "x.expected.json" becomes "x", the key the exception
    // lists are looked up by.
    const std::string name = sidecarPath.stem().stem().string();
    const fs::path table =
        sidecarPath.parent_path() / sidecar["table_file"].toString().toStdString();
    SCOPED_TRACE(name);

    TDbfFile file;
    file.SetFileName(table.string());
    file.SetMode(pfReadOnly);
    // A refusal passes only for a table listed in kRefused, and only with the listed message; the
    // check after this block fails a listed table that opens, so the list has to match in both
    // directions.
    try {
        file.Open();
    } catch (const EDbfError& error) {
        const auto refused = kRefused.find(name);
        ASSERT_NE(refused, kRefused.end()) << error.what();
        EXPECT_EQ(error.what(), refused->second);
        return;
    }
    ASSERT_EQ(kRefused.count(name), 0u) << "opened a table expected to be refused";

    const QJsonObject header = sidecar["header"].toObject();
    EXPECT_EQ(TableLevel(file.DbfVersion()), header["table_level"].toInt());
    EXPECT_EQ(file.RecordCount(), header["file_derived_record_count"].toInt());
    // The key may be there without a number, as JSON null is, and toInt() would turn that into 0;
    // such a table has no code page to compare.
    if (header.contains("declared_code_page") && header["declared_code_page"].isDouble()) {
        EXPECT_EQ(file.FileCodePage(),
                  static_cast<TCodePage>(header["declared_code_page"].toInt()));
    }

    // Names and text are compared in the code page the sidecar was decoded with, which is kept
    // apart from the one the header declares.
    const auto codePage =
        static_cast<TCodePage>(sidecar["text_decoding"].toObject()["code_page_used"].toInt());
    const QJsonArray fields = sidecar["fields"].toArray();
    ASSERT_EQ(file.FieldDefs().Count(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        const QJsonObject field = fields[i].toObject();
        const TDbfFieldDef& def = file.FieldDefs()[i];
        EXPECT_TRUE(SameName(def.FieldName(), field["name"].toString(), codePage))
            << def.FieldName();
        EXPECT_EQ(std::string(1, def.NativeFieldType()),
                  field["type"].toString().toUpper().toStdString());
        EXPECT_EQ(def.StoredSize(), field["length"].toInt()) << def.FieldName();
        EXPECT_EQ(def.Offset(), field["offset"].toInt()) << def.FieldName();
    }

    // Tables listed here have had their header and field definitions compared by now; only their
    // records are left out.
    if (kValuesNotCompared.count(name) != 0) {
        return;
    }
    // One buffer serves every record. It holds the whole record, with the deletion flag in byte 0.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    for (const QJsonValue entry : Records(sidecar)) {
        const QJsonObject object = entry.toObject();
        const int recno = object["recno"].toInt();
        // The record is fetched by the sidecar's own number, not by its place in the array. A
        // short read fails here, before leftover bytes of the previous record could be compared.
        ASSERT_EQ(file.ReadRecord(recno, record.data()), file.RecordSize()) << recno;
        EXPECT_EQ(record[0] == '*', object["deleted"].toBool()) << recno;
        const QJsonObject values = object["values"].toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const TDbfFieldDef* def = FindField(file.FieldDefs(), it.key(), codePage);
            ASSERT_NE(def, nullptr) << it.key().toStdString();
            if (kFieldsNotCompared.count({name, def->FieldName()}) != 0) {
                continue;
            }
            // The sidecar's reader ignores Visual FoxPro null flags; a field flagged
            // null has no value whatever its bytes hold.
            if (file.IsNullFlagSet(record.data(), *def, nfNullFlag)) {
                // With no buffer and size 0 the call only tells whether there is a value, which
                // for a null field has to be false.
                EXPECT_FALSE(file.Codec().GetFieldData(*def, def->FieldType(), record.data(),
                                                       nullptr, 0, false));
                continue;
            }
            SCOPED_TRACE("record " + std::to_string(recno) + ", " + def->FieldName());
            CheckValue(file.Codec(), *def, record.data(), it.value(), codePage);
        }
        // Memo block numbers come from the same record bytes but stand in an object of their own
        // in the sidecar, so they are checked once per record, after its values.
        CheckMemoPointers(file.Codec(), file.FieldDefs(), record.data(),
                          object["memo_pointers"].toObject(), codePage);
    }
}

TEST(DbfFileFixtureTest, EveryTableOpensAsItsSidecarSays)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    int tables = 0;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        const std::string file = entry.path().filename().string();
        // 14 is the length of ".expected.json", so a name made of the suffix alone is passed over.
        if (file.size() > 14 && file.ends_with(".expected.json")) {
            CheckTable(entry.path());
            ++tables;
        }
    }
    // A folder that exists but holds no sidecar would otherwise pass without checking anything.
    EXPECT_GT(tables, 0);
}

// Null-flag bits go to the nullable fields in field order, one each: in this table the
// seven nullable fields take bits 0 to 6, so the stored flag byte 0x20 marks MASINA
// (the sixth of them), not the sixth field of the table.
TEST(DbfFileFixtureTest, NullFlagBitsFollowNullableFieldOrder)
{
    const fs::path table = fs::path(kFixtures) / "vfp_cp1250_with_cdx.dbf";
    if (!fs::exists(table)) {
        GTEST_SKIP() << "no fixture " << table;
    }
    TDbfFile file;
    file.SetFileName(table.string());
    file.SetMode(pfReadOnly);
    file.Open();
    // Expected null positions in field order, -1 for a field that can't be null. COD and DENUMIRE
    // take no bit, so MASINA, the eighth field, has bit 5, and 1 << 5 is 0x20. Were bits counted
    // over all fields, the same byte would mark BI_NUMAR.
    const std::vector<std::pair<std::string, int>> positions = {
        {"COD", -1},     {"DENUMIRE", -1}, {"CONT_VAN", 0}, {"TEL", 1},   {"BI_SERIE", 2},
        {"BI_NUMAR", 3}, {"BI_POL", 4},    {"MASINA", 5},   {"BLOCAT", 6}};
    std::vector<std::uint8_t> record(static_cast<std::size_t>(file.RecordSize()));
    ASSERT_EQ(file.ReadRecord(4, record.data()), file.RecordSize());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const TDbfFieldDef& def = file.FieldDefs()[static_cast<int>(i)];
        EXPECT_EQ(def.FieldName(), positions[i].first);
        EXPECT_EQ(def.NullPosition(), positions[i].second) << def.FieldName();
        // No field here has a bit for variable length, so the null bits follow each other without
        // gaps.
        EXPECT_EQ(def.VarLengthPosition(), -1) << def.FieldName();
        EXPECT_EQ(file.IsNullFlagSet(record.data(), def, nfNullFlag), def.FieldName() == "MASINA")
            << def.FieldName();
    }
}

}  // namespace
}  // namespace tessomar::dbf
