/*
 * Renders an open dBase-style table as text for a command line: a property report, a full JSON or
 * CSV dump, or the JSON result of one index seek. DumpTable sets the deleted-record view, index
 * order and range on the table, then hands the walk to DumpJson or DumpCsv. Both turn field values
 * into UTF-8 through TFieldTexts and gather output in TDumpOutput, while PrintSeek shares the JSON
 * record writer with the dump. These functions move the table's cursor and change its settings, so
 * a caller cannot count on its current record afterwards. Data goes to one stream and dump
 * warnings to another.
 */
#include "cli/dbf_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/field_type.h"
#include "core/text.h"
#include "dataset/value_text.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_format.h"
#include "dbf/index_key.h"
#include "dbf/lang_driver.h"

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
        // Also reached for a table without a file object, since PrintTableInfo then passes
        // xUnknown.
        default:
            return "unknown";
    }
}

// Pads with zeros to at least `width` uppercase digits, so Hex(3, 2) gives "0x03". A wider value
// is not cut to the width; the 16-byte buffer is the only limit, and eight digits plus the prefix
// fit in it.
std::string Hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", width, value);
    return text;
}

// The header as stored in the file, before the engine corrected anything in memory.
std::vector<std::uint8_t> StoredHeader(const TDbfTable& table)
{
    // Starts out as zeros, so a table that is not stored in a file, a file that cannot be opened
    // or one shorter than the header still gives a full-size vector. Callers can therefore index
    // the fixed header offsets without checking the size.
    std::vector<std::uint8_t> header(dbf::dbf_format::kFixedHeaderSize, 0);
    if (table.Storage() == dbf::stoFile) {
        std::ifstream in(table.FullTableName(), std::ios::binary);
        in.read(reinterpret_cast<char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
    }
    return header;
}

// Reads four bytes, least significant first: 10 27 00 00 in hex gives 0x2710, or 10000. The caller
// must make sure that at + 3 lies inside the vector, as nothing is checked here.
std::int32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // The top byte is widened to unsigned before the shift, because a byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Prefers the language name the file itself carries. Without one, a name is built from the
// language driver id, except for dBase 7 tables, where the empty name is returned as it is. An
// empty result makes PrintTableInfo show the id alone.
std::string LanguageName(const dbf::TDbfFile& file)
{
    const std::string stored = file.GetLanguageStr();
    if (!stored.empty() || file.DbfVersion() == xBaseVII) {
        return stored;
    }
    const auto id = static_cast<std::uint8_t>(file.GetLanguageId());
    const dbf::TLangDriver& driver = dbf::LangDriver(id);
    // An id counts as FoxPro's when it lies outside the dBase id range; zero is kept out of this
    // because it would otherwise fall below the range and pass as FoxPro.
    const bool foxPro = id != 0 && (id < dbf::kFirstDbaseLangId || id > dbf::kLastDbaseLangId);
    // A driver entry with code page 0 has nothing to build a name from, so the name stays empty.
    return driver.CodePage == 0 ? std::string()
                                : dbf::ConstructLangName(driver.CodePage, driver.Locale, foxPro);
}

// Whether a CSV value needs quotes: it holds a comma, a quote or a line break. This runs
// for every value of a dump: the characters are looked up in a table.
bool NeedsCsvQuotes(std::string_view text)
{
    // Built at compile time, with one entry for each possible byte value, so a lookup can never
    // leave the table.
    static constexpr auto kQuoted = [] {
        std::array<bool, 256> quoted{};
        for (const unsigned char c : {',', '"', '\r', '\n'}) quoted[c] = true;
        return quoted;
    }();
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return kQuoted[static_cast<unsigned char>(c)]; });
}

// The text of the current record's fields as the dump shows them: text converted to UTF-8,
// binary values as hex, other values in their text form. Reuses its buffers from record to
// record, so a long walk allocates nothing once they have grown.
class TFieldTexts {
public:
    // One value slot is made per field here, so the object must be built after the table's fields
    // are known and used only with a table of the same layout. For UTF-8 no converter is created,
    // and Append takes the empty pointer as the sign to copy bytes unchanged.
    TFieldTexts(const TDbfTable& table, TCodePage codePage)
        : values_(static_cast<std::size_t>(table.FieldCount()))
    {
        if (codePage != kUtf8CodePage) converter_ = std::make_unique<TCodePageConverter>(codePage);
    }

