// Decodes the records of real tables written by other programs and compares every value
// with what independent readers recorded in the fixtures' sidecars. The descriptors are
// read here with the fewest offsets needed; opening tables is tested elsewhere.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/date_time.h"
#include "dbf/field_codec.h"

namespace tessomar::dbf {
namespace {

using namespace core;
namespace fs = std::filesystem;

const fs::path kFixtures = TESSOMAR_FIXTURES_DIR;

struct FixtureTable {
    std::vector<std::uint8_t> bytes;
    int headerSize = 0;
    int recordSize = 0;
    TDbfFieldDefs defs;
    TFieldCodec codec{defs};
    QJsonObject sidecar;

    const std::uint8_t* Record(int recno) const
    {
        const std::size_t at = static_cast<std::size_t>(headerSize) +
                               static_cast<std::size_t>(recno - 1) * static_cast<std::size_t>(recordSize);
        return at + static_cast<std::size_t>(recordSize) <= bytes.size() ? bytes.data() + at
                                                                          : nullptr;
    }
    // The last field of that name: the sidecar keeps one value per name.
    const TDbfFieldDef* Field(const QString& name) const
    {
        for (int i = defs.Count() - 1; i >= 0; --i) {
            if (QString::fromStdString(defs[i].FieldName()).compare(name, Qt::CaseInsensitive) == 0) {
                return &defs[i];
            }
        }
        return nullptr;
    }
};

int Le16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

// Reads the table and its sidecar and lays out the fields as the descriptors say.
void Load(FixtureTable& table, const std::string& name, TXBaseVersion version)
{
    std::ifstream in(kFixtures / (name + ".dbf"), std::ios::binary);
    ASSERT_TRUE(in) << name;
    table.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    QFile json(QString::fromStdString((kFixtures / (name + ".expected.json")).string()));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << name;
    table.sidecar = QJsonDocument::fromJson(json.readAll()).object();

    const bool dbase7 = version == xBaseVII;
    const bool foxPro = version == xFoxPro || version == xVisualFoxPro;
    const std::size_t descriptorSize = dbase7 ? 48 : 32;
    const std::size_t typeAt = dbase7 ? 32 : 11;
    const std::size_t lengthAt = dbase7 ? 33 : 16;
    table.headerSize = Le16(table.bytes, 8);
    table.recordSize = Le16(table.bytes, 10);
    table.defs.SetVersion(version);
    table.codec.SetRecordSize(table.recordSize);
    int offset = 1;
    int flagPosition = 0;
    for (std::size_t at = dbase7 ? 68 : 32;
         at + descriptorSize <= static_cast<std::size_t>(table.headerSize) && table.bytes[at] != 0x0D;
         at += descriptorSize) {
        const std::string fieldName(reinterpret_cast<const char*>(&table.bytes[at]),
                                    ::strnlen(reinterpret_cast<const char*>(&table.bytes[at]), typeAt));
        const char letter = static_cast<char>(table.bytes[at + typeAt]);
        int length = table.bytes[at + lengthAt];
        int decimals = table.bytes[at + lengthAt + 1];
        if (foxPro && letter == 'C') {
            length += 256 * decimals;
            decimals = 0;
        }
        TDbfFieldDef& def = table.defs.AddFieldDef();
        def.SetFieldName(fieldName);
        def.SetSize(length);
        def.SetPrecision(decimals);
        def.SetNativeFieldType(letter);
        def.SetStoredSize(length);
        def.SetOffset(offset);
        offset += length;
        const bool nullFlags = QString::fromStdString(fieldName).toUpper() == "_NULLFLAGS";
        if (version == xVisualFoxPro && !nullFlags) {
            if (letter == 'V' || letter == 'Q') {
                def.SetVarLengthPosition(flagPosition++);
            }
            if (table.bytes[at + 18] & 0x02) {
                def.SetNullPosition(flagPosition++);
            }
        }
        if (version == xVisualFoxPro && nullFlags) {
            table.codec.SetNullField(&def);
        }
    }
}

double IsoDate(const QString& text, bool& ok)
{
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    double ss = 0;
    const std::string s = text.toStdString();
    const int n = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &m, &d, &hh, &mm, &ss);
    TDateTime value = 0;
    ok = n >= 3 && TryEncodeDate(y, m, d, value);
    return value + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// Equal texts, where the sidecar's reader put U+FFFD for each byte its code page left
// undefined (which the engine keeps as the code point of the same value).
bool SameText(const QString& ours, const QString& theirs)
{
    if (ours.size() != theirs.size()) {
        return false;
    }
    for (qsizetype i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i] && theirs[i] != QChar(0xFFFD)) {
            return false;
        }
    }
    return true;
}

