// Walks every real table of the fixture folder through the table dataset, as the wizard
// does, and compares what it shows with the sidecar: the visible records and their
// numbers, the counts, the fields and every recorded value, memos through blob streams.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "common/records_end_early.h"
#include "dbf/dbf_table.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using namespace sidecar;
using dataset::TField;
using dataset::TFieldValue;
namespace fs = std::filesystem;

// Memos the reader takes from the wrong blocks: it ignores the block size the .dbt
// header states (1024 and 64 bytes here) and reads 512-byte blocks.
const std::set<std::string> kMemosNotCompared = {
    "DBASE4_MDX_SIX_TAGS",
    "bde_dbase4_memo_64_byte_blocks",
};

// The dataset field that shows data-file field `index`, or null for a hidden one.
const TField* ShownField(const TDbfTable& table, int index)
{
    const TDbfFieldDef& def = (*table.DbfFieldDefs())[index];
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (&table.DbfFieldDef(table.Fields(i)) == &def) {
            return &table.Fields(i);
        }
    }
    return nullptr;
}

// Memo fields whose contents the sidecar's reader gets wrong: it stops this binary memo
// (a JPEG) at its first 0x1F byte, long before the length its block header states.
const std::set<std::pair<std::string, std::string>> kMemoFieldsNotCompared = {
    {"dbase4_memo_float", "IMAGE"},
};

// The sidecar keeps one value per name: that of the last field of the name. It shows
// field names byte for byte (Latin-1) and value keys through the table's code page.
int LastFieldNamed(const QJsonArray& fields, const QString& key, TCodePage codePage)
{
    for (int i = static_cast<int>(fields.size()) - 1; i >= 0; --i) {
        const QString name = fields[i].toObject()["name"].toString();
        const QString decoded =
            QString::fromStdString(ToUtf8(codePage, name.toLatin1().toStdString()));
        if (name.compare(key, Qt::CaseInsensitive) == 0 ||
            SameText(AsciiUpper(decoded), AsciiUpper(key))) {
            return i;
        }
    }
    return -1;
}

std::string Hex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex(' ').toStdString();
}

// Memo text: the reader of the sidecar reads dBase IV memos on past the length their
// block header states, so its text may go on after ours.
void CheckMemoText(const QString& ours, const QString& theirs, bool dbaseFile)
{
    if (dbaseFile && theirs.size() > ours.size()) {
        EXPECT_TRUE(SameText(ours, theirs.left(ours.size())))
            << ours.toStdString() << " / " << theirs.toStdString();
    } else {
        EXPECT_TRUE(SameText(ours, theirs)) << ours.toStdString() << " / " << theirs.toStdString();
    }
}

void CheckFieldValue(const TField& field, const TDbfFieldDef& def, const QJsonValue& expected,
                     TCodePage codePage)
{
    const TFieldValue value = field.Value();
    const char letter = def.NativeFieldType();
    // The reader ignores Visual FoxPro null flags: a field flagged null has no value here.
    if (def.NullPosition() >= 0 && dataset::IsNullValue(value)) {
        return;
    }
    // Blank text has no value here; the reader gives the empty text.
    if (expected.isNull() || expected == QJsonValue("")) {
        EXPECT_TRUE(dataset::IsNullValue(value) || value == TFieldValue(std::string()));
        return;
    }
    if (expected.isObject()) {
        const QJsonObject object = expected.toObject();
        if (object.contains("decimal")) {
            const auto* amount = std::get_if<double>(&value);
            ASSERT_NE(amount, nullptr);
            EXPECT_DOUBLE_EQ(*amount, object["decimal"].toString().toDouble());
        } else if (object.contains("bytes_hex")) {
            const auto* bytes = std::get_if<std::string>(&value);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(Hex(*bytes), object["bytes_hex"].toString().toStdString());
        }
        return;  // values the reader rejected or gave raw have nothing to compare with
    }
    if (expected.isBool()) {
        ASSERT_TRUE(std::holds_alternative<bool>(value));
        EXPECT_EQ(std::get<bool>(value), expected.toBool());
        return;
    }
    if (expected.isDouble()) {
        if (const auto* number = std::get_if<double>(&value)) {
            EXPECT_NEAR(*number, expected.toDouble(), 1e-9 * std::max(1.0, std::fabs(*number)));
        } else if (const auto* decimal = std::get_if<dataset::TDecimal>(&value)) {
            const double number = dataset::DecimalToFloat(*decimal);
            EXPECT_NEAR(number, expected.toDouble(), 1e-9 * std::max(1.0, std::fabs(number)));
        } else {
            ASSERT_TRUE(std::holds_alternative<std::int64_t>(value));
            EXPECT_EQ(std::get<std::int64_t>(value), expected.toInteger());
        }
        return;
    }
    if (letter == 'D' || letter == 'T' || letter == '@') {
        bool ok = false;
        const double wanted = IsoDate(expected.toString(), ok);
        ASSERT_TRUE(ok && std::holds_alternative<double>(value));
        EXPECT_NEAR(std::get<double>(value), wanted, 0.5 / kMSecsPerDay);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(value));
    QString text = QString::fromStdString(ToUtf8(codePage, std::get<std::string>(value)));
    if (IsBlobType(field.DataType())) {
        CheckMemoText(text, expected.toString(), !IsFoxProDialect(def.Version()));
        return;
    }
    while (text.endsWith(' ')) {
        text.chop(1);
    }
    if (letter == 'V') {
        // The reader shows variable-length fields whole, length byte included.
        EXPECT_TRUE(expected.toString().startsWith(text)) << text.toStdString();
    } else {
        EXPECT_TRUE(SameText(text, expected.toString()))
            << text.toStdString() << " / " << expected.toString().toStdString();
    }
}

