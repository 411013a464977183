#include "cli/dbf_report.h"

#include <cstdio>
#include <fstream>
#include <ostream>
#include <vector>

#include "core/field_type.h"
#include "core/text.h"
#include "dbf/dbf_format.h"
#include "dbf/lang_driver.h"
#include "dbf/value_text.h"

namespace tessomar::cli {

using namespace core;
using dbf::TDbfFieldDef;
using dbf::TDbfTable;

namespace {

const char* DialectName(TXBaseVersion version)
{
    switch (version) {
        case xClipper:
            return "Clipper";
        case xBaseIII:
            return "dBase III";
        case xBaseIV:
            return "dBase IV";
        case xBaseV:
            return "dBase V";
        case xFoxPro:
            return "FoxPro";
        case xBaseVII:
            return "dBase 7";
        case xVisualFoxPro:
            return "Visual FoxPro";
        default:
            return "unknown";
    }
}

std::string Hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", width, value);
    return text;
}

// The header as stored in the file, before the engine corrected anything in memory.
std::vector<std::uint8_t> StoredHeader(const TDbfTable& table)
{
    std::vector<std::uint8_t> header(dbf::dbf_format::kFixedHeaderSize, 0);
    if (table.Storage() == dbf::stoFile) {
        std::ifstream in(table.FullTableName(), std::ios::binary);
        in.read(reinterpret_cast<char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
    }
    return header;
}

std::int32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::string LanguageName(const dbf::TDbfFile& file)
{
    const std::string stored = file.GetLanguageStr();
    if (!stored.empty() || file.DbfVersion() == xBaseVII) {
        return stored;
    }
    const auto id = static_cast<std::uint8_t>(file.GetLanguageId());
    const dbf::TLangDriver& driver = dbf::LangDriver(id);
    const bool foxPro = id != 0 && (id < dbf::kFirstDbaseLangId || id > dbf::kLastDbaseLangId);
    return driver.codePage == 0 ? std::string()
                                : dbf::ConstructLangName(driver.codePage, driver.locale, foxPro);
}

// A field's text converted to UTF-8, or hex for binary values; false for no value.
bool ValueText(TDbfTable& table, const dataset::TField& field, TCodePage codePage,
               std::string& scratch, std::string& text)
{
    const TFieldType type = field.DataType();
    if (IsBlobType(type)) {
        const auto stream = table.CreateBlobStream(field, dbf::bmRead);
        if (stream->BlockNo() == 0 && stream->Size() == 0) {
            return false;
        }
        text.clear();
        if (type == ftMemo) {
            text = ToUtf8(codePage, stream->Contents());
        } else {
            core::AppendHex(stream->Contents(), text);
        }
        return true;
    }
    const dbf::TDbfFile& file = *table.DbfFile();
    if (!dbf::FieldValueText(file.Codec(), table.DbfFieldDef(field), table.CurrentRecord(),
                             scratch)) {
        return false;
    }
    const bool isText = type == ftString || type == ftFixedChar || type == ftWideString;
    text = isText ? ToUtf8(codePage, scratch) : scratch;
    return true;
}

void DumpJson(TDbfTable& table, const TDumpOptions& options, TCodePage codePage, std::ostream& out)
{
    out << "{\"fields\":[";
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const dataset::TField& field = table.Fields(i);
        const TDbfFieldDef& def = table.DbfFieldDef(field);
        names.push_back(JsonString(ToUtf8(codePage, field.FieldName())));
        out << (i ? "," : "") << "{\"name\":" << names.back()
            << ",\"type\":" << JsonString(std::string(1, def.NativeFieldType()))
            << ",\"length\":" << def.StoredSize() << ",\"decimals\":" << def.Precision()
            << ",\"datatype\":\"" << FieldTypeName(field.DataType()) << "\"}";
    }
    out << "],\"records\":[";
    std::string scratch, text;
    bool first = true;
    for (table.First(); !table.Eof(); table.Next()) {
        out << (first ? "" : ",") << "\n{\"recno\":" << table.PhysicalRecNo()
            << ",\"deleted\":" << (options.deleted && table.IsDeleted() ? "true" : "false")
            << ",\"values\":{";
        first = false;
        for (int i = 0; i < table.FieldCount(); ++i) {
            const dataset::TField& field = table.Fields(i);
            out << (i ? "," : "") << names[static_cast<std::size_t>(i)] << ':';
            if (!ValueText(table, field, codePage, scratch, text)) {
                out << "null";
            } else if (field.DataType() == ftBoolean) {
                out << text;
            } else {
                out << JsonString(text);
            }
        }
        out << "}}";
    }
    out << "\n]}\n";
}

void DumpCsv(TDbfTable& table, const TDumpOptions& options, TCodePage codePage, std::ostream& out)
{
    for (int i = 0; i < table.FieldCount(); ++i) {
        out << (i ? "," : "") << CsvValue(ToUtf8(codePage, table.Fields(i).FieldName()));
    }
    out << (options.deleted ? ",_DELETED\r\n" : "\r\n");
    std::string scratch, text;
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            out << (i ? "," : "");
            if (ValueText(table, table.Fields(i), codePage, scratch, text)) {
                // An empty text is quoted so that it differs from no value.
                out << (text.empty() ? "\"\"" : CsvValue(text));
            }
        }
        out << (options.deleted ? (table.IsDeleted() ? ",true\r\n" : ",false\r\n") : "\r\n");
    }
}

}  // namespace

