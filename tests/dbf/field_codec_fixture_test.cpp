// Decodes the records of real tables written by other programs and compares every value
// with what independent readers recorded in the fixtures' sidecars. The descriptors are
// read here with the fewest offsets needed; opening tables is tested elsewhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "dbf/field_codec.h"
#include "dbf/field_text.h"
#include "sidecar.h"

namespace tessomar::dbf {
namespace {

using namespace core;
using namespace sidecar;
namespace fs = std::filesystem;

// One table file held in memory, with the layout that Load works out from its header. Defs must
// stay declared above Codec: members are built in declaration order, and Codec is constructed from
// Defs.
struct FixtureTable {
    std::vector<std::uint8_t> Bytes;
    int HeaderSize = 0;
    int RecordSize = 0;
    TDbfFieldDefs Defs;
    TFieldCodec Codec{Defs};
    QJsonObject Sidecar;

    // Records count from 1: with a 65-byte header and 10-byte records, record 3 starts at 65 + 2 *
    // 10 = 85. It is returned only if the file reaches its end at 95; a record cut short by the
    // end of the file gives nullptr.
    const std::uint8_t* Record(int recno) const
    {
        const std::size_t at =
            static_cast<std::size_t>(HeaderSize) +
            static_cast<std::size_t>(recno - 1) * static_cast<std::size_t>(RecordSize);
        return at + static_cast<std::size_t>(RecordSize) <= Bytes.size() ? Bytes.data() + at
                                                                         : nullptr;
    }
};

// Low byte first: the bytes 0x41 0x01 give 0x41 + 0x100 = 321. The caller makes sure that at + 1
// is still inside the vector.
int Le16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

// Reads the table and its sidecar and lays out the fields as the descriptors say.
void Load(FixtureTable& table, const std::string& name, TXBaseVersion version)
{
    std::ifstream in(kFixtures / (name + ".dbf"), std::ios::binary);
    // A failed ASSERT returns from Load alone, not from the test that called it, and leaves Bytes
    // and Sidecar empty.
    ASSERT_TRUE(in) << name;
    table.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The qualifier is needed because the Load defined here hides the one from the sidecar
    // namespace.
    table.Sidecar = sidecar::Load(kFixtures / (name + ".expected.json"));

    // dBase 7 descriptors take 48 bytes and start with a 32-byte name; the older ones take 32
    // bytes with an 11-byte name. In both the type letter follows the name directly, so typeAt is
    // also the longest possible name.
    const bool dbase7 = version == xBaseVII;
    const bool foxPro = version == xFoxPro || version == xVisualFoxPro;
    const std::size_t descriptorSize = dbase7 ? 48 : 32;
    const std::size_t typeAt = dbase7 ? 32 : 11;
    const std::size_t lengthAt = dbase7 ? 33 : 16;
    table.HeaderSize = Le16(table.Bytes, 8);
    table.RecordSize = Le16(table.Bytes, 10);
    table.Defs.SetVersion(version);
    table.Codec.SetRecordSize(table.RecordSize);
    // Byte 0 of a record is the deletion mark, so the first field starts at byte 1.
    int offset = 1;
    // Next free bit in the null-flags field. Bits are handed out in field order, so skipping or
    // reordering a field would shift the bits of those after it.
    int flagPosition = 0;
    // The list ends at the 0x0D terminator or where another whole descriptor no longer fits in the
    // header. With a 65-byte header, at = 64 already fails the size test, and the terminator is
    // never looked at.
    for (std::size_t at = dbase7 ? 68 : 32;
         at + descriptorSize <= static_cast<std::size_t>(table.HeaderSize) &&
         table.Bytes[at] != 0x0D;
         at += descriptorSize) {
        const auto* nameBytes = reinterpret_cast<const char*>(&table.Bytes[at]);
        // A name that fills its space has no closing NUL, hence the bounded strnlen.
        const std::string fieldName =
            core::AsciiUpperCase(std::string_view(nameBytes, ::strnlen(nameBytes, typeAt)));
        const char letter = static_cast<char>(table.Bytes[at + typeAt]);
        int length = table.Bytes[at + lengthAt];
        int decimals = table.Bytes[at + lengthAt + 1];
        // FoxPro uses the decimals byte of a character field as the high byte of its length: 44
        // and 1 mean 44 + 256 = 300 characters and no decimals.
        if (foxPro && letter == 'C') {
            length += 256 * decimals;
            decimals = 0;
        }
        TDbfFieldDef& def = table.Defs.AddFieldDef();
        def.SetFieldName(fieldName);
        def.SetSize(length);
        def.SetPrecision(decimals);
        def.SetNativeFieldType(letter);
        // The stored size and the next offset both use the descriptor's length, not def.Size(),
        // which can be smaller for wide numeric fields.
        def.SetStoredSize(length);
        def.SetOffset(offset);
        offset += length;
        const bool nullFlags = fieldName == "_NULLFLAGS";
        if (version == xVisualFoxPro && !nullFlags) {
            // The length bit is taken before the null bit. A nullable 'V' field that finds
            // flagPosition at 1 gets bit 1 for its length and bit 2 for null.
            if (letter == 'V' || letter == 'Q') {
                def.SetVarLengthPosition(flagPosition++);
            }
            if (table.Bytes[at + 18] & 0x02) {
                def.SetNullPosition(flagPosition++);
            }
        }
        if (version == xVisualFoxPro && nullFlags) {
            table.Codec.SetNullField(&def);
        }
    }
}

// Name is both the file name without its extension and the test name suffix, so it may hold only
// letters, digits and underscores and must be unique in the list.
struct FixtureCase {
    const char* Name;
    TXBaseVersion Version;
};

class FieldCodecFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FieldCodecFixtureTest, ValuesMatchTheSidecar)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    FixtureTable table;
    Load(table, GetParam().Name, GetParam().Version);
    // The code page is the one the sidecar's reader used, so that text is compared under the same
    // decoding whatever the table itself declares.
    const auto codePage =
        static_cast<TCodePage>(table.Sidecar["text_decoding"].toObject()["code_page_used"].toInt());
    const QJsonArray records = Records(table.Sidecar);
    // Without this an empty or missing record list would pass with nothing compared.
    ASSERT_FALSE(records.isEmpty());
    for (const QJsonValue entry : records) {
        const QJsonObject record = entry.toObject();
        // The record number comes from the sidecar, not from the position in its list, so the list
        // need not be complete or in order.
        const int recno = record["recno"].toInt();
        const std::uint8_t* bytes = table.Record(recno);
        ASSERT_NE(bytes, nullptr) << recno;
        const QJsonObject values = record["values"].toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const TDbfFieldDef* def = FindField(table.Defs, it.key(), codePage);
            ASSERT_NE(def, nullptr) << it.key().toStdString();
            // CheckValue reports failures from inside a helper; the trace adds which record and
            // field they belong to.
            SCOPED_TRACE("record " + std::to_string(recno) + ", " + def->FieldName());
            CheckValue(table.Codec, *def, bytes, it.value(), codePage);
        }
        CheckMemoPointers(table.Codec, table.Defs, bytes, record["memo_pointers"].toObject(),
                          codePage);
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
    [](const auto& info) { return std::string(info.param.Name); });

