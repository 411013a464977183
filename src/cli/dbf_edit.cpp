/*
 * Turns text from the command line or standard input into changes of a dBase table: appended
 * records, field values, deletion marks, new tables and new field lists. Input is checked as early
 * as each change allows, and what cannot be used ends as EBadInput. Record changes run through
 * Changing, which cancels the record when a step throws, so a change is posted whole or dropped.
 * Creating and restructuring share TFieldListReader, whose rules follow the table's version.
 */
#include "cli/dbf_edit.h"

#include <cctype>
#include <filesystem>

#include "cli/field_input.h"
#include "cli/json_object.h"
#include "core/text.h"
#include "dbf/dbf_format.h"
#include "dbf/field_letters.h"

namespace tessomar::cli {

namespace {

namespace fmt = dbf::dbf_format;

dataset::TField& FieldNamed(const dbf::TDbfTable& table, const std::string& name)
{
    // FindField answers null for an unknown name; turning that into EBadInput here lets callers
    // use the reference without a test.
    dataset::TField* field = table.FindField(name);
    if (field == nullptr) throw EBadInput("the table has no field " + name);
    return *field;
}

// Runs a change of the current record, cancelling it when a step fails.
template <typename Change>
void Changing(dbf::TDbfTable& table, Change change)
{
    try {
        change();
    } catch (...) {
        // Drops the half-made change before the same exception goes on to the caller, so the table
        // is not left in the middle of an edit.
        table.Cancel();
        throw;
    }
}

void GoToRecord(dbf::TDbfTable& table, std::int32_t recNo)
{
    // Record numbers count from 1, and records marked deleted count too: in a table of 5 records,
    // 0 and 6 are refused.
    if (recNo < 1 || recNo > table.PhysicalRecordCount()) {
        throw EBadInput("the table has no record " + std::to_string(recNo));
    }
    table.SetPhysicalRecNo(recNo);
    // The position is read back because the move itself reports nothing here; without this test a
    // change could land on another record.
    if (table.PhysicalRecNo() != recNo) {
        throw EBadInput("record " + std::to_string(recNo) + " cannot be read");
    }
}

// Reads the field list: NAME LETTER[(LENGTH[,DECIMALS])], separated by commas.
class TFieldListReader {
public:
    TFieldListReader(const std::string& text, core::TXBaseVersion version)
        : text_(text), version_(version)
    {
    }

    dbf::TDbfFieldDefs Read()
    {
        dbf::TDbfFieldDefs defs;
        defs.SetVersion(version_);
        // At least one field is read, so an empty list fails in Name, as does a list ending in a
        // comma.
        do {
            AddField(defs);
        } while (Skip(','));
        // Text left after the last field means a missing comma: "NAME C(20) QTY N(8)" stops at the
        // Q, reported as character 12.
        if (pos_ != text_.size()) Fail("',' expected");
        if (defs.Count() == 0) Fail("no fields");
        return defs;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw EBadInput("field list, at character " + std::to_string(pos_ + 1) + ": " + what);
    }

    // White space before the wanted character is consumed even when the answer is false. Skip(' ')
    // therefore serves as "pass the blanks": none is left to match, and its result is ignored.
    bool Skip(char wanted)
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
        if (pos_ < text_.size() && text_[pos_] == wanted) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::string Name()
    {
        Skip(' ');
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            ++pos_;
        }
        // Names are folded to upper case, so "Qty" and "QTY" count as the same field in AddField's
        // duplicate check.
        std::string name = core::AsciiUpperCase(text_.substr(start, pos_ - start));
        const std::size_t longest =
            version_ == core::xBaseVII ? fmt::kDbase7NameWritten : fmt::kNameWritten;
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
            Fail("a field name expected");
        }
        if (name.size() > longest) {
            Fail("field name " + name + " is longer than " + std::to_string(longest));
        }
        return name;
    }

    int Number()
    {
        Skip(' ');
        const std::size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
        // One to five digits are taken, so the greatest number is 99999 and std::stoi cannot
        // overflow.
        if (pos_ == start || pos_ - start > 5) Fail("a length expected");
        return std::stoi(text_.substr(start, pos_ - start));
    }

    // Reads one entry and adds it to defs. For "QTY N(8,2)" the name is QTY, the letter N, the
    // length 8 and the decimals 2. A definition is added once the entry has parsed, but its length
    // is checked afterwards.
    void AddField(dbf::TDbfFieldDefs& defs)
    {
        const std::string name = Name();
        for (int i = 0; i < defs.Count(); ++i) {
            if (defs[i].FieldName() == name) Fail("field " + name + " is given twice");
        }
        Skip(' ');
        if (pos_ == text_.size()) Fail("a type letter expected for " + name);
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_])));
        ++pos_;
        // dBase III and IV know these letters only.
        const bool oldLevel = version_ == core::xBaseIII || version_ == core::xBaseIV;
        // The letter must be known for the version, and for the two old levels it must also be in
        // the short list.
        if (dbf::field_letters::FindLetter(letter, version_) == nullptr ||
            (oldLevel && std::string_view("CDFLMN").find(letter) == std::string_view::npos)) {
            Fail(std::string("type ") + letter + " of " + name + " is not one of this level");
        }
        int length = 0;
        int decimals = 0;
        if (Skip('(')) {
            length = Number();
            if (Skip(',')) decimals = Number();
            // C, N and F must give a length; other letters may leave it out and keep the size the
            // definition has after SetNativeFieldType.
            if (!Skip(')')) Fail("')' expected");
        } else if (letter == 'C' || letter == 'N' || letter == 'F') {
            Fail(name + " needs a length: " + letter + "(LENGTH)");
        }
        dbf::TDbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(name);
        def.SetNativeFieldType(letter);
        if (length > 0) {
            def.SetSize(length);
            def.SetPrecision(decimals);
            // Reads the values back, so that a length or precision the definition did not take as
            // given is an error, not a field of another size.
            if (def.Size() != length || def.Precision() != decimals) {
                Fail(std::string("a ") + letter + " field cannot be " + std::to_string(length) +
                     (decimals ? "," + std::to_string(decimals) : "") + " long");
            }
        }
    }

    // A reference: the text must outlive the reader. Both users build the reader and call Read in
    // one expression.
    const std::string& text_;
    core::TXBaseVersion version_;
    std::size_t pos_ = 0;
};

}  // namespace

