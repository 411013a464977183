// Expression text compiled against a small table and evaluated on each of its records:
// compiling either fails with the parser's or the engine's error or gives an expression
// whose evaluation either fails with the parser's error (a division by zero) or yields a
// value of its type, for the filter's and the index key's parser alike.
//
// Input: one option byte (bit 0: case-sensitive text, bit 1: partial matching, bits 2-3:
// the string field mode), then the expression text.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_parser.h"
#include "dbf/stream.h"

using namespace tessomar;
using namespace tessomar::dbf;

namespace {

// A dBase IV table in code page 866 with text, numbers, a date, a logical and a memo
// field, three records (the last one deleted).
std::string TableBytes()
{
    struct Field {
        const char* name;
        char letter;
        std::uint8_t length;
        std::uint8_t decimals;
    };
    const Field fields[] = {{"NAME", 'C', 10, 0}, {"CITY", 'C', 6, 0},  {"QTY", 'N', 5, 0},
                            {"BIG", 'N', 15, 0},  {"PRICE", 'N', 8, 2}, {"BORN", 'D', 8, 0},
                            {"OK", 'L', 1, 0},    {"NOTE", 'M', 10, 0}, {"YEAR", 'N', 4, 0}};
    const char* records[] = {
        " Anna      Roma     12        123456789   12.5019990303T         1 1999",
        " \xaf\xe0\xa8\xa2\xa5\xe2    Bari  -4000 -9223372036854  -0.01        F          2020",
        "*          \xff\xff\xff\xff\xff\xff  1e5***************abc.defg20241301?          ****"};
    int recordLength = 1;
    for (const Field& field : fields) recordLength += field.length;
    const int count = static_cast<int>(sizeof fields / sizeof fields[0]);
    const int headerLength = 32 + 32 * count + 1;
    std::string bytes(static_cast<std::size_t>(headerLength), '\0');
    bytes[0] = static_cast<char>(0x8B);
    bytes[1] = 124;
    bytes[2] = bytes[3] = 1;
    bytes[4] = 3;
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    bytes[29] = 0x26;
    for (int i = 0; i < count; ++i) {
        char* descriptor = &bytes[static_cast<std::size_t>(32 + 32 * i)];
        std::memcpy(descriptor, fields[i].name, std::strlen(fields[i].name));
        descriptor[11] = fields[i].letter;
        descriptor[16] = static_cast<char>(fields[i].length);
        descriptor[17] = static_cast<char>(fields[i].decimals);
    }
    bytes.back() = 0x0D;
    for (const char* record : records) {
        std::string image(record);
        image.resize(static_cast<std::size_t>(recordLength), ' ');
        bytes += image;
    }
    return bytes + '\x1A';
}

struct TFuzzTable {
    TMemoryStream data;
    TMemoryStream memo;
    TDbfFile file;

    TFuzzTable()
    {
        const std::string bytes = TableBytes();
        data.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        data.Seek(0);
        file.SetMode(pfMemoryOpen);
        file.SetStream(&data);
        file.SetMemoStream(&memo);
        file.Open();
    }
};

void Run(TDbfParser& parser, std::uint8_t options, std::string_view text, TDbfFile& file)
{
    parser.SetCaseInsensitive((options & 1) == 0);
    parser.SetPartialMatch((options & 2) != 0);
    parser.SetStringFieldMode(static_cast<TStringFieldMode>(((options >> 2) & 3) % 3));
    try {
        parser.ParseExpression(text);
    } catch (const core::EParserException&) {
        return;
    } catch (const core::EDbfError&) {
        return;
    }
    std::string record(static_cast<std::size_t>(file.RecordSize()), ' ');
    for (std::int32_t recNo = 1; recNo <= file.RecordCount(); ++recNo) {
        file.ReadRecord(recNo, reinterpret_cast<std::uint8_t*>(record.data()));
        parser.SetRecNo(recNo);
        try {
            parser.ExtractFromBuffer(reinterpret_cast<std::uint8_t*>(record.data()));
        } catch (const core::EParserException&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TFuzzTable table;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TDbfParser filter(table.file);
    Run(filter, data[0], text, table.file);
    TDbfIndexParser key(table.file);
    try {
        Run(key, data[0], text, table.file);
    } catch (const core::EDbfError&) {
        // A key longer than an index holds.
    }
    return 0;
}