// Tables the sidecar's main reader could not read: the values follow from the stored
// bytes (which the sidecar lists) by the formats' rules, and are the round figures their
// writers put in.
TEST(FieldCodecFixtureTest, DbaseSevenBinaryFields)
{
    if (!fs::exists(kFixtures)) {
        GTEST_SKIP() << "no fixture folder at " << kFixtures;
    }
    struct Expectation {
        const char* Table;
        std::vector<double> Values;
    };
    // Timestamps are expected as days counted from 1899-12-30, which makes 1900-01-01 day 2 and
    // dates before the start negative.
    const Expectation cases[] = {
        {"dbase7_double_o_field", {-199.99, -74.62, 43.65, 150.48, 0.0}},
        {"dbase7_long_integer_field", {1, -1, 5000000, -5000000, 2147483647, -2147483647}},
        // 1601-01-01 .. 1601-01-03, 1970-01-01 .. 03, 1900-01-01 .. 03, 2000-01-01 .. 05, 10.
        {"dbase7_timestamp_field",
         {-109205, -109204, -109203, 25569, 25570, 25571, 2, 3, 4, 36526, 36527, 36528, 36529,
          36530, 36535}},
    };
    for (const Expectation& c : cases) {
        SCOPED_TRACE(c.Table);
        FixtureTable table;
        Load(table, c.Table, xBaseVII);
        // The single field is what allows raw.begin() below to stand for the field's raw entry.
        ASSERT_EQ(table.Defs.Count(), 1);
        const TDbfFieldDef& def = table.Defs[0];
        const QJsonArray records = table.Sidecar["records"].toArray();
        ASSERT_EQ(records.size(), static_cast<qsizetype>(c.Values.size()));
        for (int recno = 1; recno <= records.size(); ++recno) {
            const std::uint8_t* record = table.Record(recno);
            ASSERT_NE(record, nullptr);
            const QByteArray stored(reinterpret_cast<const char*>(record + def.Offset()),
                                    def.Size());
            const QJsonObject raw = records[recno - 1].toObject()["raw_fields"].toObject();
            // The raw bytes are compared first, so a wrong offset shows up here and is not
            // mistaken for a decoding error. toHex writes lower-case pairs with spaces between
            // them, such as "80 00 00 01", and the sidecar has to use the same form.
            EXPECT_EQ(stored.toHex(' ').toStdString(),
                      raw.begin().value().toObject()["hex"].toString().toStdString());
            // Integers arrive as doubles too: the float form serves all three.
            const TFieldType type = def.FieldType() == ftDateTime ? ftDateTime : ftFloat;
            double value = 0;
            ASSERT_TRUE(table.Codec.GetFieldData(def, type, record, &value, sizeof value, false));
            EXPECT_DOUBLE_EQ(value, c.Values[static_cast<std::size_t>(recno - 1)]) << recno;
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
    // ftLargeint fills eight bytes, which value must match in size. It starts at 0, so a point
    // that spoiled the number would not pass for 1234.
    std::int64_t value = 0;
    ASSERT_TRUE(table.Codec.GetFieldData(table.Defs[0], ftLargeint, table.Record(1), &value,
                                         sizeof value, false));
    EXPECT_EQ(value, 1234);
}

}  // namespace
}  // namespace tessomar::dbf