// Compares one field of one record with the sidecar's value; letters whose values live
// in the memo file or that the sidecar gives raw are left to their own checks.
void CheckValue(const FixtureTable& table, const TDbfFieldDef& def, const std::uint8_t* record,
                const QJsonValue& expected, TCodePage codePage)
{
    const char letter = def.NativeFieldType();
    if (def.IsBlob() || letter == 'P' || letter == 'Q' || letter == 'W') {
        return;
    }
    const TFieldCodec& codec = table.codec;
    if (expected.isNull()) {
        EXPECT_FALSE(codec.GetFieldData(def, def.FieldType(), record, nullptr, 0, false));
        return;
    }
    if (expected.isObject()) {
        const QJsonObject object = expected.toObject();
        if (object.contains("decimal")) {
            double amount = 0;
            ASSERT_TRUE(codec.GetFieldData(def, ftCurrency, record, &amount, sizeof amount, false));
            EXPECT_DOUBLE_EQ(amount, object["decimal"].toString().toDouble());
        } else if (object.contains("bytes_hex")) {
            std::vector<std::uint8_t> raw(static_cast<std::size_t>(def.Size()));
            ASSERT_TRUE(codec.GetFieldData(def, ftBytes, record, raw.data(), raw.size(), false));
            const QByteArray hex = QByteArray(reinterpret_cast<const char*>(raw.data()),
                                              static_cast<qsizetype>(raw.size())).toHex(' ');
            EXPECT_EQ(hex.toStdString(), object["bytes_hex"].toString().toStdString());
        }
        return;  // values the sidecar's reader rejected have nothing to compare with
    }
    if (expected.isBool()) {
        std::int16_t value = -1;
        ASSERT_TRUE(codec.GetFieldData(def, ftBoolean, record, &value, sizeof value, false));
        EXPECT_EQ(value != 0, expected.toBool());
        return;
    }
    if (expected.isDouble()) {
        if (def.FieldType() == ftFloat) {
            double value = 0;
            ASSERT_TRUE(codec.GetFieldData(def, ftFloat, record, &value, sizeof value, false));
            EXPECT_NEAR(value, expected.toDouble(), 1e-9 * std::max(1.0, std::fabs(value)));
        } else {
            std::int64_t value = 0;
            ASSERT_TRUE(codec.GetFieldData(def, ftLargeint, record, &value, sizeof value, false));
            EXPECT_EQ(value, expected.toInteger());
        }
        return;
    }
    if (letter == 'D' || letter == 'T' || letter == '@') {
        bool ok = false;
        const double wanted = IsoDate(expected.toString(), ok);
        ASSERT_TRUE(ok) << expected.toString().toStdString();
        double value = 0;
        ASSERT_TRUE(codec.GetFieldData(def, ftDateTime, record, &value, sizeof value, false));
        EXPECT_NEAR(value, wanted, 0.5 / kMSecsPerDay);
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(def.Size()) + 1);
    codec.GetFieldData(def, ftString, record, text.data(), text.size(), false);
    QString decoded = QString::fromStdString(ToUtf8(codePage, text.data()));
    while (decoded.endsWith(' ')) {
        decoded.chop(1);
    }
    if (letter == 'V') {
        // The sidecar's reader shows variable-length fields whole, length byte included;
        // the value is what the length byte leaves of it.
        EXPECT_TRUE(expected.toString().startsWith(decoded)) << decoded.toStdString();
    } else {
        EXPECT_TRUE(SameText(decoded, expected.toString()))
            << decoded.toStdString() << " / " << expected.toString().toStdString();
    }
}

void CheckMemoPointers(const FixtureTable& table, const std::uint8_t* record,
                       const QJsonObject& pointers)
{
    for (auto it = pointers.begin(); it != pointers.end(); ++it) {
        const TDbfFieldDef* def = table.Field(it.key());
        ASSERT_NE(def, nullptr);
        const std::int64_t block = it.value().isString() ? it.value().toString().trimmed().toLongLong()
                                                         : it.value().toInteger();
        std::int32_t value = -1;
        const bool has = table.codec.GetFieldData(*def, ftInteger, record, &value, sizeof value, false);
        EXPECT_EQ(has ? value : 0, block) << it.key().toStdString();
    }
}

struct FixtureCase {
    const char* name;
    TXBaseVersion version;
};

class FieldCodecFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FieldCodecFixtureTest, ValuesMatchTheSidecar)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    FixtureTable table;
    Load(table, GetParam().name, GetParam().version);
    const auto codePage =
        static_cast<TCodePage>(table.sidecar["text_decoding"].toObject()["code_page_used"].toInt());
    QJsonArray records = table.sidecar["records"].toArray();
    for (const QString key : {"records_first_20", "records_last_5"}) {
        for (const QJsonValue record : table.sidecar[key].toArray()) {
            records.append(record);
        }
    }
    ASSERT_FALSE(records.isEmpty());
    for (const QJsonValue entry : records) {
        const QJsonObject record = entry.toObject();
        const int recno = record["recno"].toInt();
        const std::uint8_t* bytes = table.Record(recno);
        ASSERT_NE(bytes, nullptr) << recno;
        const QJsonObject values = record["values"].toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const TDbfFieldDef* def = table.Field(it.key());
            ASSERT_NE(def, nullptr) << it.key().toStdString();
            SCOPED_TRACE("record " + std::to_string(recno) + ", " + def->FieldName());
            CheckValue(table, *def, bytes, it.value(), codePage);
        }
        CheckMemoPointers(table, bytes, record["memo_pointers"].toObject());
    }
}

