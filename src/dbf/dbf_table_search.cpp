// TDbfTable's filter expression and the searches that walk the records: Find..., Locate
// and Lookup.

#include <algorithm>

#include "core/errors.h"
#include "dbf/dbf_table.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

using dataset::TField;
using dataset::TFieldValue;

namespace {

constexpr char kFieldSeparator = ';';

// KeyMatches asks this of the field's value and the key alike: when both are numbers they are
// compared as doubles, so a key given as integer 5 finds a decimal field holding 5.0.
bool IsNumeric(const TFieldValue& value)
{
    return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value) ||
           std::holds_alternative<dataset::TDecimal>(value);
}

// Call it for values that pass IsNumeric: the last branch takes an integer for granted, and
// std::get throws for text or null.
double AsDouble(const TFieldValue& value)
{
    if (const auto* decimal = std::get_if<dataset::TDecimal>(&value)) {
        return dataset::DecimalToFloat(*decimal);
    }
    return std::holds_alternative<double>(value)
               ? std::get<double>(value)
               : static_cast<double>(std::get<std::int64_t>(value));
}

// Compares byte by byte after the lengths agree. Case is folded through the code page's table one
// byte at a time, which keeps the two positions in step.
bool SameText(std::string_view a, std::string_view b, bool ignoreCase, const TTextCase& textCase)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<std::uint8_t>(a[i]);
        auto y = static_cast<std::uint8_t>(b[i]);
        if (ignoreCase) {
            x = textCase.Lower(x);
            y = textCase.Lower(y);
        }
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The options shape how an expression is parsed, so they have to be set before ParseExpression.
// foNoPartialCompare is a negative option, hence the test for zero: without it partial matching is
// on.
void SetFilterParsing(TDbfParser& parser, TFilterOptions options)
{
    parser.SetStringFieldMode(smAnsiTrim);
    parser.SetPartialMatch((options & foNoPartialCompare) == 0);
    parser.SetCaseInsensitive((options & foCaseInsensitive) != 0);
}

// Needs an open dbfFile_ when the parser is first made; the parser is then kept for later filters.
// After any failure it holds no expression, and FilterExpressionAccepts lets records through until
// a text parses.
void TDbfTable::ParseFilter(std::string_view text)
{
    if (!filterParser_) filterParser_ = std::make_unique<TDbfParser>(*dbfFile_);
    SetFilterParsing(*filterParser_, filterOptions_);
    try {
        filterParser_->ParseExpression(text);
        // A filter of another type would hide every record without a word.
        if (filterParser_->ResultType() != etBoolean) {
            throw core::EParserException("Filter expression is not a logical expression");
        }
    } catch (...) {
        filterParser_->ClearExpressions();
        throw;
    }
}

// The new text is parsed before filter_ changes. When it is refused, the previous filter is parsed
// again and the exception goes on to the caller, so filter_ and the parser still agree. Without a
// dbfFile_ the text is stored unparsed.
void TDbfTable::SetFilter(std::string_view text)
{
    if (text == filter_) return;
    const std::string previous = filter_;
    if (dbfFile_ && !TrimmedBlanks(text).empty()) {
        try {
            ParseFilter(text);
        } catch (...) {
            if (!previous.empty()) ParseFilter(previous);
            throw;
        }
    } else if (filterParser_) {
        filterParser_->ClearExpressions();
    }
    filter_ = text;
    // The current record may not pass the new filter, so the table starts again from the first
    // one.
    if (Active() && Filtered()) First();
}

// The parser reads the options while parsing, so a filter in use has to be parsed again. The
// member is set first because ParseFilter takes the options from it.
void TDbfTable::SetFilterOptions(TFilterOptions options)
{
    if (options == filterOptions_) return;
    filterOptions_ = options;
    if (dbfFile_ && !TrimmedBlanks(filter_).empty()) {
        ParseFilter(filter_);
        if (Active() && Filtered()) First();
    }
}

bool TDbfTable::FilterExpressionAccepts(const std::uint8_t* record, std::int32_t recNo)
{
    if (!FilterApplies() || !filterParser_ || !filterParser_->HasExpression() ||
        record == nullptr) {
        return true;
    }
    // The record number is handed over before the evaluation, since the record image alone does
    // not carry it. The result is read as an integer because ParseFilter admits logical
    // expressions alone.
    filterParser_->SetRecNo(recNo);
    return filterParser_->EvaluateRecord(record).Integer != 0;
}

bool TDbfTable::FilterEventAccepts(TDbfRecordBuffer& buffer)
{
    if (!FilterApplies() || !OnFilterRecord) return true;
    return WithCandidate(buffer, [&] {
        // A handler that leaves the flag alone keeps the record.
        bool accept = true;
        OnFilterRecord(*this, accept);
        return accept;
    });
}

