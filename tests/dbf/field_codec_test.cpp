/*
 * Checks the field codec against small records built in memory, in both directions. Table lays out
 * fields and holds the record; for decoding, raw bytes are put into it and Decode returns the
 * value, while for encoding Source builds a value buffer and the stored bytes are compared. Fields
 * have to be added before any bytes are put, because each added field blanks the record. VfpTable
 * extends this with the null-flags field, whose bits depend on what was last written to the other
 * fields. Further tests cover damaged layouts, buffer limits and default values.
 */
#include "dbf/field_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessomar::dbf {
namespace {

using namespace core;
using namespace std::string_literals;

// A one-table world: field definitions laid out one after the other from byte 1.
struct Table {
    // The version decides how a letter is stored: an 'I' field is little-endian in Visual FoxPro,
    // but big-endian with its top bit flipped in dBase 7.
    explicit Table(TXBaseVersion version) { Defs.SetVersion(version); }

    // Places the field at End and moves End past it. Adding 25 bytes and then 2 gives offsets 1
    // and 26 and a record of 28 bytes. The whole record is refilled with blanks, so bytes put in
    // earlier are lost.
    TDbfFieldDef& Add(char letter, int size, int precision = 0)
    {
        TDbfFieldDef& def = Defs.AddFieldDef();
        def.SetSize(size);
        def.SetPrecision(precision);
        def.SetNativeFieldType(letter);
        // Kept apart from Size(), which can report less than was asked for: a 25-byte 'N' field
        // has a Size() of 20.
        def.SetStoredSize(size);
        def.SetOffset(End);
        End += size;
        Codec.SetRecordSize(End);
        Record.assign(static_cast<std::size_t>(End), ' ');
        return def;
    }
    // Copies the bytes as they are, with no padding and no cutting. A short string leaves the rest
    // of the field as it was, and a string longer than the space left in the record would overrun
    // it.
    void Put(const TDbfFieldDef& def, const std::string& bytes)
    {
        std::memcpy(Record.data() + def.Offset(), bytes.data(), bytes.size());
    }
    // Returns the full stored width, padding included, so comparisons also cover the filler. The
    // field has to lie inside the record.
    std::string Bytes(const TDbfFieldDef& def) const
    {
        return std::string(Record.begin() + def.Offset(),
                           Record.begin() + def.Offset() + def.StoredSize());
    }

    // Must stay above Codec, which is constructed from it.
    TDbfFieldDefs Defs;
    TFieldCodec Codec{Defs};
    std::vector<std::uint8_t> Record;
    // The offset for the next field and also the record length so far. It starts at 1 because byte
    // 0 is the deletion mark.
    int End = 1;
};

// Writes the plain IEEE bits, highest byte first: 1.5 becomes 3F F8 and six zero bytes. This suits
// '@' fields; 'O' fields also flip bits, so their bytes are spelled out in the cases.
std::string BigEndianDouble(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    }
    return bytes;
}

