/*
 * Compiles expressions typed in UTF-8 against an open table, either to install one as the table's
 * filter or to print its value for records. EvaluateExpression gives its own parser the table's
 * filter options, takes the result type once, and then for each record passes the parser the
 * record number and the current record's bytes. Parser and table errors met while compiling are
 * raised again with the expression's text in front. Both functions change the table: its filter,
 * or its position and, for a single record, its ShowDeleted setting.
 */
#include "cli/expression_report.h"

#include <cmath>
#include <ostream>

#include "core/code_page.h"
#include "core/errors.h"
#include "dataset/value_text.h"
#include "dbf/dbf_parser.h"
#include "dbf/lang_driver.h"

namespace tessomar::cli {

namespace {

using namespace core;
using dbf::TExpressionType;
using dbf::TExprValue;

const char* TypeName(TExpressionType type)
{
    switch (type) {
        case dbf::etInteger:
            return "integer";
        case dbf::etLargeInt:
            return "large integer";
        case dbf::etFloat:
            return "float";
        case dbf::etDateTime:
            return "date";
        case dbf::etBoolean:
            return "logical";
        case dbf::etString:
            return "string";
        default:
            return "unknown";
    }
}

// The value as dump writes values: text in UTF-8 (an expression's text is in the program's
// code page), numbers, dates (date-times when they have a time of day) and logicals in
// their text forms; "null" where no text form exists.
void AppendExprValue(const TExprValue& value, TExpressionType type, std::string& out)
{
    // Stays false for a type without a case and when AppendValueText reports that it wrote
    // nothing.
    bool written = false;
    switch (type) {
        case dbf::etString:
            out += ToUtf8(dbf::kProgramCodePage, value.Text());
            // Text leaves early because it counts as written even when empty; it must not turn
            // into "null".
            return;
        case dbf::etInteger:
        case dbf::etLargeInt:
            written = dataset::AppendValueText(value.Integer, ftLargeint, out);
            break;
        case dbf::etBoolean:
            written = dataset::AppendValueText(value.Integer != 0, ftBoolean, out);
            break;
        case dbf::etFloat:
            written = dataset::AppendValueText(value.Number, ftFloat, out);
            break;
        case dbf::etDateTime: {
            // The whole part is the day and the fraction the time of day: 41460.5 has the floor
            // 41460 and is written as a date-time, 41460.0 as a date.
            const bool timeOfDay = value.Number != std::floor(value.Number);
            written = dataset::AppendValueText(value.Number, timeOfDay ? ftDateTime : ftDate, out);
            break;
        }
        default:
            break;
    }
    if (!written) out += "null";
}

// The exception a bad expression raises, as the user is told of it.
[[noreturn]] void RethrowAsBadExpression(const std::string& expression)
{
    // Works only inside a catch handler: the bare throw raises the exception being handled once
    // more, so that its type can be told here. An exception of another type passes through
    // unchanged.
    try {
        throw;
    } catch (const EParserException& error) {
        throw EBadExpression("expression \"" + expression + "\": " + error.what());
    } catch (const EDbfError& error) {
        throw EBadExpression("expression \"" + expression + "\": " + error.what());
    }
}

}  // namespace

void ApplyFilter(dbf::TDbfTable& table, const std::string& expression)
{
    try {
        table.SetFilter(dbf::ExpressionFromUtf8(expression));
        table.SetFiltered(true);
    } catch (const std::exception&) {
        RethrowAsBadExpression(expression);
    }
}

void EvaluateExpression(dbf::TDbfTable& table, const TEvalOptions& options, std::ostream& out,
                        std::ostream& err)
{
    dbf::TDbfParser parser(*table.DbfFile());
    // Set before ParseExpression, so that the options apply to the expression being compiled.
    dbf::SetFilterParsing(parser, table.FilterOptions());
    try {
        parser.ParseExpression(dbf::ExpressionFromUtf8(options.Expression));
    } catch (const std::exception&) {
        RethrowAsBadExpression(options.Expression);
    }
    // Checked after compiling, so a bad expression is reported ahead of a bad record number.
    if (options.RecNo < 0 || options.RecNo > table.PhysicalRecordCount()) {
        throw EBadExpression("record " + std::to_string(options.RecNo) + " is not in the table (" +
                             std::to_string(table.PhysicalRecordCount()) + " records)");
    }
    const TExpressionType type = parser.ResultType();
    const std::int32_t length = parser.ResultLen();
    // A negative length stands for a result without a fixed length.
    err << "type " << TypeName(type) << ", length "
        << (length < 0 ? std::string("varies") : std::to_string(length)) << '\n';
    std::string line;
    const auto print = [&] {
        // The record number is passed apart from the record's bytes, so it has to be set again
        // before each evaluation.
        parser.SetRecNo(table.PhysicalRecNo());
        line = std::to_string(table.PhysicalRecNo()) + '\t';
        AppendExprValue(parser.EvaluateRecord(table.CurrentRecord()), type, line);
        line += '\n';
        out << line;
    };
    if (options.RecNo > 0) {
        // Deleted records are made visible before the move, so that one can be reached by its
        // number.
        table.SetShowDeleted(true);
        table.SetPhysicalRecNo(options.RecNo);
        // The move can end on another record without raising, so the number arrived at is compared
        // with the one asked for.
        if (table.PhysicalRecNo() != options.RecNo) {
            throw EBadExpression("record " + std::to_string(options.RecNo) + " is no record");
        }
        print();
        return;
    }
    for (table.First(); !table.Eof(); table.Next()) print();
}

}  // namespace tessomar::cli