// The field list: one definition per descriptor but the system columns, duplicate names
// numbered, sizes only for text and bytes.
void CheckFields(const TDbfTable& table, const QJsonArray& fields, TCodePage codePage)
{
    int shown = 0;
    std::map<QString, int> seen;
    for (int i = 0; i < fields.size(); ++i) {
        const QJsonObject field = fields[i].toObject();
        const TField* shownField = ShownField(table, i);
        const bool system = field["vfp_flags"].toString().toUInt(nullptr, 16) & 0x01;
        ASSERT_EQ(shownField == nullptr, system) << field["name"].toString().toStdString();
        if (system) {
            continue;
        }
        ++shown;
        const QString stored = AsciiUpper(field["name"].toString());
        const int occurrence = ++seen[stored];
        const QString expected = occurrence == 1 ? stored : stored + QString::number(occurrence);
        EXPECT_TRUE(SameName(shownField->FieldName(), expected, codePage))
            << shownField->FieldName() << " / " << expected.toStdString();
        EXPECT_EQ(table.FieldDefs().IndexOf(shownField->FieldName()), shownField->Index());
        const TFieldType type = shownField->DataType();
        const bool sized = type == ftString || type == ftBytes || type == ftVarBytes;
        EXPECT_EQ(shownField->Size(), sized ? table.DbfFieldDef(*shownField).Size() : 0);
    }
    EXPECT_EQ(table.FieldCount(), shown);
}

void CheckTable(const fs::path& sidecarPath)
{
    const QJsonObject sidecar = Load(sidecarPath);
    const std::string name = sidecarPath.stem().stem().string();
    SCOPED_TRACE(name);
    TDbfTable table;
    table.SetTableName(
        (sidecarPath.parent_path() / sidecar["table_file"].toString().toStdString()).string());
    table.SetReadOnly(true);
    try {
        table.Open();
    } catch (const EDbfError& error) {
        const auto refused = kRefused.find(name);
        ASSERT_NE(refused, kRefused.end()) << error.what();
        EXPECT_EQ(error.what(), refused->second);
        EXPECT_FALSE(table.Active());
        return;
    }
    ASSERT_EQ(kRefused.count(name), 0u) << "opened a table expected to be refused";

    const QJsonObject header = sidecar["header"].toObject();
    EXPECT_EQ(table.TableLevel(), header["table_level"].toInt());
    EXPECT_EQ(table.RecordCount(), sidecar["physical_records"].toInt());
    EXPECT_EQ(table.PhysicalRecordCount(), sidecar["physical_records"].toInt());
    const int live = tessomar::testing::LiveRecords(name, sidecar["live_records"].toInt());
    EXPECT_EQ(table.ExactRecordCount(), live);
    const auto codePage =
        static_cast<TCodePage>(sidecar["text_decoding"].toObject()["code_page_used"].toInt());
    const QJsonArray fields = sidecar["fields"].toArray();
    CheckFields(table, fields, codePage);

    std::map<int, QJsonObject> listed;
    for (const QJsonValue entry : Records(sidecar)) {
        listed[entry.toObject()["recno"].toInt()] = entry.toObject();
    }
    const bool compareValues = kValuesNotCompared.count(name) == 0;
    const bool compareMemos = kMemosNotCompared.count(name) == 0;
    int visible = 0;
    int lastRecNo = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++visible;
        EXPECT_GT(table.RecNo(), lastRecNo);
        lastRecNo = table.RecNo();
        EXPECT_EQ(table.PhysicalRecNo(), table.RecNo());
        EXPECT_FALSE(table.IsDeleted());
        const auto entry = listed.find(table.RecNo());
        if (entry == listed.end()) {
            continue;
        }
        const QJsonObject record = entry->second;
        listed.erase(entry);
        EXPECT_FALSE(record["deleted"].toBool()) << "deleted record shown: " << table.RecNo();
        const QJsonObject values = record["values"].toObject();
        for (auto it = values.begin(); compareValues && it != values.end(); ++it) {
            const int index = LastFieldNamed(fields, it.key(), codePage);
            ASSERT_GE(index, 0) << it.key().toStdString();
            const TField* field = ShownField(table, index);
            if (field == nullptr || (!compareMemos && IsBlobType(field->DataType())) ||
                kFieldsNotCompared.count({name, field->FieldName()}) != 0 ||
                kMemoFieldsNotCompared.count({name, field->FieldName()}) != 0) {
                continue;  // the hidden null flags, or what the reader gets wrong
            }
            SCOPED_TRACE("record " + std::to_string(table.RecNo()) + ", " + field->FieldName());
            CheckFieldValue(*field, table.DbfFieldDef(*field), it.value(), codePage);
        }
    }
    EXPECT_EQ(visible, live);
    for (const auto& [recNo, record] : listed) {
        // Past the end of the records the sidecar may list what is no record.
        const bool noRecord = table.RecordsEnd() > 0 && recNo >= table.RecordsEnd();
        EXPECT_TRUE(record["deleted"].toBool() || noRecord) << "live record not shown: " << recNo;
    }
    table.Close();
}

TEST(DbfTableFixtureTest, EveryTableReadsAsItsSidecarSays)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    int tables = 0;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        const std::string file = entry.path().filename().string();
        if (file.ends_with(".expected.json")) {
            CheckTable(entry.path());
            ++tables;
        }
    }
    EXPECT_GT(tables, 0);
}

}  // namespace
}  // namespace tessomar::dbf
