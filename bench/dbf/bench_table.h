/*
 * Generates one dBase III file whose field values are computed from the record's zero-based index
 * n, so a benchmark can work out what a record holds without reading it. The first call of
 * TablePath runs WriteTable, which builds the header from kFields and then fills and writes the
 * records block by block; later calls return the same path. The header takes its lengths from
 * kFields, but the record loop has the widths as literals, so both must change together.
 */
#pragma once

// The generated 1,000,000-record table the engine benchmarks read: written once to $TMPDIR
// (or /tmp) and removed at exit.

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench_table {

constexpr int kRecords = 1'000'000;

struct Field {
    const char* Name;
    char Letter;
    int Length;
    int Decimals;
};

// Two texts, integers of two sizes, two decimal numbers, a date, a logical.
constexpr std::array<Field, 8> kFields = {{
    {"NAME", 'C', 20, 0},
    {"CITY", 'C', 15, 0},
    {"ID", 'N', 10, 0},
    {"QTY", 'N', 6, 0},
    {"PRICE", 'N', 12, 2},
    {"RATE", 'N', 10, 4},
    {"BORN", 'D', 8, 0},
    {"ACTIVE", 'L', 1, 0},
}};

// Right-aligns a number's text in a blank-filled field: "42" in width 10 gets eight blanks before
// it. The length must not exceed the width, or the copy would start before the field.
inline void PutRight(char* field, int width, const char* text, std::size_t length)
{
    std::memset(field, ' ', static_cast<std::size_t>(width));
    std::memcpy(field + width - static_cast<int>(length), text, length);
}

// A dBase III table written byte by byte, language byte 0x57 (code page 1252).
inline std::string WriteTable()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/tessomar_bench_" + std::to_string(::getpid()) + ".dbf";
    // Starts at 1 for the deletion mark; the field widths add 82, so a record takes 83 bytes.
    int recordLength = 1;
    for (const Field& field : kFields) {
        recordLength += field.Length;
    }
    // 32 fixed bytes, 32 for each of the 8 fields and the closing 0x0D make 289, stored low byte
    // first as 0x21, 0x01.
    const int headerLength = 32 + 32 * static_cast<int>(kFields.size()) + 1;
    std::string header(static_cast<std::size_t>(headerLength), '\0');
    header[0] = 0x03;
    header[1] = 126;
    header[2] = 12;
    header[3] = 15;
    const std::uint32_t count = kRecords;
    std::memcpy(&header[4], &count, 4);
    header[8] = static_cast<char>(headerLength & 0xFF);
    header[9] = static_cast<char>(headerLength >> 8);
    header[10] = static_cast<char>(recordLength & 0xFF);
    header[11] = static_cast<char>(recordLength >> 8);
    header[29] = 0x57;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        char* descriptor = &header[32 + 32 * i];
        std::memcpy(descriptor, kFields[i].Name, std::strlen(kFields[i].Name));
        descriptor[11] = kFields[i].Letter;
        descriptor[16] = static_cast<char>(kFields[i].Length);
        descriptor[17] = static_cast<char>(kFields[i].Decimals);
    }
    header.back() = 0x0D;

    std::ofstream out(path, std::ios::binary);
    out << header;
    static const char* const kNames[] = {"Anna Rossi", "Bruno Bianchi", "Carla Verdi", "Dario Neri",
                                         "Elena Gallo"};
    static const char* const kCities[] = {"Torino", "Milano", "Roma", "Napoli", "Bari", "Genova"};
    std::vector<char> records(static_cast<std::size_t>(recordLength) * 10000);
    char text[32];
    for (int n = 0; n < kRecords;) {
        char* r = records.data();
        for (int k = 0; k < 10000 && n < kRecords; ++k, ++n, r += recordLength) {
            // Past the deletion mark, p steps through the fields in kFields order. The mark is set
            // for n = 0, 97, 194 and so on: 10,310 records, leaving 989,690 visible.
            char* p = r;
            *p++ = n % 97 == 0 ? '*' : ' ';
            // Blanks NAME and CITY together (20 + 15), so the shorter texts copied next are
            // padded.
            std::memset(p, ' ', 35);
            std::memcpy(p, kNames[n % 5], std::strlen(kNames[n % 5]));
            std::memcpy(p + 20, kCities[n % 6], std::strlen(kCities[n % 6]));
            p += 35;
            PutRight(p, 10, text,
                     static_cast<std::size_t>(std::to_chars(text, text + 32, n + 1).ptr - text));
            p += 10;
            // Runs from -500 to 99499, which fits the 6 columns.
            PutRight(p, 6, text,
                     static_cast<std::size_t>(std::to_chars(text, text + 32, n % 100000 - 500).ptr -
                                              text));
            p += 6;
            PutRight(p, 12, text,
                     static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.2f", n * 0.37)));
            p += 12;
            PutRight(p, 10, text,
                     static_cast<std::size_t>(
                         std::snprintf(text, sizeof text, "%.4f", (n % 1000) / 7.0)));
            p += 10;
            // Days stop at 28, so the date is valid in each month: n = 100 gives 19900517.
            std::snprintf(text, sizeof text, "%04d%02d%02d", 1950 + n % 60, 1 + n % 12, 1 + n % 28);
            std::memcpy(p, text, 8);
            p += 8;
            *p = "TF?"[n % 3];
        }
        out.write(records.data(), r - records.data());
    }
    out << '\x1A';
    return path;
}

inline const std::string& TablePath()
{
    struct Table {
        std::string Path = WriteTable();
        ~Table() { std::filesystem::remove(Path); }
    };
    // A static object that calls TablePath while being constructed is destroyed before this one,
    // so the table outlives it.
    static Table table;
    return table.Path;
}

}  // namespace bench_table