// Negative numbers are passed as their two's complement: -12500 in 8 bytes gives 2C CF and six FF
// bytes. The width may not exceed 8, since a shift by 64 bits is undefined.
std::string LittleEndian(std::uint64_t value, int width)
{
    std::string bytes(static_cast<std::size_t>(width), '\0');
    for (int i = 0; i < width; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// The value a decode left in the destination, as text or as a number.
struct Decoded {
    // What GetFieldData returned. When it is false, Number may be nothing but the buffer's filler
    // and must not be compared.
    bool Has = false;
    std::string Text;
    double Number = 0;
};

// Reads one field in the form the type asks for and widens a numeric result to double, so that one
// table of cases can serve the numeric types.
Decoded Decode(const Table& table, const TDbfFieldDef& def, TFieldType type, bool native = false)
{
    // The 0xCC filler makes bytes the codec failed to write, such as a missing terminator, show up
    // as wrong values instead of accidental zeros.
    std::vector<std::uint8_t> dest(TFieldCodec::ValueSize(def, type, native) + 1, 0xCC);
    Decoded out;
    out.Has =
        table.Codec.GetFieldData(def, type, table.Record.data(), dest.data(), dest.size(), native);
    // A null destination only asks whether there is a value. Its answer has to agree with the full
    // read, and so each decode in these tests checks both ways.
    EXPECT_EQ(out.Has,
              table.Codec.GetFieldData(def, type, table.Record.data(), nullptr, 0, native));
    const void* p = dest.data();
    switch (type) {
        case ftString:
            out.Text.assign(reinterpret_cast<const char*>(dest.data()),
                            ::strnlen(reinterpret_cast<const char*>(dest.data()), dest.size()));
            break;
        case ftSmallint:
        case ftBoolean:
            out.Number = *static_cast<const std::int16_t*>(p);
            break;
        case ftInteger:
        case ftAutoInc:
            out.Number = *static_cast<const std::int32_t*>(p);
            break;
        case ftLargeint:
        case ftBCD:
            // ftBCD arrives as an integer scaled by 10000, so -1.25 reads as -12500. The cast to
            // double is exact up to 2^53.
            out.Number = static_cast<double>(*static_cast<const std::int64_t*>(p));
            break;
        case ftDate:
            // The native form of a date is a 32-bit day number; the other form is a double
            // counting days from 1899-12-30.
            out.Number =
                native ? *static_cast<const std::int32_t*>(p) : *static_cast<const double*>(p);
            break;
        default:
            out.Number = *static_cast<const double*>(p);
            break;
    }
    return out;
}

struct DecodeCase {
    const char* Name;
    TXBaseVersion Version;
    char Letter;
    int Size, Precision;
    std::string Bytes;
    TFieldType Type;
    bool Has;
    // Compared only when Has is true and the type is not ftString; for ftString, Text is compared
    // instead.
    double Number;
    const char* Text;
};

// Day 36526 counted from 1899-12-30, with the half day standing for noon.
const double kJan1st2000Noon = 36526.5;                                      // 2000-01-01 12:00
// Two little-endian 32-bit numbers: the Julian day, 0x00256859 = 2451545, and the milliseconds
// since midnight, 0x02932E00 = 43200000. The s suffix is needed because the literal holds NUL
// bytes and would otherwise end after the third byte.
const std::string kVfpJan1st2000Noon = "\x59\x68\x25\x00\x00\x2E\x93\x02"s;  // 2451545, 43200000

TEST(FieldCodecTest, DecodesEveryLetter)
{
    // Having no value differs from being zero: blanks, asterisks in a number and an unset date
    // give no value, while unreadable or too large numbers have a value of 0. dBase 7 doubles flip
    // the sign bit of a positive number, so 1.5 turns from 3F F8 into BF F8, and flip all bits of
    // a negative one, so -1.5 starts with 40 07. Eight zero bytes are thus free to mean empty. An
    // '@' field counts milliseconds, with 730120 whole days for 2000-01-01, which is 693594 more
    // than its day number 36526.
    const DecodeCase cases[] = {
        {"TextKeepsLeadingSpaces", xBaseIII, 'C', 7, 0, "  abc  ", ftString, true, 0, "  abc"},
        {"BlankTextHasNoValue", xBaseIII, 'C', 4, 0, "    ", ftString, false, 0, ""},
        {"ZeroBytesAreEmptyText", xBaseIII, 'C', 3, 0, "\0\0\0"s, ftString, true, 0, ""},
        {"NumericWithDecimals", xBaseIII, 'N', 8, 2, "   12.50", ftFloat, true, 12.5, ""},
        {"NegativeSmallint", xBaseIII, 'N', 4, 0, "  -7", ftSmallint, true, -7, ""},
        {"GarbageNumberIsZero", xBaseIII, 'N', 3, 0, "abc", ftSmallint, true, 0, ""},
        {"NulPaddedNumberIsZero", xBaseIII, 'N', 4, 0, "\0\0\0\0"s, ftSmallint, true, 0, ""},
        {"BlankNumberHasNoValue", xBaseIII, 'N', 4, 0, "    ", ftInteger, false, 0, ""},
        {"Int32OverflowIsZero", xBaseIII, 'N', 11, 0, "99999999999", ftInteger, true, 0, ""},
        {"Largeint", xBaseIII, 'N', 11, 0, "99999999999", ftLargeint, true, 99999999999.0, ""},
        {"Exponent", xBaseIII, 'N', 8, 1, "   1.5E3", ftFloat, true, 1500, ""},
        {"DecimalPointInIntegerField", xBaseIII, 'N', 8, 0, "   1234.", ftInteger, true, 1234, ""},
        {"FractionInIntegerFieldIsCut", xBaseIII, 'N', 8, 0, "   -12.7", ftLargeint, true, -12, ""},
        {"DecimalBeyond32Bits", xBaseIII, 'N', 8, 0, "    3e10", ftInteger, true, 0, ""},
        {"PlusSign", xBaseIII, 'N', 4, 0, " +12", ftInteger, true, 12, ""},
        {"LogicalUpperT", xBaseIII, 'L', 1, 0, "T", ftBoolean, true, 1, ""},
        {"LogicalLowerT", xBaseIII, 'L', 1, 0, "t", ftBoolean, true, 1, ""},
        {"LogicalF", xBaseIII, 'L', 1, 0, "F", ftBoolean, true, 0, ""},
        {"LogicalN", xBaseIII, 'L', 1, 0, "N", ftBoolean, true, 0, ""},
        {"LogicalYesIsTrue", xBaseIII, 'L', 1, 0, "y", ftBoolean, true, 1, ""},
        {"LogicalNeverSet", xBaseIII, 'L', 1, 0, "?", ftBoolean, false, 0, ""},
        {"LogicalBlank", xBaseIII, 'L', 1, 0, " ", ftBoolean, false, 0, ""},
        {"LeapDay", xBaseIII, 'D', 8, 0, "20240229", ftDate, true, 45351, ""},
        {"NoSuchDayIsDayZero", xBaseIII, 'D', 8, 0, "20230229", ftDate, true, 0, ""},
        {"BlankDate", xBaseIII, 'D', 8, 0, "        ", ftDate, false, 0, ""},
        {"ZeroDateIsUnset", xBaseIII, 'D', 8, 0, "00000000", ftDate, false, 0, ""},
        {"AsterisksAreUnset", xBaseIII, 'N', 6, 2, "******", ftFloat, false, 0, ""},
        {"AsterisksAsTextStay", xBaseIII, 'N', 6, 2, "******", ftString, true, 0, "******"},
        {"ShortDateTakesFirstDays", xBaseIII, 'D', 8, 0, "2024    ", ftDate, true, 45292, ""},
        {"DateAsDateTime", xBaseIII, 'D', 8, 0, "20000101", ftDateTime, true, 36526, ""},
        {"FoxProDateTime", xVisualFoxPro, 'T', 8, 0, kVfpJan1st2000Noon, ftDateTime, true,
         kJan1st2000Noon, ""},
        {"EmptyDateTime", xVisualFoxPro, 'T', 8, 0, "\0\0\0\0\0\0\0\0"s, ftDateTime, false, 0, ""},
        {"AutoIncSeven", xBaseVII, '+', 4, 0, "\x80\0\0\x07"s, ftAutoInc, true, 7, ""},
        {"AutoIncZeroBytes", xBaseVII, '+', 4, 0, "\0\0\0\0"s, ftAutoInc, false, 0, ""},
        {"LongMinusOne", xBaseVII, 'I', 4, 0, "\x7F\xFF\xFF\xFF", ftInteger, true, -1, ""},
        {"LongOne", xBaseVII, 'I', 4, 0, "\x80\x00\x00\x01"s, ftInteger, true, 1, ""},
        {"FoxProIntegerLittleEndian", xVisualFoxPro, 'I', 4, 0, "\x07\0\0\0"s, ftInteger, true, 7,
         ""},
        {"FoxProIntegerZeroHasValue", xVisualFoxPro, 'I', 4, 0, "\0\0\0\0"s, ftInteger, true, 0,
         ""},
        {"DoublePositive", xBaseVII, 'O', 8, 0, "\xBF\xF8\0\0\0\0\0\0"s, ftFloat, true, 1.5, ""},
        {"DoubleNegative", xBaseVII, 'O', 8, 0, "\x40\x07\xFF\xFF\xFF\xFF\xFF\xFF", ftFloat, true,
         -1.5, ""},
        {"DoubleZero", xBaseVII, 'O', 8, 0, "\x80\0\0\0\0\0\0\0"s, ftFloat, true, 0, ""},
        {"DoubleEmpty", xBaseVII, 'O', 8, 0, "\0\0\0\0\0\0\0\0"s, ftFloat, false, 0, ""},
        {"TimeStamp", xBaseVII, '@', 8, 0, BigEndianDouble(730120.0 * 86400000 + 43200000),
         ftDateTime, true, kJan1st2000Noon, ""},
        {"CurrencyScaled", xVisualFoxPro, 'Y', 8, 0,
         LittleEndian(static_cast<std::uint64_t>(-12500), 8), ftBCD, true, -12500, ""},
        {"CurrencyAmount", xVisualFoxPro, 'Y', 8, 0,
         LittleEndian(static_cast<std::uint64_t>(-12500), 8), ftCurrency, true, -1.25, ""},
        {"CurrencyMillion", xVisualFoxPro, 'Y', 8, 0, LittleEndian(10000000000, 8), ftCurrency,
         true, 1000000, ""},
        {"FoxProDouble", xVisualFoxPro, 'B', 8, 0,
         LittleEndian(std::bit_cast<std::uint64_t>(78.9), 8), ftFloat, true, 78.9, ""},
        {"FoxProDoubleZero", xVisualFoxPro, 'B', 8, 0, std::string(8, '\0'), ftFloat, true, 0, ""},
        {"BinaryMemoBlock", xVisualFoxPro, 'M', 4, 0, "\x08\0\0\0"s, ftInteger, true, 8, ""},
        {"BinaryMemoNone", xVisualFoxPro, 'M', 4, 0, "\0\0\0\0"s, ftInteger, false, 0, ""},
        {"TextMemoBlock", xBaseIII, 'M', 10, 0, "         8", ftInteger, true, 8, ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Table table(c.Version);
        const TDbfFieldDef& def = table.Add(c.Letter, c.Size, c.Precision);
        table.Put(def, c.Bytes);
        const Decoded out = Decode(table, def, c.Type);
        EXPECT_EQ(out.Has, c.Has);
        // Text is compared even when no value is expected, because the codec still has to leave an
        // empty string in the destination.
        if (c.Type == ftString) {
            EXPECT_EQ(out.Text, c.Text);
        } else if (c.Has) {
            EXPECT_DOUBLE_EQ(out.Number, c.Number);
        }
    }
}

// Source buffers in the value forms.
std::vector<std::uint8_t> Source(TFieldType type, double number, const std::string& text = "")
{
    // Numbers go to the front of 16 zeroed bytes, so the size handed to the codec is larger than
    // the value it reads.
    std::vector<std::uint8_t> buffer(16, 0);
    switch (type) {
        case ftString:
            buffer.assign(text.begin(), text.end());
            // A string ends with a NUL that counts in the buffer size. ftBytes below gets none,
            // since there the size alone tells where the data ends.
            buffer.push_back(0);
            break;
        case ftBytes:
            buffer.assign(text.begin(), text.end());
            break;
        case ftSmallint:
        case ftBoolean: {
            const auto v = static_cast<std::int16_t>(number);
            std::memcpy(buffer.data(), &v, sizeof v);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            const auto v = static_cast<std::int32_t>(number);
            std::memcpy(buffer.data(), &v, sizeof v);
            break;
        }
        case ftLargeint:
        case ftBCD: {
            // ftBCD numbers are given already scaled: 10000000000 stands for an amount of 1000000.
            const auto v = static_cast<std::int64_t>(number);
            std::memcpy(buffer.data(), &v, sizeof v);
            break;
        }
        default:
            std::memcpy(buffer.data(), &number, sizeof number);
            break;
    }
    return buffer;
}

struct EncodeCase {
    const char* Name;
    TXBaseVersion Version;
    char Letter;
    int Size, Precision;
    TFieldType Type;
    // The source value for the numeric and date types; ftString and ftBytes take theirs from Text.
    // Bytes is the expected content of the whole stored field.
    double Number;
    std::string Text;
    std::string Bytes;
};

TEST(FieldCodecTest, EncodesEveryLetter)
{
    // Integers that do not fit keep the sign and the low digits: -12345 in five characters becomes
    // -2345. Fixed-point rounding follows the decimal digits as written: 1.005 with two decimals
    // gives 1.01, although the nearest double lies slightly below 1.005. Halves round up, so 2.5
    // becomes 3, and a result that rounds to zero loses its minus. Memo block numbers are padded
    // with zeros instead of blanks, with a minus sign in front of the zeros.
    const EncodeCase cases[] = {
        {"IntegerKeepsLowDigits", xBaseIII, 'N', 4, 0, ftInteger, 123456, "", "3456"},
        {"NegativeFillingField", xBaseIII, 'N', 5, 0, ftInteger, -12345, "", "-2345"},
        {"NegativeSpacePadded", xBaseIII, 'N', 5, 0, ftInteger, -12, "", "  -12"},
        {"Smallint", xBaseIII, 'N', 5, 0, ftSmallint, 7, "", "    7"},
        {"MemoBlockZeroPadded", xBaseIII, 'M', 10, 0, ftInteger, 12, "", "0000000012"},
        {"MemoNegativeZeroPadded", xBaseIII, 'M', 10, 0, ftInteger, -12, "", "-000000012"},
        {"FixedPoint", xBaseIII, 'N', 8, 2, ftFloat, 12.5, "", "   12.50"},
        {"FixedPointRoundsHalfUp", xBaseIII, 'N', 8, 2, ftFloat, 1.005, "", "    1.01"},
        {"FixedPointNegative", xBaseIII, 'N', 8, 2, ftFloat, -2.5, "", "   -2.50"},
        {"FixedPointNoMinusZero", xBaseIII, 'N', 8, 2, ftFloat, -0.001, "", "    0.00"},
        {"FixedPointCarries", xBaseIII, 'N', 6, 1, ftFloat, 99.96, "", " 100.0"},
        {"FixedPointNoDecimals", xBaseIII, 'N', 5, 0, ftFloat, 2.5, "", "    3"},
        {"FixedPointTiny", xBaseIII, 'N', 10, 4, ftFloat, 1e-5, "", "    0.0000"},
        {"FixedPointTooWideIsCut", xBaseIII, 'N', 3, 0, ftFloat, 123456, "", "1.2"},
        {"TextCut", xBaseIII, 'C', 5, 0, ftString, 0, "abcdefg", "abcde"},
        {"TextPadded", xBaseIII, 'C', 5, 0, ftString, 0, "ab", "ab   "},
        {"RawBytesZeroFilled", xBaseIII, '0', 4, 0, ftBytes, 0, "\x01 \x02", "\x01 \x02\0"s},
        {"RawBytesCut", xVisualFoxPro, '0', 2, 0, ftBytes, 0, "\x01\x02\x03", "\x01\x02"},
        {"True", xBaseIII, 'L', 1, 0, ftBoolean, 1, "", "T"},
        {"False", xBaseIII, 'L', 1, 0, ftBoolean, 0, "", "F"},
        {"Date", xBaseIII, 'D', 8, 0, ftDate, 45351, "", "20240229"},
        {"DateTimeIntoDate", xBaseIII, 'D', 8, 0, ftDateTime, kJan1st2000Noon, "", "20000101"},
        {"DateTimeText", xBaseIII, 'C', 14, 0, ftDateTime, kJan1st2000Noon, "", "20000101120000"},
        {"DoublePositive", xBaseVII, 'O', 8, 0, ftFloat, 1.5, "", "\xBF\xF8\0\0\0\0\0\0"s},
        {"DoubleNegative", xBaseVII, 'O', 8, 0, ftFloat, -1.5, "",
         "\x40\x07\xFF\xFF\xFF\xFF\xFF\xFF"},
        {"AutoInc", xBaseVII, '+', 4, 0, ftAutoInc, 7, "", "\x80\0\0\x07"s},
        {"LongMinusOne", xBaseVII, 'I', 4, 0, ftInteger, -1, "", "\x7F\xFF\xFF\xFF"},
        {"FoxProInteger", xVisualFoxPro, 'I', 4, 0, ftInteger, 7, "", "\x07\0\0\0"s},
        {"CurrencyAmount", xVisualFoxPro, 'Y', 8, 4, ftCurrency, -1.25, "",
         LittleEndian(static_cast<std::uint64_t>(-12500), 8)},
        {"CurrencyScaled", xVisualFoxPro, 'Y', 8, 4, ftBCD, 10000000000, "",
         LittleEndian(10000000000, 8)},
        {"FoxProDateTime", xVisualFoxPro, 'T', 8, 0, ftDateTime, kJan1st2000Noon, "",
         kVfpJan1st2000Noon},
        {"TimeStamp", xBaseVII, '@', 8, 0, ftDateTime, kJan1st2000Noon, "",
         BigEndianDouble(730120.0 * 86400000 + 43200000)},
        {"FoxProDouble", xVisualFoxPro, 'B', 8, 0, ftFloat, 78.9, "",
         LittleEndian(std::bit_cast<std::uint64_t>(78.9), 8)},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Table table(c.Version);
        const TDbfFieldDef& def = table.Add(c.Letter, c.Size, c.Precision);
        const auto source = Source(c.Type, c.Number, c.Text);
        table.Codec.SetFieldData(def, c.Type, source.data(), source.size(), table.Record.data(),
                                 false);
        // The full width is compared, so wrong padding fails as well as a wrong value.
        EXPECT_EQ(table.Bytes(def), c.Bytes);
    }
}

TEST(FieldCodecTest, NoSourceWritesTheEmptyForm)
{
    struct Case {
        TXBaseVersion Version;
        char Letter;
        int Size;
        std::string Bytes;
    };
    for (const Case& c :
         {Case{xBaseIII, 'C', 3, "   "}, Case{xBaseIII, 'N', 4, "    "},
          Case{xVisualFoxPro, 'I', 4, "\0\0\0\0"s}, Case{xBaseVII, 'O', 8, std::string(8, '\0')},
          Case{xVisualFoxPro, 'T', 8, std::string(8, '\0')},
          Case{xVisualFoxPro, 'Y', 8, std::string(8, '\0')},
          Case{xVisualFoxPro, 'B', 8, std::string(8, '\0')}}) {
        Table table(c.Version);
        const TDbfFieldDef& def = table.Add(c.Letter, c.Size);
        // The record starts out blank, which already is the empty form of 'C' and 'N'. Filling the
        // field with x first proves that the call really writes it.
        table.Put(def, std::string(static_cast<std::size_t>(c.Size), 'x'));
        table.Codec.SetFieldData(def, def.FieldType(), nullptr, 0, table.Record.data(), false);
        EXPECT_EQ(table.Bytes(def), c.Bytes) << c.Letter;
        // Visual FoxPro integers, doubles and currency always have a value.
        EXPECT_EQ(Decode(table, def, def.FieldType()).Has,
                  c.Letter == 'I' || c.Letter == 'Y' || c.Letter == 'B')
            << c.Letter;
    }
}

TEST(FieldCodecTest, RoundTrips)
{
    struct Case {
        TXBaseVersion Version;
        char Letter;
        int Size, Precision;
        TFieldType Type;
        double Number;
    };
    // A double holds 32-bit limits exactly, so min32 + 1 below is not rounded.
    const double max32 = std::numeric_limits<std::int32_t>::max();
    const double min32 = std::numeric_limits<std::int32_t>::min();
    // The values sit at the edges of their formats. dBase 7 integers stop at min32 + 1, because
    // min32 with its top bit flipped would be four zero bytes, the pattern an empty field has. As
    // a double, -999999999999999999.0 is really -10^18, whose sign and 19 digits fill all 20
    // characters. The currency amount times 10000 is -9223372036854775000, just inside 64 bits.
    // Day -693593 is 0001-01-01, and 2958465.5 is noon on 9999-12-31.
    for (const Case& c :
         {Case{xBaseVII, 'O', 8, 0, ftFloat, -1e300}, Case{xBaseVII, 'O', 8, 0, ftFloat, 5e-324},
          Case{xBaseVII, 'O', 8, 0, ftFloat, -0.0}, Case{xBaseVII, '+', 4, 0, ftAutoInc, max32},
          Case{xBaseVII, 'I', 4, 0, ftInteger, min32 + 1},
          Case{xVisualFoxPro, 'I', 4, 0, ftInteger, min32},
          Case{xBaseVII, '@', 8, 0, ftDateTime, -1.25},
          Case{xBaseVII, '@', 8, 0, ftDateTime, 2958465.5},
          Case{xVisualFoxPro, 'T', 8, 0, ftDateTime, 45351.999988425923},
          Case{xVisualFoxPro, 'Y', 8, 4, ftCurrency, -922337203685477.5},
          Case{xBaseIII, 'N', 20, 0, ftLargeint, -999999999999999999.0},
          Case{xBaseIII, 'N', 20, 4, ftFloat, 12345678901.2345},
          Case{xBaseIII, 'D', 8, 0, ftDate, -693593}}) {
        Table table(c.Version);
        const TDbfFieldDef& def = table.Add(c.Letter, c.Size, c.Precision);
        const auto source = Source(c.Type, c.Number);
        table.Codec.SetFieldData(def, c.Type, source.data(), source.size(), table.Record.data(),
                                 false);
        const Decoded out = Decode(table, def, c.Type);
        EXPECT_TRUE(out.Has) << c.Letter << " " << c.Number;
        // Exact equality is intended: not even the last bit may change on the way through the
        // record.
        EXPECT_EQ(out.Number, c.Number) << c.Letter;
        // -0.0 and 0.0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(out.Number), std::signbit(c.Number)) << c.Letter;
    }
}

TEST(FieldCodecTest, NativeFormatDatesAreDayNumbers)
{
    for (const char letter : {'D', 'T', '@'}) {
        Table table(letter == 'T' ? xVisualFoxPro : xBaseVII);
        const TDbfFieldDef& def = table.Add(letter, 8);
        // Native day numbers count 0001-01-01 as 1, which puts them 693594 above the other form:
        // 738945 - 693594 = 45351.
        const std::int32_t leapDay = 738945;  // 2024-02-29
        table.Codec.SetFieldData(def, ftDate, &leapDay, sizeof leapDay, table.Record.data(), true);
        EXPECT_DOUBLE_EQ(Decode(table, def, ftDate, true).Number, leapDay) << letter;
        // The native flag changes the form of ftDate only; ftDateTime is still a double counted
        // from 1899-12-30.
        EXPECT_DOUBLE_EQ(Decode(table, def, ftDateTime, true).Number, 45351) << letter;
        if (letter == 'D') {
            EXPECT_EQ(table.Bytes(def), "20240229");
        }
    }
}

TEST(FieldCodecTest, NumericFieldStoredWiderThanItsSize)
{
    Table table(xBaseIII);
    TDbfFieldDef& wide = table.Add('N', 25);
    const TDbfFieldDef& next = table.Add('C', 2);
    // Size() is held to 20, yet the next field starts after the full 25 bytes, at 1 + 25 = 26.
    EXPECT_EQ(wide.Size(), 20);
    EXPECT_EQ(next.Offset(), 26);
    // The digits run past the 20th character, so a read limited to Size() would lose the end of
    // the number.
    table.Put(wide, "                   12345");
    table.Put(next, "ok");
    // The whole stored width is read, not the first 20 characters.
    EXPECT_DOUBLE_EQ(Decode(table, wide, ftLargeint).Number, 12345);
    EXPECT_EQ(Decode(table, next, ftString).Text, "ok");
}

TEST(FieldCodecTest, NeverLeavesTheRecord)
{
    // Definitions that claim more than the record holds, as a damaged file can.
    Table table(xBaseVII);
    TDbfFieldDef& text = table.Add('C', 4);
    TDbfFieldDef& number = table.Add('O', 8);
    table.Codec.SetRecordSize(7);  // number keeps only 2 of its 8 bytes
    // The buffer shrinks together with the declared size, so an access past byte 6 really leaves
    // the vector's contents.
    table.Record.resize(7);
    table.Put(text, "abcd");
    // An 8-byte double with only 2 bytes in the record cannot be decoded in part, so it counts as
    // having no value.
    EXPECT_FALSE(Decode(table, number, ftFloat).Has);
    const double value = 1.5;
    table.Codec.SetFieldData(number, ftFloat, &value, sizeof value, table.Record.data(), false);
    text.SetOffset(5);  // 4 bytes claimed, 2 inside the record
    table.Codec.SetFieldData(text, ftString, "wxyz", 5, table.Record.data(), false);
    // Byte 0 is still blank, abcd comes from the first Put at offset 1, and only w and x of the
    // new text fit at bytes 5 and 6.
    EXPECT_EQ(std::string(table.Record.begin(), table.Record.end()), " abcdwx");
    text.SetOffset(40);
    EXPECT_FALSE(Decode(table, text, ftString).Has);

    // Values asked for in a type other than the field's own fill only that type's form.
    Table dates(xVisualFoxPro);
    const TDbfFieldDef& date = dates.Add('D', 8);
    const TDbfFieldDef& stamp = dates.Add('T', 8);
    TDbfFieldDef& bytes = dates.Add('Q', 4);
    dates.Put(date, "20240229");
    dates.Put(stamp, kVfpJan1st2000Noon);
    dates.Put(bytes, "abcd");
    for (const TDbfFieldDef* def : {&date, &stamp}) {
        // The codec is told about the first element only. The second is a guard that changes if a
        // date is written in its own wider form instead of as a 16-bit flag.
        std::int16_t flag[2] = {0, 0x5555};
        dates.Codec.GetFieldData(*def, ftBoolean, dates.Record.data(), flag, sizeof flag[0], true);
        EXPECT_EQ(flag[1], 0x5555) << def->NativeFieldType();
    }
    // Four bytes of content and a terminator fill the five bytes offered; the z behind them must
    // survive.
    char out[6] = {0, 0, 0, 0, 0, 'z'};
    dates.Codec.GetFieldData(bytes, ftString, dates.Record.data(), out, 5, false);
    EXPECT_EQ(out[5], 'z');
    EXPECT_THROW(dates.Codec.SetFieldData(stamp, ftString, "x", 2, dates.Record.data(), false),
                 std::invalid_argument);

    char small[2];
    EXPECT_THROW(
        table.Codec.GetFieldData(text, ftString, table.Record.data(), small, sizeof small, false),
        std::invalid_argument);
}

// A Visual FoxPro record with a null-flags field.
struct VfpTable : Table {
    VfpTable() : Table(xVisualFoxPro)
    {
        // The pointers are kept while more fields are added, so AddFieldDef must not move the
        // definitions it returned earlier.
        Name = &Add('C', 5);
        Name->SetNullPosition(0);
        Note = &Add('V', 10);
        // Bits follow field order, with the length bit ahead of the null bit: Name has null bit 0,
        // Note has length bit 1 and null bit 2, Raw has length bit 3. The other fields use none.
        Note->SetVarLengthPosition(1);
        Note->SetNullPosition(2);
        Raw = &Add('Q', 6);
        Raw->SetVarLengthPosition(3);
        Id = &Add('I', 4);
        Price = &Add('Y', 8);
        Memo = &Add('M', 4);
        Flags = &Add('0', 1);
        // Needed before the first write, since the codec keeps the flag bits in this field.
        Codec.SetNullField(Flags);
    }
    // Bit 0 is the lowest bit. Only the first flags byte is read, so bit has to be between 0 and
    // 7.
    bool Flag(int bit) const
    {
        return (Record[static_cast<std::size_t>(Flags->Offset())] >> bit) & 1;
    }

    // These point into this object's own Defs. A copied VfpTable would still refer to the
    // definitions of the original.
    TDbfFieldDef* Name;
    TDbfFieldDef* Note;
    TDbfFieldDef* Raw;
    TDbfFieldDef* Id;
    TDbfFieldDef* Price;
    TDbfFieldDef* Memo;
    TDbfFieldDef* Flags;
};

TEST(FieldCodecTest, BlankRecordAndNullFlags)
{
    VfpTable table;
    table.Codec.InitRecord(table.Record.data());
    EXPECT_EQ(table.Bytes(*table.Name), "     ");
    EXPECT_EQ(table.Bytes(*table.Id), std::string(4, '\0'));
    EXPECT_EQ(table.Bytes(*table.Price), std::string(8, '\0'));
    EXPECT_EQ(table.Bytes(*table.Memo), std::string(4, '\0'));
    // A blank record has each flag bit set, including bits 4 to 7, which belong to no field.
    EXPECT_EQ(table.Bytes(*table.Flags), "\xFF");
    // A set null flag means no value, also when a destination is given.
    EXPECT_FALSE(Decode(table, *table.Name, ftString).Has);

    table.Codec.SetFieldData(*table.Note, ftString, "abc", 4, table.Record.data(), false);
    // A value shorter than the field is padded with blanks, and its length goes into the last
    // byte: three characters, six blanks and the byte 3. The set length bit tells a reader that
    // this byte is a length and not text.
    EXPECT_EQ(table.Bytes(*table.Note), "abc      \x03");
    EXPECT_TRUE(table.Flag(1));
    EXPECT_FALSE(table.Flag(2));
    EXPECT_EQ(Decode(table, *table.Note, ftString).Text, "abc");

    table.Codec.SetFieldData(*table.Note, ftString, "0123456789xyz", 14, table.Record.data(),
                             false);
    // The first ten characters fill the field and leave no room for a length byte, so the length
    // bit must be cleared or the character 9 would be read as a length.
    EXPECT_FALSE(table.Flag(1));
    EXPECT_EQ(Decode(table, *table.Note, ftString).Text, "0123456789");

    // ftVarBytes values start with a two-byte length, low byte first, here 2, followed by that
    // many bytes.
    const std::uint8_t bytes[] = {2, 0, 0xAA, 0xBB};
    table.Codec.SetFieldData(*table.Raw, ftVarBytes, bytes, sizeof bytes, table.Record.data(),
                             false);
    EXPECT_EQ(table.Bytes(*table.Raw), "\xAA\xBB   \x02");
    std::uint8_t out[8] = {};
    ASSERT_TRUE(table.Codec.GetFieldData(*table.Raw, ftVarBytes, table.Record.data(), out,
                                         sizeof out, false));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_EQ(out[3], 0xBB);

    // A length byte that names more than the field holds is cut to the field.
    table.Put(*table.Note, "abcdefghi\xC8");
    // Put changes only the field's bytes, and the last write cleared the length bit. It is set by
    // hand so that 0xC8 is taken as a length of 200, which is then cut to the nine bytes in front
    // of it.
    table.Codec.UpdateNullField(table.Record.data(), *table.Note, unfSet, nfVarlengthFlag);
    EXPECT_EQ(Decode(table, *table.Note, ftString).Text, "abcdefghi");

    // A null source sets the null bit, which overrides whatever bytes the field still holds.
    table.Codec.SetFieldData(*table.Note, ftString, nullptr, 0, table.Record.data(), false);
    EXPECT_TRUE(table.Flag(2));
    EXPECT_FALSE(Decode(table, *table.Note, ftString).Has);

    // The null flags follow the other fields' values: written as a field they stay.
    const std::string flags = table.Bytes(*table.Flags);
    const std::uint8_t zero = 0;
    table.Codec.SetFieldData(*table.Flags, ftBytes, &zero, 1, table.Record.data(), false);
    EXPECT_EQ(table.Bytes(*table.Flags), flags);
    // A null source, which empties ordinary fields, must leave the flags alone too; otherwise the
    // null and length bits of the other fields would be lost.
    table.Codec.SetFieldData(*table.Flags, ftBytes, nullptr, 0, table.Record.data(), false);
    EXPECT_EQ(table.Bytes(*table.Flags), flags);
}

TEST(FieldCodecTest, BlankRecordTakesDefaults)
{
    VfpTable table;
    const std::uint8_t name[] = {'A', 'B', 'C', ' ', ' '};
    const std::uint8_t note[] = {'x', 'y', 0};
    // Defaults have to be set before InitRecord, which reads them while it builds the record.
    table.Name->SetDefaultValue(name);
    table.Note->SetDefaultValue(note);
    table.Codec.InitRecord(table.Record.data());
    EXPECT_EQ(table.Bytes(*table.Name), "ABC  ");
    // A default counts as a value, so the null bits of Name and Note are cleared. Note also gets
    // its length bit, because xy is shorter than the ten bytes of the field.
    EXPECT_FALSE(table.Flag(0));
    EXPECT_TRUE(table.Flag(1));
    EXPECT_FALSE(table.Flag(2));
    EXPECT_EQ(Decode(table, *table.Note, ftString).Text, "xy");
}

}  // namespace
}  // namespace tessomar::dbf
