/*
 * Binds the general expression parser to the records of one table file. ParseExpression either
 * picks a single field or compiles the text, and the compiler asks HandleUnknownVariable for each
 * name it does not know, which ties the name to a field variable. EvaluateRecord then points the
 * shared context at a record and computes the value, and ExtractFromBuffer lays that value out as
 * raw bytes. The string mode decides both how text fields are read and which case and collation
 * tables the context uses. The index parser adds a check of the key length after each parse.
 */
#include "dbf/dbf_parser.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/code_page.h"
#include "core/errors.h"
#include "dbf/collation.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/lang_driver.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

namespace {

using core::EDbfError;

// The longest key an index holds.
constexpr std::int32_t kMaxKeyLength = 100;
constexpr std::int32_t kIntegerResultLen = 4;
constexpr std::int32_t kBooleanResultLen = 1;
constexpr std::int32_t kFloatResultLen = 8;

std::string Format(const char* format, const std::string& text)
{
    // The text replaces the two characters of its placeholder, so the sum of both lengths plus one
    // for the closing zero is enough room.
    std::vector<char> out(std::strlen(format) + text.size() + 1);
    std::snprintf(out.data(), out.size(), format, text.c_str());
    return out.data();
}

}  // namespace

TDbfParser::TDbfParser(TDbfFile& file) : file_(file) { UpdateTextContext(); }

TDbfParser::~TDbfParser() = default;

// Text in smRaw is in the table's code page and orders by its language driver; translated
// text is in the program's code page and orders as that code page does.
void TDbfParser::UpdateTextContext()
{
    TEvalContext& context = Context();
    if (stringFieldMode_ == smRaw) {
        const core::TCodePage codePage = file_.UseCodePage();
        context.TextCase = &TTextCase::ForCodePage(codePage);
        // A language driver with no table of its own falls back to plain byte order.
        const PCollationTable collation = GetCollationTable(file_.LanguageId());
        context.Collation = collation != nullptr ? collation : BINARY_COLLATION;
    } else {
        context.TextCase = &TTextCase::ForCodePage(kProgramCodePage);
        context.Collation = ProgramCollation();
    }
}

void TDbfParser::ParseExpression(std::string_view expression)
{
    ClearExpressions();
    const std::string text(TrimmedBlanks(expression));
    // The whole trimmed text is looked up as a field name first, so a lone name skips compilation.
    // An empty text goes to the compiler instead.
    if (const TDbfFieldDef* def = file_.GetFieldInfo(text); def != nullptr && !text.empty()) {
        singleField_ = &FieldVariable(*def);
        isExpression_ = false;
    } else {
        CompileExpression(text);
        isExpression_ = true;
    }
    SetCurrentExpressionText(text);
    resultLen_ = expression_format::kUnknownLength;
    switch (ResultType()) {
        case etInteger:
            resultLen_ = kIntegerResultLen;
            break;
        case etString:
            // Outside smAnsiTrim a lone text field has its declared width whatever the record
            // holds. Trimmed fields and compiled text vary from record to record, so their length
            // stays unknown here.
            if (singleField_ != nullptr && stringFieldMode_ != smAnsiTrim) {
                resultLen_ = singleField_->FieldDef().Size();
            }
            break;
        case etBoolean:
            resultLen_ = kBooleanResultLen;
            break;
        case etFloat:
        case etDateTime:
            resultLen_ = kFloatResultLen;
            break;
        default:
            break;
    }
    // Runs last because an override may evaluate the expression, which needs the field or compiled
    // steps and the result length in place.
    ValidateExpression(text);
}

void TDbfParser::ValidateExpression(std::string_view) {}

TExpressionType TDbfParser::ResultType() const
{
    return singleField_ != nullptr ? singleField_->Type() : TCustomExpressionParser::ResultType();
}

std::int32_t TDbfParser::ResultLen() const { return resultLen_; }

const TExprWord* TDbfParser::HandleUnknownVariable(const std::string& name)
{
    const TDbfFieldDef* def = file_.GetFieldInfo(name);
    if (def == nullptr) {
        throw core::EUnknownField(Format("Index based on unknown field \"%s\".", name), name);
    }
    TFieldVar& var = FieldVariable(*def);
    // The word is given the address of the variable's value rather than a copy, so a later load of
    // the field is seen by the compiled steps without compiling again. The loader and the variable
    // passed to it are what fill that value.
    TExprWord& word = DefineVariable(def->FieldName(), var.Type(), &var.Value(), var.FixedLen());
    word.SetLoader(var.Loader(), &var);
    return &word;
}