// Moves to the next or previous accepted record, from an end of the table when restart is set,
// else from the current record. If nothing is found or the read throws, the cursor goes back to
// where it was; the scroll event and DoAfterScroll follow success alone.
bool TDbfTable::FindRecord(bool restart, bool forward)
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (!cursor_) return false;
    const std::int32_t saved = cursor_->GetSequentialRecNo();
    if (restart) {
        forward ? InternalFirst() : InternalLast();
    } else if (const TDbfRecordBuffer* current = WorkBuffer()) {
        InternalSetToRecord(*current);
    }
    bool found = false;
    // Set around this one read and lowered on both ways out, so that an exception cannot leave
    // later reads marked as a search.
    searchScan_ = true;
    try {
        found = GetRecord(*spareBuffer_, forward ? dataset::gmNext : dataset::gmPrior, false) ==
                dataset::grOK;
    } catch (...) {
        searchScan_ = false;
        cursor_->SetSequentialRecNo(saved);
        throw;
    }
    searchScan_ = false;
    if (!found) {
        cursor_->SetSequentialRecNo(saved);
        return false;
    }
    Resync();
    DataEvent(dataset::deScroll);
    DoAfterScroll();
    return true;
}

// Blank names are passed over: "A; B;;C" gives the fields A, B and C. The order is kept, as
// KeyMatches pairs fields with values by position.
std::vector<TField*> TDbfTable::FieldList(std::string_view names) const
{
    std::vector<TField*> fields;
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(kFieldSeparator), names.size());
        if (const std::string_view name = TrimmedBlanks(names.substr(0, end)); !name.empty()) {
            fields.push_back(&FieldByName(name));
        }
        // After the last name end equals the size, and end + 1 would lie past the text, which
        // remove_prefix does not allow; the minimum stops it there and ends the loop.
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return fields;
}

// Text compares as text (case folded in the table's code page when asked; the last value
// may be a prefix of the field, and an empty one matches anything); other fields by value.
bool TDbfTable::KeyMatches(const std::vector<TField*>& fields,
                           const std::vector<TFieldValue>& values, TLocateOptions options) const
{
    // Values are indexed by the position of the field, so there must be at least as many as
    // fields; LocateRecord checks that the counts are equal.
    const TTextCase& textCase = TTextCase::ForCodePage(TextCodePage());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        const TFieldValue value = field.Value();
        const bool text =
            field.DataType() == core::ftString || field.DataType() == core::ftWideString;
        if (!text) {
            const bool equal = IsNumeric(value) && IsNumeric(values[i])
                                   ? AsDouble(value) == AsDouble(values[i])
                                   : value == values[i];
            if (!equal) return false;
            continue;
        }
        const std::string have = dataset::ValueToText(value);
        const std::string want = dataset::ValueToText(values[i]);
        // With loPartialKey and the keys "Lon" and "Smi", the first field must be "Lon" in full
        // while the second may be "Smith".
        const bool partial = (options & loPartialKey) != 0 && i + 1 == fields.size();
        if (partial && want.empty()) continue;
        // A field shorter than the key keeps its whole text here, and SameText then refuses it by
        // length.
        const std::string_view compared =
            partial ? std::string_view(have).substr(0, want.size()) : std::string_view(have);
        if (!SameText(compared, want, (options & loCaseInsensitive) != 0, textCase)) return false;
    }
    return true;
}

// An index answers when it can; an empty optional from LocateByIndex means that the records are
// walked from the first. On success the record is in spareBuffer_, where Lookup reads it. The
// cursor is left wherever the search ended, so callers save and restore it.
bool TDbfTable::LocateRecord(std::string_view keyFields, const std::vector<TFieldValue>& values,
                             TLocateOptions options)
{
    const std::vector<TField*> fields = FieldList(keyFields);
    if (fields.empty() || fields.size() != values.size()) return false;
    if (const std::optional<bool> found = LocateByIndex(keyFields, values, options)) return *found;
    cursor_->First();
    while (GetRecord(*spareBuffer_, dataset::gmNext, false) == dataset::grOK) {
        if (WithCandidate(*spareBuffer_, [&] { return KeyMatches(fields, values, options); })) {
            return true;
        }
    }
    return false;
}

// DoBeforeScroll runs even when the search then fails; the scroll event and DoAfterScroll need a
// hit. A failed search puts the cursor back, so the current record stays.
bool TDbfTable::Locate(std::string_view keyFields, const std::vector<TFieldValue>& values,
                       TLocateOptions options)
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (!cursor_) return false;
    const std::int32_t saved = cursor_->GetSequentialRecNo();
    if (!LocateRecord(keyFields, values, options)) {
        cursor_->SetSequentialRecNo(saved);
        return false;
    }
    Resync();
    DataEvent(dataset::deScroll);
    DoAfterScroll();
    return true;
}

// Reads fields of a matching record without moving the table: the cursor is restored whether or
// not there was a match, and no scroll events are sent. A null among the keys ends it before any
// search.
std::optional<std::vector<TFieldValue>> TDbfTable::Lookup(std::string_view keyFields,
                                                          const std::vector<TFieldValue>& values,
                                                          std::string_view resultFields)
{
    CheckBrowseMode();
    if (!cursor_ || std::any_of(values.begin(), values.end(), dataset::IsNullValue)) {
        return std::nullopt;
    }
    const std::int32_t saved = cursor_->GetSequentialRecNo();
    std::optional<std::vector<TFieldValue>> result;
    if (LocateRecord(keyFields, values, 0)) {
        const std::vector<TField*> fields = FieldList(resultFields);
        WithCandidate(*spareBuffer_, [&] {
            // Made before the loop so that a match with no result fields gives an empty list,
            // which differs from the empty optional of no match.
            result.emplace();
            for (const TField* field : fields) result->push_back(field->Value());
            return true;
        });
    }
    cursor_->SetSequentialRecNo(saved);
    return result;
}

}  // namespace tessomar::dbf
