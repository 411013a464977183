#pragma once

// What the fixtures' sidecars (.expected.json) say about real tables, and the checks that
// compare decoded fields with it.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/date_time.h"
#include "dbf/field_codec.h"

namespace tessomar::dbf::sidecar {

using namespace core;

inline const std::filesystem::path kFixtures = TESSOMAR_FIXTURES_DIR;

// Tables the engine refuses, with its message. Their sidecars show them broken: no
// reader makes sense of them.
inline const std::map<std::string, std::string> kRefused = {
    // The old dBase II layout: its descriptors decode to unknown type letters.
    {"dbase2_header_version_02", "Invalid DBF file. Invalid field definition."},
    // One byte: not even a header.
    {"dbase3plus_table_one_byte", "Invalid DBF file."},
};

// Tables whose records the main reader of the sidecar reads differently, on purpose.
inline const std::set<std::string> kValuesNotCompared = {
    // The reader takes the decimal byte of a dBase III character field as the high byte
    // of its length, as only FoxPro tables do, and reads every later record shifted.
    "dbase3_wide_character_field_decimal_byte",
};

// Fields whose values the sidecar's reader gets wrong.
inline const std::set<std::pair<std::string, std::string>> kFieldsNotCompared = {
    // It reads dBase 7 order-preserving doubles ('O') as plain little-endian ones; the
    // engine reads the same numbers as the table's B field beside it.
    {"vfp_double_int_currency_datetime", "DOUBLE2"},
};

inline QJsonObject Load(const std::filesystem::path& file)
{
    QFile json(QString::fromStdString(file.string()));
    EXPECT_TRUE(json.open(QIODevice::ReadOnly)) << file;
    return QJsonDocument::fromJson(json.readAll()).object();
}

// Every record the sidecar lists, whole or as its first and last ones.
inline QJsonArray Records(const QJsonObject& sidecar)
{
    QJsonArray records = sidecar["records"].toArray();
    for (const QString key : {"records_first_20", "records_last_5"}) {
        for (const QJsonValue record : sidecar[key].toArray()) {
            records.append(record);
        }
    }
    return records;
}

inline QString DecodedName(const std::string& name, TCodePage codePage)
{
    return QString::fromStdString(ToUtf8(codePage, name));
}

// ASCII letters in upper case; the engine leaves other bytes of names alone.
inline QString AsciiUpper(QString text)
{
    for (QChar& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    return text;
}

inline double IsoDate(const QString& text, bool& ok)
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
inline bool SameText(const QString& ours, const QString& theirs)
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

// Whether a field name is the one the sidecar shows: its reader decodes names through
// the table's code page or byte for byte (Latin-1), and in their stored case.
inline bool SameName(const std::string& ours, const QString& theirs, TCodePage codePage)
{
    const QString upper = AsciiUpper(theirs);
    return SameText(DecodedName(ours, codePage), upper) ||
           SameText(QString::fromLatin1(ours.data(), static_cast<qsizetype>(ours.size())), upper);
}

// The last field of that name: the sidecar keeps one value per name.
inline const TDbfFieldDef* FindField(const TDbfFieldDefs& defs, const QString& name,
                                     TCodePage codePage)
{
    for (int i = defs.Count() - 1; i >= 0; --i) {
        if (SameName(defs[i].FieldName(), name, codePage)) {
            return &defs[i];
        }
    }
    return nullptr;
}

// Compares one field of one record with the sidecar's value; letters whose values live
// in the memo file or that the sidecar gives raw are left to their own checks.
inline void CheckValue(const TFieldCodec& codec, const TDbfFieldDef& def,
                       const std::uint8_t* record, const QJsonValue& expected, TCodePage codePage)
{
    const char letter = def.NativeFieldType();
    if (def.IsBlob() || letter == 'P' || letter == 'Q' || letter == 'W') {
        return;
    }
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
                                              static_cast<qsizetype>(raw.size()))
                                       .toHex(' ');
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

inline void CheckMemoPointers(const TFieldCodec& codec, const TDbfFieldDefs& defs,
                              const std::uint8_t* record, const QJsonObject& pointers,
                              TCodePage codePage)
{
    for (auto it = pointers.begin(); it != pointers.end(); ++it) {
        const TDbfFieldDef* def = FindField(defs, it.key(), codePage);
        ASSERT_NE(def, nullptr);
        const std::int64_t block = it.value().isString()
                                       ? it.value().toString().trimmed().toLongLong()
                                       : it.value().toInteger();
        std::int32_t value = -1;
        const bool has = codec.GetFieldData(*def, ftInteger, record, &value, sizeof value, false);
        EXPECT_EQ(has ? value : 0, block) << it.key().toStdString();
    }
}

}  // namespace tessomar::dbf::sidecar