// Not here: dbase3_wide_character_field_decimal_byte, whose sidecar reader takes the
// decimal byte of a dBase III character field as the length's high byte (FoxPro only)
// and so reads every record after the first shifted.
INSTANTIATE_TEST_SUITE_P(
    RealTables, FieldCodecFixtureTest,
    ::testing::Values(FixtureCase{"vfp_all_types_nullflags_memo", xVisualFoxPro},
                      FixtureCase{"vfp_autoinc_currency_nullflags", xVisualFoxPro},
                      FixtureCase{"foxpro26_all_types_general", xFoxPro},
                      FixtureCase{"foxpro2_memo_fpt_975_records", xFoxPro},
                      FixtureCase{"dbase3_memo_cp437_python_dbf", xBaseIV},
                      FixtureCase{"dbase3_plain_31_fields", xBaseIII},
                      FixtureCase{"dbase3_invalid_date_value", xBaseIII},
                      FixtureCase{"dbase3plus_date_year_9999", xBaseIII},
                      FixtureCase{"dbase3_header_with_y_and_t_fields", xBaseIII},
                      FixtureCase{"dbase4_memo_float", xBaseIV},
                      FixtureCase{"shapefile_dbf_shapelib_plain", xBaseIV},
                      FixtureCase{"shapefile_dbf_ldid_c9_cp1251", xBaseIV},
                      FixtureCase{"dbase3_442_records_cyrillic_undeclared", xBaseIII},
                      FixtureCase{"dbase3_cp936_language_4d", xBaseIV},
                      FixtureCase{"dbase3_memo_dbt_products", xBaseIII},
                      FixtureCase{"dbase3_ndx_numeric_key", xBaseIII},
                      FixtureCase{"dbase3plus_cars_memo", xBaseIII},
                      FixtureCase{"dbase4_memo_dbt_block_headers", xBaseIII},
                      FixtureCase{"clipper5_memo_types", xBaseIII},
                      FixtureCase{"foxpro2_general_float_memo", xFoxPro},
                      FixtureCase{"foxpro26_cars_memo_cp437", xFoxPro}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables the sidecar's main reader could not read: the values follow from the stored
// bytes (which the sidecar lists) by the formats' rules, and are the round figures their
// writers put in.
TEST(FieldCodecFixtureTest, DbaseSevenBinaryFields)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    struct Expectation {
        const char* table;
        std::vector<double> values;
    };
    const Expectation cases[] = {
        {"dbase7_double_o_field", {-199.99, -74.62, 43.65, 150.48, 0.0}},
        {"dbase7_long_integer_field", {1, -1, 5000000, -5000000, 2147483647, -2147483647}},
        // 1601-01-01 .. 1601-01-03, 1970-01-01 .. 03, 1900-01-01 .. 03, 2000-01-01 .. 05, 10.
        {"dbase7_timestamp_field",
         {-109205, -109204, -109203, 25569, 25570, 25571, 2, 3, 4, 36526, 36527, 36528, 36529,
          36530, 36535}},
    };
    for (const Expectation& c : cases) {
        SCOPED_TRACE(c.table);
        FixtureTable table;
        Load(table, c.table, xBaseVII);
        ASSERT_EQ(table.defs.Count(), 1);
        const TDbfFieldDef& def = table.defs[0];
        const QJsonArray records = table.sidecar["records"].toArray();
        ASSERT_EQ(records.size(), static_cast<qsizetype>(c.values.size()));
        for (int recno = 1; recno <= records.size(); ++recno) {
            const std::uint8_t* record = table.Record(recno);
            ASSERT_NE(record, nullptr);
            const QByteArray stored(reinterpret_cast<const char*>(record + def.Offset()), def.Size());
            const QJsonObject raw = records[recno - 1].toObject()["raw_fields"].toObject();
            EXPECT_EQ(stored.toHex(' ').toStdString(),
                      raw[QString::fromStdString(def.FieldName())].toObject()["hex"].toString().toStdString());
            // Integers arrive as doubles too: the float form serves all three.
            const TFieldType type = def.FieldType() == ftDateTime ? ftDateTime : ftFloat;
            double value = 0;
            ASSERT_TRUE(table.codec.GetFieldData(def, type, record, &value, sizeof value, false));
            EXPECT_DOUBLE_EQ(value, c.values[static_cast<std::size_t>(recno - 1)]) << recno;
        }
    }
}

// dbfread rejects "1234." in a field without decimals; another reader takes 1234.
TEST(FieldCodecFixtureTest, DecimalPointInIntegerField)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    FixtureTable table;
    Load(table, "dbase3_numeric_padded_with_nul", xBaseIII);
    std::int64_t value = 0;
    ASSERT_TRUE(table.codec.GetFieldData(table.defs[0], ftLargeint, table.Record(1), &value,
                                         sizeof value, false));
    EXPECT_EQ(value, 1234);
}

}  // namespace
}  // namespace tessomar::dbf
