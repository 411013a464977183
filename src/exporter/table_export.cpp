#include "exporter/table_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "core/date_time.h"
#include "core/errors.h"
#include "dataset/field.h"
#include "dbf/dbf_table.h"
#include "dbf/lang_driver.h"
#include "sql/number_text.h"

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

// "N(12,2)", for messages.
std::string NumberFieldName(const dataset::TFieldDef& def)
{
    return "N(" + std::to_string(def.Size) + "," + std::to_string(def.Precision) + ")";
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
                if (text.find('\0') != std::string::npos)
                    RaiseBadValue(row, field,
                                  "il testo contiene il carattere NUL, che un campo di testo "
                                  "dBase non può tenere");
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
                return NumberValue(row, field, text);
            case ftBoolean:
                if (text != "1" && text != "0")
                    RaiseBadValue(row, field, "\"" + text + "\" non è un valore logico");
                return text == "1";
            case ftDate:
            case ftDateTime: {
                TDateTime date = 0;
                if (!ReadDateTime(text, field.Def.DataType == ftDateTime, date))
                    RaiseBadValue(row, field,
                                  "\"" + text +
                                      "\" non è una data che un campo dBase possa tenere (anni "
                                      "da 1 a 9999 dopo Cristo)");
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

    // The number with every digit the server wrote, as a decimal the field stores as
    // digits. An exact number (numeric, decimal) the field cannot hold whole is refused
    // rather than rounded; a floating-point one is rounded to the field's decimals. Either
    // is refused when its integer digits do not fit.
    static dataset::TDecimal NumberValue(std::int64_t row, const TExportField& field,
                                         const std::string& text)
    {
        const auto plain = sql::PlainDecimalText(text);
        if (!plain) RaiseBadValue(row, field, "\"" + text + "\" non è un numero finito");
        const sql::TDecimalShape shape = sql::ShapeOf(*plain);
        const int decimals = field.Def.Precision;
        const bool cut = shape.Decimals > decimals &&
                         plain->find_first_not_of(
                             '0', plain->size() - (shape.Decimals - decimals)) != std::string::npos;
        const int width =
            (shape.Negative ? 1 : 0) + shape.Integers + (decimals > 0 ? 1 + decimals : 0);
        if ((cut && field.Column.Kind != sql::ckFloat) || width > field.Def.Size)
            RaiseBadValue(row, field,
                          "il numero " + *plain + " non sta in un campo " +
                              NumberFieldName(field.Def) + " senza perdere cifre");
        return dataset::TDecimal{*plain};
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

[[noreturn]] void RaiseExisting(const fs::path& out)
{
    throw EExportError("\"" + out.string() + "\" esiste già: l'esportazione non sovrascrive");
}

void RefuseExisting(const fs::path& out)
{
    if (fs::exists(out) || !MemoFileOf(out).empty()) RaiseExisting(out);
}

// Where the table is written until it is complete: a hidden name in the same folder, of
// this export alone.
fs::path WorkFileOf(const fs::path& out)
{
    char tag[32];
    std::snprintf(tag, sizeof tag, ".%d-%08x", static_cast<int>(::getpid()),
                  static_cast<unsigned>(std::random_device()()));
    return out.parent_path() / ("." + out.stem().string() + tag + ".tessomar-export.dbf");
}

// Gives the file its new name only where no file has it, also one that appeared since the
// export began: nothing is ever replaced. File systems that cannot rename so take a hard
// link, which fails on an existing name too, and the old name goes.
void RenameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return;
        }
        error = errno;
    }
    if (error == EEXIST) RaiseExisting(to);
    throw EExportError("\"" + to.string() +
                       "\" non si può scrivere: " + std::generic_category().message(error));
}

void RemoveTable(const fs::path& table) noexcept
{
    std::error_code ignored;  // the export's own failure is what the caller learns
    const fs::path memo = MemoFileOf(table);
    fs::remove(table, ignored);
    if (!memo.empty()) fs::remove(memo, ignored);
}

// The memo first: the table itself appears only when its memo file is in place. A memo
// placed for a table that then cannot take its name goes again.
void PlaceTable(const fs::path& work, const fs::path& out)
{
    fs::path placedMemo;
    if (const fs::path memo = MemoFileOf(work); !memo.empty()) {
        placedMemo = out;
        placedMemo.replace_extension(memo.extension());
        RenameWithoutReplacing(memo, placedMemo);
    }
    try {
        RenameWithoutReplacing(work, out);
    } catch (...) {
        std::error_code ignored;  // the table's own failure is what the caller learns
        if (!placedMemo.empty()) fs::remove(placedMemo, ignored);
        throw;
    }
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
                const dataset::TFieldValue value = writer.Convert(outcome.Rows, fields_[i], row[i]);
                try {
                    table.Fields(static_cast<int>(i)).SetValue(value);
                } catch (const EDbfWriteError&) {
                    throw;
                } catch (const EDbfError& e) {
                    // A value the field refuses, e.g. rounded up past its width.
                    RaiseBadValue(outcome.Rows, fields_[i], e.what());
                }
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