    // Appends the field's text to `out`; false, appending nothing, for no value.
    bool Append(const dataset::TField& field, std::string& out)
    {
        // Each field reads into its own slot, chosen by its index, so a slot keeps meeting values
        // of the same field and can reuse the storage it already has.
        dataset::TFieldValue& value = values_[static_cast<std::size_t>(field.Index())];
        field.ReadValue(value);
        // Only values held as a byte string need the hex or code page step. Everything else,
        // including the absence of a value, is left to AppendValueText, whose result tells whether
        // there was one.
        const auto* bytes = std::get_if<std::string>(&value);
        if (bytes == nullptr) return dataset::AppendValueText(value, field.DataType(), out);
        if (IsBinaryType(field.DataType())) {
            AppendHex(*bytes, out);
        } else if (converter_) {
            converter_->AppendUtf8(*bytes, out);
        } else {
            out += *bytes;
        }
        return true;
    }

    // The field's text in `text`; false for no value.
    bool Text(const dataset::TField& field, std::string& text)
    {
        // Cleared before the read, so after a false result the caller finds an empty string and
        // not the previous field's text.
        text.clear();
        return Append(field, text);
    }

private:
    std::vector<dataset::TFieldValue> values_;
    std::unique_ptr<TCodePageConverter> converter_;
};

// Output gathered in one buffer and written out in large pieces.
class TDumpOutput {
public:
    // Reserves twice the flush threshold, 128 KiB against 64 KiB, because the threshold is tested
    // only between records: the record that crosses it usually fits without the buffer growing
    // again.
    explicit TDumpOutput(std::ostream& out) : out_(out) { buffer_.reserve(kFlushSize * 2); }
    // The last, partly filled buffer reaches the stream here. The dump functions rely on this and
    // never flush explicitly, so the stream must outlive this object.
    ~TDumpOutput() { Flush(); }

    // The reference stays valid across flushes, since a flush empties the string but never
    // replaces it.
    std::string& Buffer() { return buffer_; }
    // Writes the buffer out once it holds enough.
    void RecordDone()
    {
        if (buffer_.size() >= kFlushSize) Flush();
    }
    void Flush()
    {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    std::ostream& out_;
    std::string buffer_;
};

// The JSON object of a record: its number, its deletion flag when asked, and its values by
// field name.
class TJsonRecords {
public:
    TJsonRecords(const TDbfTable& table, TCodePage codePage) : texts_(table, codePage)
    {
        for (int i = 0; i < table.FieldCount(); ++i) {
            // Names are converted, quoted and escaped once here, so Append and the field list in
            // DumpJson can paste them in as finished JSON strings.
            names_.push_back(JsonString(ToUtf8(codePage, table.Fields(i).FieldName())));
        }
    }

    const std::vector<std::string>& Names() const { return names_; }

