#pragma once

// The expression language bound to a table: identifiers name the table's fields, whose
// values are read from a record buffer before each evaluation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_type.h"
#include "dbf/expression_parser.h"
#include "dbf/field_var.h"

namespace tessomar::dbf {

class TDbfFile;

// Compiles and evaluates expressions over the records of one table file, which must
// outlive it. Owns its field variables.
class TDbfParser : public TCustomExpressionParser {
public:
    explicit TDbfParser(TDbfFile& file);
    ~TDbfParser() override;

    // Makes `expression` the current one: a lone field name is read as the field itself
    // (no compilation), anything else is compiled. Unknown fields and fields of types an
    // expression cannot read raise EDbfError.
    void ParseExpression(std::string_view expression);
    const std::string& Expression() const { return CurrentExpressionText(); }
    // False when the current expression is a single field.
    bool IsExpression() const { return isExpression_; }

    // Evaluates the current expression on a record (the deletion flag first, the file's
    // record length). The result, valid until the next call: an etInteger as 32 bits, an
    // etLargeInt as 64, an etFloat or etDateTime as a double, an etBoolean as one byte 0
    // or 1, text zero-terminated; a single text field in smRaw gives the field's bytes in
    // the record, not terminated.
    const char* ExtractFromBuffer(const std::uint8_t* record);
    // The value of the current expression on a record, as the steps hand values on.
    const TExprValue& EvaluateRecord(const std::uint8_t* record);
    // The number RECNO() gives during the next evaluations.
    void SetRecNo(std::int32_t recNo) { Context().RecNo = recNo; }

    TExpressionType ResultType() const override;
    // Bytes of a result: 4 for etInteger, 1 for etBoolean, 8 for etFloat and etDateTime; for
    // etString the field size of a lone text field outside smAnsiTrim; otherwise -1.
    std::int32_t ResultLen() const;

    TStringFieldMode StringFieldMode() const { return stringFieldMode_; }
    void SetStringFieldMode(TStringFieldMode mode);

    void ClearExpressions() override;

protected:
    const TExprWord* HandleUnknownVariable(const std::string& name) override;
    void Recompile() override;
    // Checks a freshly parsed expression; nothing here.
    virtual void ValidateExpression(std::string_view expression);
    void SetResultLen(std::int32_t length) { resultLen_ = length; }
    TDbfFile& File() const { return file_; }

private:
    // The variable of a field, defining it on first use.
    TFieldVar& FieldVariable(const TDbfFieldDef& def);
    void UpdateTextContext();

    TDbfFile& file_;
    std::vector<std::unique_ptr<TFieldVar>> fieldVars_;
    TFieldVar* singleField_ = nullptr;
    bool isExpression_ = false;
    TStringFieldMode stringFieldMode_ = smRaw;
    std::int32_t resultLen_ = expression_format::kUnknownLength;
    TDynamicType resultBuffer_;
};

// Expression text typed in UTF-8 (on a command line, in a window) as the program's code
// page, which expressions over translated text fields, such as filters, compare in.
std::string ExpressionFromUtf8(std::string_view utf8);

// The parser of an index key: keeps text fields in the table's own code page, so that keys
// keep every character, and refuses keys longer than 100 bytes.
class TDbfIndexParser : public TDbfParser {
public:
    explicit TDbfIndexParser(TDbfFile& file) : TDbfParser(file) {}

protected:
    void ValidateExpression(std::string_view expression) override;
};

}  // namespace tessomar::dbf