void AppendRecord(dbf::TDbfTable& table, const std::string& json, std::ostream& out)
{
    TJsonObject values;
    try {
        values = ParseJsonObject(json);
    } catch (const EJsonError& error) {
        throw EBadInput(error.what());
    }
    // Every value is checked before anything is appended.
    std::vector<std::pair<dataset::TField*, dataset::TFieldValue>> fields;
    for (const auto& [name, value] : values) {
        dataset::TField& field = FieldNamed(table, name);
        try {
            fields.emplace_back(&field, FieldInput(table, field, value));
        } catch (const EFieldInput& error) {
            throw EBadInput(error.what());
        }
    }
    // From here on a failure has a begun record to cancel, which is why names and values were
    // converted above.
    table.Append();
    Changing(table, [&] {
        for (const auto& [field, value] : fields) field->SetValue(value);
        table.Post();
    });
    // Read after Post, when the record has its place in the file.
    out << table.PhysicalRecNo() << '\n';
}

void AppendRecords(dbf::TDbfTable& table, std::istream& in, std::ostream& out)
{
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            AppendRecord(table, line, out);
        } catch (const std::exception& error) {
            throw EBadInput("line " + std::to_string(number) + ": " + error.what());
        }
    }
}

void SetFields(dbf::TDbfTable& table, std::int32_t recNo,
               const std::vector<std::string>& assignments)
{
    std::vector<std::pair<dataset::TField*, std::string>> fields;
    for (const std::string& assignment : assignments) {
        // The first '=' divides name and value, so "NOTE=a=b" sets NOTE to "a=b" and "NOTE="
        // passes an empty text.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw EBadInput("\"" + assignment + "\" is not FIELD=VALUE");
        }
        fields.emplace_back(&FieldNamed(table, assignment.substr(0, equals)),
                            assignment.substr(equals + 1));
    }
    GoToRecord(table, recNo);
    table.Edit();
    // Values are converted during the edit, so a bad one also cancels the fields set before it.
    Changing(table, [&] {
        for (const auto& [field, text] : fields) {
            try {
                field->SetValue(FieldInputText(table, *field, text));
            } catch (const EFieldInput& error) {
                throw EBadInput(error.what());
            }
        }
        table.Post();
    });
}

void SetDeleted(dbf::TDbfTable& table, const std::vector<std::int32_t>& recNos, bool deleted)
{
    // Records are handled one by one; a number that fails stops the loop after those before it
    // have been changed.
    for (const std::int32_t recNo : recNos) {
        GoToRecord(table, recNo);
        if (deleted) {
            table.Delete();
        } else {
            Changing(table, [&] {
                table.Undelete();
                table.Post();
            });
        }
    }
}

void CreateTableFromList(const std::string& path, const std::string& fields, int level)
{
    if (std::filesystem::exists(path)) throw EBadInput("\"" + path + "\" already exists");
    dbf::TDbfTable table;
    table.SetTableName(path);
    table.SetTableLevel(level);
    // The reader gets the version that belongs to the level, so type letters and name lengths are
    // judged for the table being made.
    table.CreateTableEx(TFieldListReader(fields, dbf::VersionForTableLevel(level)).Read());
}

}  // namespace tessomar::cli

namespace tessomar::cli {

void RestructureTableFromList(dbf::TDbfTable& table, const std::string& fields,
                              dbf::TNumberOverflow overflow)
{
    // Opened first just to learn the version and the old fields; the rebuilding below starts from
    // a closed, writable table.
    table.SetReadOnly(true);
    table.Open();
    const dbf::TDbfFile& file = *table.DbfFile();
    dbf::TDbfFieldDefs defs = TFieldListReader(fields, file.DbfVersion()).Read();
    // Fields keep their values by name.
    for (int i = 0; i < defs.Count(); ++i) {
        const dbf::TDbfFieldDef* old = file.GetFieldInfo(defs[i].FieldName());
        // With old fields NAME and QTY, the list "QTY N(8,0), BORN D" gives QTY the old field's
        // index and BORN -1, for no source. The indexes are stored before Close, so the old
        // definitions are not needed later.
        defs[i].SetCopyFrom(old != nullptr ? old->FieldIndex() : -1);
    }
    table.Close();
    table.SetReadOnly(false);
    table.RestructureTable(&defs, false, overflow);
}

}  // namespace tessomar::cli
