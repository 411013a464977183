#pragma once

// Small tables written byte by byte as a dBase writer lays them out, for the tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessomar::dbf::table_bytes {

struct FieldSpec {
    std::string Name;
    char Letter;
    int Length;
    int Decimals = 0;
};

struct Row {
    std::string Values;  // the record image after the deletion flag
    bool Deleted = false;
};

// A table as a dBase writer lays it out: 32-byte header, descriptors, terminator,
// records, end-of-file byte.
inline std::string TableBytes(std::uint8_t version, std::uint8_t language,
                              const std::vector<FieldSpec>& fields, const std::vector<Row>& rows)
{
    int recordLength = 1;
    for (const FieldSpec& field : fields) {
        recordLength += field.Length;
    }
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::string bytes(static_cast<std::size_t>(headerLength), '\0');
    bytes[0] = static_cast<char>(version);
    bytes[1] = 124;
    bytes[2] = 1;
    bytes[3] = 1;
    const auto count = static_cast<std::uint32_t>(rows.size());
    std::memcpy(&bytes[4], &count, 4);
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    bytes[29] = static_cast<char>(language);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* descriptor = &bytes[32 + 32 * i];
        std::memcpy(descriptor, fields[i].Name.data(),
                    std::min<std::size_t>(fields[i].Name.size(), 10));
        descriptor[11] = fields[i].Letter;
        descriptor[16] = static_cast<char>(fields[i].Length);
        descriptor[17] = static_cast<char>(fields[i].Decimals);
    }
    bytes.back() = 0x0D;
    for (const Row& row : rows) {
        std::string record = (row.Deleted ? "*" : " ") + row.Values;
        record.resize(static_cast<std::size_t>(recordLength), ' ');
        bytes += record;
    }
    return bytes + '\x1A';
}

}  // namespace tessomar::dbf::table_bytes
