#include "exporter/table_export.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/date_time.h"
#include "dataset/field.h"
#include "dbf/dbf_table.h"
#include "dbf/lang_driver.h"

namespace tessomar::exporter {
namespace {

namespace fs = std::filesystem;
using namespace core;

// Progress is told every this many rows.
constexpr std::int64_t kProgressRows = 4096;
constexpr const char* kMemoExtensions[] = {".dbt", ".fpt", ".DBT", ".FPT"};

// A refused value: the row (from 1), the column and why.
[[noreturn]] void RaiseBadValue(std::int64_t row, const TExportField& field, const std::string& why)
{
    throw EExportError("riga " + std::to_string(row) + ", colonna \"" + field.Column.Name +
                       "\": " + why);
}

bool ReadNumber(std::string_view text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS[.mmm]" (the date alone for a date field).
bool ReadDateTime(std::string_view text, bool withTime, TDateTime& value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !ReadNumber(text.substr(0, 4), year) || !ReadNumber(text.substr(5, 2), month) ||
        !ReadNumber(text.substr(8, 2), day) || !TryEncodeDate(year, month, day, value)) {
        return false;
    }
    if (!withTime || text.size() == 10) return text.size() == 10 || withTime;
    TDateTime time = 0;
    if (text.size() < 19 || !ReadNumber(text.substr(11, 2), hour) ||
        !ReadNumber(text.substr(14, 2), minute) || !ReadNumber(text.substr(17, 2), second) ||
        (text.size() > 20 && !ReadNumber(text.substr(20, 3), msec)) ||
        !TryEncodeTime(hour, minute, second, msec, time)) {
        return false;
    }
    value = ComposeDateTime(value, time);
    return true;
}

bool IsDecimalText(std::string_view text)
{
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    ++i;
    const std::size_t decimals = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i == text.size() && i > decimals;
}

// Converts each value of a row to the form its field takes.
class TValueWriter {
public:
    explicit TValueWriter(TCodePage codePage) : converter_(codePage) {}

    dataset::TFieldValue Convert(std::int64_t row, const TExportField& field,
                                 const sql::TSqlValue& value)
    {
        if (value.IsNull()) return std::monostate{};
        if (value.Kind == sql::TSqlValue::TKind::vkBinary) return value.Data;
        const std::string& text = value.Data;
        switch (field.Def.DataType) {
            case ftString:
            case ftMemo:
                return Encoded(text);
            case ftInteger:
            case ftLargeint: {
                std::int64_t number = 0;
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), number);
                if (error != std::errc() || end != text.data() + text.size())
                    RaiseBadValue(row, field, "\"" + text + "\" non è un numero intero");
                return number;
            }
            case ftFloat:
                if (field.Column.Kind != sql::ckFloat && IsDecimalText(text))
                    return dataset::TDecimal{text};
                return FloatValue(row, field, text);
            case ftBoolean:
                return text != "0";
            case ftDate:
            case ftDateTime: {
                TDateTime date = 0;
                if (!ReadDateTime(text, field.Def.DataType == ftDateTime, date))
                    RaiseBadValue(row, field, "\"" + text + "\" non è una data valida");
                return date;
            }
            default:
                return text;
        }
    }

    std::int64_t ReplacedTexts() const { return replaced_; }

private:
    std::string Encoded(const std::string& utf8)
    {
        std::string bytes;
        converter_.AppendEncoded(utf8, bytes);
        // Each character the code page lacks became one more '?' than the text had.
        if (std::count(bytes.begin(), bytes.end(), kUnmappableByte) >
            std::count(utf8.begin(), utf8.end(), kUnmappableByte))
            ++replaced_;
        return bytes;
    }

    static double FloatValue(std::int64_t row, const TExportField& field, const std::string& text)
    {
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size())
            RaiseBadValue(row, field, "\"" + text + "\" non è un numero");
        return number;
    }

    TCodePageConverter converter_;
    std::int64_t replaced_ = 0;
};

// The memo file beside a table, whatever its dialect calls it; empty when there is none.
fs::path MemoFileOf(const fs::path& table)
{
    for (const char* extension : kMemoExtensions) {
        fs::path memo = table;
        memo.replace_extension(extension);
        if (fs::exists(memo)) return memo;
    }
    return {};
}

void RefuseExisting(const fs::path& out)
{
    if (fs::exists(out) || !MemoFileOf(out).empty())
        throw EExportError("\"" + out.string() + "\" esiste già: l'esportazione non sovrascrive");
}

// Where the table is written until it is complete: a hidden name in the same folder.
fs::path WorkFileOf(const fs::path& out)
{
    return out.parent_path() / ("." + out.stem().string() + ".tessomar-export.dbf");
}

void RemoveTable(const fs::path& table) noexcept
{
    std::error_code ignored;  // the export's own failure is what the caller learns
    const fs::path memo = MemoFileOf(table);
    fs::remove(table, ignored);
    if (!memo.empty()) fs::remove(memo, ignored);
}

// The memo first: the table itself appears only when its memo file is in place.
void PlaceTable(const fs::path& work, const fs::path& out)
{
    if (const fs::path memo = MemoFileOf(work); !memo.empty()) {
        fs::path target = out;
        target.replace_extension(memo.extension());
        fs::rename(memo, target);
    }
    fs::rename(work, out);
}

void CreateTable(const fs::path& file, const TExportRequest& request,
                 const std::vector<TExportField>& fields)
{
    dbf::TDbfTable table;
    table.SetTableName(file.string());
    table.SetTableLevel(request.Level);
    const bool foxPro = request.Level == 25 || request.Level == 30;
    table.SetLanguageID(dbf::ConstructLangId(request.CodePage, dbf::kUserDefaultLocale, foxPro));
    for (const TExportField& field : fields) {
        dataset::TFieldDef& def =
            table.FieldDefs().Add(field.Def.Name, field.Def.DataType, field.Def.Size);
        def.Precision = field.Def.Precision;
    }
    table.CreateTable();
}

}  // namespace

TTableExport::TTableExport(sql::TSqlDriver& driver, TExportRequest request)
    : driver_(driver), request_(std::move(request))
{
    reader_ = driver_.ReadTable(request_.Table);
    fields_ = PlanFields(reader_->Columns(), request_.Level, request_.CodePage);
}

TTableExport::~TTableExport() = default;

TExportOutcome TTableExport::Run(const std::function<void(std::int64_t rows)>& onProgress)
{
    const fs::path out = fs::absolute(request_.OutFile);
    RefuseExisting(out);
    const fs::path work = WorkFileOf(out);
    RemoveTable(work);
    TExportOutcome outcome;
    try {
        CreateTable(work, request_, fields_);
        dbf::TDbfTable table;
        table.SetTableName(work.string());
        table.SetExclusive(true);
        table.Open();
        TValueWriter writer(request_.CodePage);
        std::vector<sql::TSqlValue> row;
        while (reader_->Next(row)) {
            ++outcome.Rows;
            table.Append();
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                table.Fields(static_cast<int>(i))
                    .SetValue(writer.Convert(outcome.Rows, fields_[i], row[i]));
            }
            table.Post();
            if (onProgress && outcome.Rows % kProgressRows == 0) onProgress(outcome.Rows);
        }
        table.Close();
        outcome.ReplacedTexts = writer.ReplacedTexts();
        PlaceTable(work, out);
    } catch (...) {
        RemoveTable(work);
        throw;
    }
    if (onProgress) onProgress(outcome.Rows);
    return outcome;
}

}  // namespace tessomar::exporter