    // Appends the current record, with `extra` (members with a leading comma) after its
    // number.
    void Append(const TDbfTable& table, std::string_view extra, std::string& buffer)
    {
        buffer += "{\"recno\":";
        buffer += std::to_string(table.PhysicalRecNo());
        buffer += extra;
        buffer += ",\"values\":{";
        for (int i = 0; i < table.FieldCount(); ++i) {
            const dataset::TField& field = table.Fields(i);
            buffer += i ? "," : "";
            buffer += names_[static_cast<std::size_t>(i)];
            buffer += ':';
            // Three forms of value: null when the field has none, bare text for a boolean, and a
            // quoted string for the rest. Numbers are thus written as strings too, which keeps
            // their digits exactly as the text form gives them.
            if (!texts_.Text(field, text_)) {
                buffer += "null";
            } else if (field.DataType() == ftBoolean) {
                buffer += text_;
            } else {
                AppendJsonString(text_, buffer);
            }
        }
        buffer += "}}";
    }

private:
    TFieldTexts texts_;
    std::vector<std::string> names_;
    std::string text_;
};

void DumpJson(TDbfTable& table, const TDumpOptions& options, TCodePage codePage, std::ostream& out)
{
    // Declared before the other locals and holding the buffer they fill; its destructor writes out
    // the closing brackets appended at the end of the function.
    TDumpOutput output(out);
    std::string& buffer = output.Buffer();
    TJsonRecords records(table, codePage);
    buffer += "{\"fields\":[";
    for (int i = 0; i < table.FieldCount(); ++i) {
        const dataset::TField& field = table.Fields(i);
        const TDbfFieldDef& def = table.DbfFieldDef(field);
        buffer += (i ? "," : "");
        buffer += "{\"name\":" + records.Names()[static_cast<std::size_t>(i)] +
                  ",\"type\":" + JsonString(std::string(1, def.NativeFieldType())) +
                  ",\"length\":" + std::to_string(def.StoredSize()) +
                  ",\"decimals\":" + std::to_string(def.Precision()) + ",\"datatype\":\"" +
                  std::string(FieldTypeName(field.DataType())) + "\"}";
    }
    buffer += "],\"records\":[";
    bool first = true;
    for (table.First(); !table.Eof(); table.Next()) {
        // The separator goes before each record, not after it, so no trailing comma is left. A
        // table without records yields an array holding only a line break, which is still valid
        // JSON.
        buffer += first ? "\n" : ",\n";
        first = false;
        records.Append(
            table,
            options.Deleted && table.IsDeleted() ? ",\"deleted\":true" : ",\"deleted\":false",
            buffer);
        output.RecordDone();
    }
    buffer += "\n]}\n";
}

void DumpCsv(TDbfTable& table, const TDumpOptions& options, TCodePage codePage, std::ostream& out)
{
    TDumpOutput output(out);
    std::string& buffer = output.Buffer();
    for (int i = 0; i < table.FieldCount(); ++i) {
        buffer += i ? "," : "";
        AppendCsvValue(ToUtf8(codePage, table.Fields(i).FieldName()), buffer);
    }
    // The header gains the extra column under the same option that adds the flag to each row
    // below, which keeps the column counts equal.
    buffer += options.Deleted ? ",_DELETED\r\n" : "\r\n";
    TFieldTexts texts(table, codePage);
    std::string text;
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            buffer += i ? "," : "";
            // Values go straight into the output; the few that need quotes are quoted there.
            const std::size_t start = buffer.size();
            // A field without a value leaves nothing between its commas, because its separator is
            // already written. A row of no value, empty text and a,b comes out as ,"","a,b".
            if (!texts.Append(table.Fields(i), buffer)) continue;
            const std::string_view value = std::string_view(buffer).substr(start);
            if (value.empty()) {
                // An empty text is quoted so that it differs from no value.
                buffer += "\"\"";
            } else if (NeedsCsvQuotes(value)) {
                // The value is copied out first because `value` is a view into the buffer, which
                // the next two lines cut back and rewrite.
                text = value;
                buffer.resize(start);
                AppendCsvValue(text, buffer);
            }
        }
        if (options.Deleted) buffer += table.IsDeleted() ? ",true" : ",false";
        buffer += "\r\n";
        output.RecordDone();
    }
}

}  // namespace