void PrintTableInfo(const TDbfTable& table, std::ostream& out)
{
    const dbf::TDbfFile* file = table.DbfFile();
    const std::vector<std::uint8_t> header = StoredHeader(table);
    const TCodePage fileCodePage = file ? file->FileCodePage() : 0;
    out << "File:                 " << table.FullTableName() << '\n'
        << "Dialect:              " << DialectName(file ? file->DbfVersion() : xUnknown) << '\n'
        << "Table level:          " << table.TableLevel() << '\n'
        << "Version byte:         " << Hex(header[dbf::dbf_format::kVersionOffset], 2) << '\n'
        << "Language driver:      " << Hex(static_cast<unsigned>(table.LanguageID()), 2);
    if (file) {
        const std::string name = LanguageName(*file);
        out << (name.empty() ? "" : " " + name);
    }
    out << '\n'
        << "File code page:       " << (fileCodePage ? std::to_string(fileCodePage) : "none")
        << '\n'
        << "Code page in use:     " << table.CodePage() << '\n';
    if (table.TextCodePage() != table.CodePage()) {
        out << "Text code page:       " << table.TextCodePage() << " (from the .cpg file)\n";
    }
    out << "Header record count:  " << Le32(header, dbf::dbf_format::kRecordCountOffset) << '\n'
        << "File record count:    " << table.PhysicalRecordCount() << '\n'
        << "Header length:        " << (file ? file->HeaderSize() : 0) << '\n'
        << "Record length:        " << (file ? file->RecordSize() : 0) << '\n';
    const dbf::TMemoFile* memo = file ? file->MemoFile() : nullptr;
    if (memo == nullptr) {
        out << "Memo file:            none\n";
    } else if (!memo->Active()) {
        out << "Memo file:            " << file->MemoFileName() << " (missing)\n";
    } else {
        out << "Memo file:            " << file->MemoFileName() << '\n'
            << "Memo block size:      " << memo->RecordSize() << '\n';
    }
    out << "Fields:               " << table.FieldCount() << "\n\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-32s %-4s %6s %8s  %s\n", "NAME", "TYPE", "LENGTH",
                  "DECIMALS", "DATATYPE");
    out << line;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const dataset::TField& field = table.Fields(i);
        const TDbfFieldDef& def = table.DbfFieldDef(field);
        const std::string name = ToUtf8(table.TextCodePage(), field.FieldName());
        const std::string letter(1, def.NativeFieldType());
        std::snprintf(line, sizeof line, "%-32s %-4s %6d %8d  %s\n", name.c_str(), letter.c_str(),
                      def.StoredSize(), def.Precision(),
                      std::string(FieldTypeName(field.DataType())).c_str());
        out << line;
    }
}

void DumpTable(TDbfTable& table, const TDumpOptions& options, std::ostream& out)
{
    table.SetShowDeleted(options.deleted);
    const TCodePage codePage = options.codePage ? options.codePage : table.TextCodePage();
    if (options.format == TDumpFormat::json) {
        DumpJson(table, options, codePage, out);
    } else {
        DumpCsv(table, options, codePage, out);
    }
}

std::string JsonString(std::string_view text)
{
    std::string result = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                result += "\\\"";
                break;
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    result += escape;
                } else {
                    result += c;
                }
        }
    }
    return result + '"';
}

std::string CsvValue(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string result = "\"";
    for (const char c : text) {
        result += c;
        if (c == '"') {
            result += '"';
        }
    }
    return result + '"';
}

}  // namespace tessomar::cli