TFieldVar& TDbfParser::FieldVariable(const TDbfFieldDef& def)
{
    for (const auto& var : fieldVars_) {
        // Fields are matched by the address of their definition, so an expression that names a
        // field twice shares one variable and one load.
        if (&var->FieldDef() == &def) return *var;
    }
    const std::optional<TExpressionType> type = ExpressionTypeOfField(def.FieldType());
    if (!type) {
        throw EDbfError(
            Format("Field \"%s\" is an invalid field type to base index on.", def.FieldName()));
    }
    // Each variable sits behind its own pointer because words and singleField_ keep addresses into
    // it, and these must hold when the vector grows.
    fieldVars_.push_back(std::make_unique<TFieldVar>(file_, def, *type));
    fieldVars_.back()->SetMode(stringFieldMode_);
    return *fieldVars_.back();
}

// The field variables load themselves from the record as the steps first read them.
const TExprValue& TDbfParser::EvaluateRecord(const std::uint8_t* record)
{
    TEvalContext& context = Context();
    context.Record = record;
    // The serial changes with each evaluation, even when the caller reuses one buffer at the same
    // address for the next record.
    ++context.RecordSerial;
    context.Deleted = record[0] == dbf_format::kRecordDeleted;
    if (singleField_ != nullptr) {
        // No compiled steps exist for a lone field, so nothing would trigger its loader; it is
        // read here directly.
        singleField_->Refresh(record);
        return singleField_->Value();
    }
    TCompiledExpression* expression = Current();
    if (expression == nullptr) return Result();
    expression->Evaluate();
    return expression->Result();
}

const char* TDbfParser::ExtractFromBuffer(const std::uint8_t* record)
{
    const TExprValue& value = EvaluateRecord(record);
    const TExpressionType type = ResultType();
    if (type == etString) {
        // A lone text field in smRaw is the record's bytes; other text ends with a zero.
        if (singleField_ != nullptr && stringFieldMode_ == smRaw) return value.Chars;
        resultBuffer_.Reserve(static_cast<std::size_t>(value.Length) + 1);
        std::memcpy(resultBuffer_.Data(), value.Chars, static_cast<std::size_t>(value.Length));
        resultBuffer_.Data()[value.Length] = '\0';
        return resultBuffer_.Data();
    }
    // Eight bytes hold the largest of the fixed-size results: 4 for an integer, 8 for a large
    // integer or a double, 1 for a boolean.
    resultBuffer_.Reserve(sizeof(double));
    char* out = resultBuffer_.Data();
    if (type == etInteger) {
        const auto number = static_cast<std::int32_t>(value.Integer);
        std::memcpy(out, &number, sizeof number);
    } else if (type == etLargeInt) {
        std::memcpy(out, &value.Integer, sizeof value.Integer);
    } else if (type == etBoolean) {
        out[0] = value.Integer != 0 ? 1 : 0;
    } else {
        std::memcpy(out, &value.Number, sizeof value.Number);
    }
    return out;
}

void TDbfParser::SetStringFieldMode(TStringFieldMode mode)
{
    if (mode == stringFieldMode_) return;
    stringFieldMode_ = mode;
    // Existing variables and the text context must change together, or text read in one code page
    // would be compared by the rules of the other.
    for (const auto& var : fieldVars_) var->SetMode(mode);
    UpdateTextContext();
}

void TDbfParser::Recompile()
{
    // The text is copied first because ParseExpression clears the current expression before it
    // reads its argument.
    if (!CurrentExpressionText().empty()) ParseExpression(std::string(CurrentExpressionText()));
}

void TDbfParser::ClearExpressions()
{
    // Compiled steps and words go before the field variables, since they hold the addresses of the
    // variables' values.
    TCustomExpressionParser::ClearExpressions();
    ClearOwnWords();
    fieldVars_.clear();
    singleField_ = nullptr;
    isExpression_ = false;
    resultLen_ = expression_format::kUnknownLength;
}

std::string ExpressionFromUtf8(std::string_view utf8)
{
    return core::FromUtf8(kProgramCodePage, utf8);
}

// The key length is the result's, or for text of varying length the length the key takes
// on a blank record.
void TDbfIndexParser::ValidateExpression(std::string_view expression)
{
    std::int32_t length = ResultLen();
    if (length == expression_format::kUnknownLength) {
        // At least one byte is allocated because evaluation reads the deletion flag at offset 0.
        std::vector<std::uint8_t> blank(static_cast<std::size_t>(std::max(File().RecordSize(), 1)));
        File().InitRecord(blank.data());
        const char* result = ExtractFromBuffer(blank.data());
        // Text of unknown length is zero-terminated here, as a lone raw field has a known length
        // and does not reach this point. A large integer keeps -1 and so passes the limit below.
        length = ResultType() == etString ? static_cast<std::int32_t>(std::strlen(result)) : length;
        SetResultLen(length);
    }
    // A key of exactly 100 bytes is accepted and one of 101 is refused.
    if (length > kMaxKeyLength) {
        char message[512];
        std::snprintf(message, sizeof message,
                      "Index result for \"%s\" too long, >100 characters (%d).",
                      std::string(expression).c_str(), length);
        throw EDbfError(message);
    }
}

}  // namespace tessomar::dbf