namespace {

std::string RecordsText(int count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Walks every record once, deleted ones too, so that the table has judged their deletion
// flags; the position and ShowDeleted are left as they were.
void WalkRecords(TDbfTable& table)
{
    // Deleted records must be visible during the walk, or their flags would not be looked at. The
    // loop body is empty because moving through the records is all that is needed.
    const bool showDeleted = table.ShowDeleted();
    table.SetShowDeleted(true);
    for (table.First(); !table.Eof(); table.Next()) {
    }
    table.SetShowDeleted(showDeleted);
}

std::string ClippedFieldsText(const TDbfTable& table)
{
    const dbf::TDbfFile* file = table.DbfFile();
    std::string text;
    // The temporary vector made by this expression lives until the loop ends. Without a file
    // object it is empty, so the body, which uses `file` unchecked, does not run.
    for (const TDbfFieldDef* def :
         file ? file->ClippedFields() : std::vector<const TDbfFieldDef*>()) {
        text += text.empty() ? "" : ", ";
        text += ToUtf8(table.TextCodePage(), def->FieldName()) + " (" +
                std::to_string(file->BytesInRecord(*def)) + " of " +
                std::to_string(def->StoredSize()) + " bytes inside the record)";
    }
    return text;
}

}  // namespace

void PrintTableInfo(TDbfTable& table, std::ostream& out)
{
    // Must run before RecordsEnd and StrayDeletionFlags are read below, since they report what was
    // found while the records were visited.
    WalkRecords(table);
    const dbf::TDbfFile* file = table.DbfFile();
    const std::vector<std::uint8_t> header = StoredHeader(table);
    // Zero stands for no known code page and is printed as "none".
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
        << "File record count:    " << table.PhysicalRecordCount() << '\n';
    if (table.RecordsEnd() > 0) {
        out << "Records end before:   record " << table.RecordsEnd()
            << " (past the header's record count, its deletion flag neither blank nor '*')\n";
    }
    if (table.StrayDeletionFlags() > 0) {
        out << "Stray deletion flags: " << RecordsText(table.StrayDeletionFlags())
            << " (flag neither blank nor '*', read as records)\n";
    }
    out << "Header length:        " << (file ? file->HeaderSize() : 0) << '\n'
        << "Record length:        " << (file ? file->RecordSize() : 0) << '\n';
    if (const std::string clipped = ClippedFieldsText(table); !clipped.empty()) {
        out << "Clipped fields:       " << clipped << '\n';
    }
    const dbf::TMemoFile* memo = file ? file->MemoFile() : nullptr;
    // This test has to come first: the missing-file check and the memo name go through `file`,
    // which is known to be non-null only once a memo object was found.
    if (memo == nullptr) {
        out << "Memo file:            none\n";
    } else if (file->MemoFileMissing()) {
        out << "Memo file:            " << file->MemoFileName() << " (missing)\n";
    } else {
        out << "Memo file:            " << memo->FileName() << '\n'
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
        // The widths match the heading line above, so a change to one format needs the same change
        // in the other. snprintf cuts a line that would overrun the buffer.
        std::snprintf(line, sizeof line, "%-32s %-4s %6d %8d  %s\n", name.c_str(), letter.c_str(),
                      def.StoredSize(), def.Precision(),
                      std::string(FieldTypeName(field.DataType())).c_str());
        out << line;
    }
}

void DumpTable(TDbfTable& table, const TDumpOptions& options, std::ostream& out, std::ostream& err)
{
    constexpr const char* kWarning = "tessomar-dbf: warning: ";
    const dbf::TDbfFile* file = table.DbfFile();
    if (file != nullptr && file->MemoFile() != nullptr && file->MemoFileMissing()) {
        err << kWarning << "the memo file \"" << file->MemoFileName()
            << "\" is missing: every memo reads as empty\n";
    }
    if (const std::string clipped = ClippedFieldsText(table); !clipped.empty()) {
        err << kWarning << "fields run past the end of the record and are read clipped: " << clipped
            << '\n';
    }
    // Memos cut short are told as they are met; the deletion flags once, at the end.
    table.OnWarning = [&err, kWarning](const dbf::TDbfWarning& warning) {
        if (warning.Kind == dbf::dwMemoCut) err << kWarning << warning.Message << '\n';
    };
    table.SetShowDeleted(options.Deleted);
    // A code page given in the options wins over the table's own; zero means none was given. The
    // same choice is used for the range keys and for the output.
    const TCodePage codePage = options.CodePage ? options.CodePage : table.TextCodePage();
    // The bounds apply only when an index is named; without one, From and To are ignored. The
    // order is chosen before the range because the range is made of keys of that index. An unset
    // bound becomes a default-constructed value.
    if (!options.Index.empty()) {
        table.SetIndexOrder(options.Index);
        table.SetRange(KeyValue(table, codePage, options.From),
                       KeyValue(table, codePage, options.To), false, true);
    }
    if (options.Format == TDumpFormat::dfJson) {
        DumpJson(table, options, codePage, out);
    } else {
        DumpCsv(table, options, codePage, out);
    }
    table.OnWarning = nullptr;
    // Pushes the finished dump out before the closing warnings are written. The counts behind
    // those warnings are read only now, after the walk has gone through the records.
    out.flush();
    if (table.StrayDeletionFlags() > 0) {
        err << kWarning << "records with a deletion flag neither blank nor '*', read as records "
            << "all the same: " << table.StrayDeletionFlags() << '\n';
    }
    if (table.RecordsEnd() > 0) {
        err << kWarning << "record " << table.RecordsEnd()
            << " lies past the header's record count and its deletion flag is neither blank "
               "nor '*' (a record still being written?): the records end before it\n";
    }
}

std::string NumberText(double value)
{
    char text[32];
    // Fifteen significant digits hide the rounding noise of binary doubles: 0.1 + 0.2 prints as
    // 0.3 and not as 0.30000000000000004.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

dataset::TFieldValue KeyValue(const TDbfTable& table, TCodePage codePage,
                              const std::optional<std::string>& text)
{
    // No text gives a default-constructed value, which differs from the empty string that a given
    // but empty key produces.
    if (!text) return {};
    const TCodePage keyCodePage = codePage ? codePage : table.TextCodePage();
    // The key text arrives as UTF-8 and is turned into the table's encoding, so that it is
    // compared with keys in the same bytes. Code page 0 falls back to the table's text code page.
    return keyCodePage == kUtf8CodePage ? *text : FromUtf8(keyCodePage, *text);
}

void PrintSeek(TDbfTable& table, TCodePage codePage, const std::string& key, std::ostream& out)
{
    if (codePage == 0) codePage = table.TextCodePage();
    const dataset::TFieldValue value = KeyValue(table, codePage, key);
    std::string match = "exact";
    // Tries an exact hit, then the first key not below the one asked for, and at last the final
    // record. With keys 10, 20 and 30, a seek for 25 ends on 30 as "nearest", and so does a seek
    // for 40, through Last.
    if (!table.SearchKey(value, dbf::stEqual)) {
        match = "nearest";
        if (!table.SearchKey(value, dbf::stGreaterEqual)) table.Last();
    }
    std::string buffer;
    // Both ends at once mean there is no record to stand on, so only the "none" match is printed.
    if (table.Eof() && table.Bof()) {
        buffer = "{\"match\":\"none\"}";
    } else {
        TJsonRecords records(table, codePage);
        const std::string keyText = table.ExtractKey();
        std::string extra = ",\"match\":\"" + match + "\",\"key\":";
        const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(keyText.data());
        // An index must be active at this point, as its file object is used without a check. The
        // key kind decides how the raw key bytes are read: as text, as a little-endian 64-bit
        // double or as a BCD number. Text is quoted and the two numeric kinds are written as bare
        // JSON numbers.
        switch (table.IndexFile()->KeyKind()) {
            case dbf::ikCharacter:
                AppendJsonString(ToUtf8(codePage, keyText), extra);
                break;
            case dbf::ikDouble:
                extra +=
                    NumberText(dbf::byte_order::BitsToDouble(dbf::byte_order::GetLE64(keyBytes)));
                break;
            case dbf::ikBcd:
                extra += NumberText(dbf::BcdKeyToFloat(keyBytes));
                break;
        }
        // The match and key members travel as `extra`, which is why that string begins with a
        // comma: it lands right after the record number.
        records.Append(table, extra, buffer);
    }
    out << buffer << '\n';
}

void AppendJsonString(std::string_view text, std::string& out)
{
    out += '"';
    // `run` marks the start of the stretch not yet copied. Ordinary characters only move `p` on,
    // and the stretch is appended in one go when an escape is due or the text ends.
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Bytes of 0x80 and above pass unchanged, so multi-byte UTF-8 sequences stay whole; the
        // input has to be UTF-8 already for the JSON to be valid.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            }
        }
    }
    out.append(run, end);
    out += '"';
}

void AppendCsvValue(std::string_view text, std::string& out)
{
    // Empty text needs no quotes by this test and appends nothing, so DumpCsv handles the
    // difference between empty and missing values itself.
    if (!NeedsCsvQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        out.append(text, run, i + 1 - run);  // the quote, then its double
        // `run` stays on the quote instead of moving past it, so the next append begins with that
        // quote again and doubles it. For a"b the pieces are a" and then "b, giving a""b between
        // the outer quotes.
        run = i;
    }
    out.append(text, run, std::string_view::npos);
    out += '"';
}

std::string JsonString(std::string_view text)
{
    std::string result;
    AppendJsonString(text, result);
    return result;
}

std::string CsvValue(std::string_view text)
{
    std::string result;
    AppendCsvValue(text, result);
    return result;
}

}  // namespace tessomar::cli
