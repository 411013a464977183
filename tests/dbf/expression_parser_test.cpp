// The expression language without a table: tokens, precedence, overloads, functions,
// folding, and the messages (with positions) of expressions it refuses.

#include "dbf/expression_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/errors.h"

namespace tessomar::dbf {
namespace {

// The current result as text: 'text', numbers, T or F.
std::string Shown(const TCustomExpressionParser& parser)
{
    // The result type decides which member of the value holds the answer. Logical values and both
    // integer types use Integer, floats and date-times use Number, and text is read through
    // Text().
    const TExprValue& value = parser.Result();
    char number[64];
    switch (parser.ResultType()) {
        case etString:
            // The quotes make blanks and empty text visible in a failure, so STR(7, 0) shows as ''
            // and padding can be counted. A quote inside the text is not doubled: the value a'b
            // shows as 'a'b'.
            return "'" + std::string(value.Text()) + "'";
        case etBoolean:
            return value.Integer != 0 ? "T" : "F";
        case etInteger:
        case etLargeInt:
            return std::to_string(value.Integer);
        case etFloat:
        case etDateTime:
            // Ten significant digits hide binary rounding noise, so a rounded 2.345 shows as 2.35.
            // They also force the exponent form from eleven digits before the point: ten thousand
            // million shows as 1e+10, which the large integer test expects.
            std::snprintf(number, sizeof number, "%.10g", value.Number);
            return number;
        default:
            // No expected text in the tables is a lone question mark, so a result type not handled
            // above fails its case.
            return "?";
    }
}

// The type is compared as well as the text because the text alone can't tell them apart: INT(2.7)
// and IIF(.F., 1, 2) both show 2, but the first is a float and the second an integer.
struct ValueCase {
    const char* Expression;
    TExpressionType Type;
    std::string Shown;
};

// The token, operator and function tables all run through this fixture. Its test body builds a new
// parser for each case, so no setting, variable or compiled expression carries over from one case
// to the next.
class ExpressionValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExpressionValueTest, EvaluatesToItsValue)
{
    TCustomExpressionParser parser;
    parser.Evaluate(GetParam().Expression);
    EXPECT_EQ(parser.ResultType(), GetParam().Type) << GetParam().Expression;
    EXPECT_EQ(Shown(parser), GetParam().Shown) << GetParam().Expression;
}

// Hexadecimal numbers fill a signed 32-bit integer, so $FFFFFFFF is -1. Text in double quotes may
// hold a single quote. Text whose quote is not closed runs to the end and keeps its opening quote:
// 'abc gives four characters, shown as ''abc'.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ExpressionValueTest,
    ::testing::Values(ValueCase{"42", etInteger, "42"}, ValueCase{"  42  ", etInteger, "42"},
                      ValueCase{"$FF", etInteger, "255"}, ValueCase{"$ff + 1", etInteger, "256"},
                      ValueCase{"$FFFFFFFF", etInteger, "-1"}, ValueCase{"1.5", etFloat, "1.5"},
                      ValueCase{".5", etFloat, "0.5"}, ValueCase{"1.5e2", etFloat, "150"},
                      ValueCase{"2.5e-1", etFloat, "0.25"}, ValueCase{"\"a'b\"", etString, "'a'b'"},
                      ValueCase{"'abc", etString, "''abc'"}, ValueCase{".T.", etBoolean, "T"},
                      ValueCase{".f.", etBoolean, "F"}));

// Usual precedence: unary minus, then * and /, then + and -, then comparisons, then NOT,
// AND, OR; operators of one level group from the left.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionValueTest,
    ::testing::Values(
        ValueCase{"2 * 3 + 4", etInteger, "10"}, ValueCase{"(2 * 3) + 4", etInteger, "10"},
        ValueCase{"2 + 3 * 4", etInteger, "14"}, ValueCase{"2 * (3 + 4)", etInteger, "14"},
        ValueCase{"10 - 5 - 2", etInteger, "3"}, ValueCase{"100 / 10 / 5", etInteger, "2"},
        ValueCase{"7 / 2", etInteger, "3"}, ValueCase{"0 - 7 / 2", etInteger, "-3"},
        ValueCase{"7.0 / 2", etFloat, "3.5"}, ValueCase{"7 / 2.0", etFloat, "3.5"},
        ValueCase{"1.5 + 1", etFloat, "2.5"}, ValueCase{"1 - 0.5", etFloat, "0.5"},
        ValueCase{"-5", etInteger, "-5"}, ValueCase{"0 - 5", etInteger, "-5"},
        ValueCase{"- 2 * 3", etInteger, "-6"}, ValueCase{"2 * -3", etInteger, "-6"},
        ValueCase{"-(1 + 2)", etInteger, "-3"}, ValueCase{"--5", etInteger, "5"},
        ValueCase{"-1.5", etFloat, "-1.5"}, ValueCase{"2147483647 + 1", etInteger, "-2147483648"},
        ValueCase{"'abc' + 'def'", etString, "'abcdef'"}, ValueCase{"1 < 2", etBoolean, "T"},
        ValueCase{"2 <= 2", etBoolean, "T"}, ValueCase{"3 <> 3", etBoolean, "F"},
        ValueCase{"3 = 3.0", etBoolean, "T"}, ValueCase{"1.5 > 1", etBoolean, "T"},
        ValueCase{"1 >= 1.5", etBoolean, "F"}, ValueCase{"'abc' < 'abd'", etBoolean, "T"},
        ValueCase{"'b' > 'abc'", etBoolean, "T"}, ValueCase{"'ABC' = 'abc'", etBoolean, "T"},
        ValueCase{"'ab' = 'abc'", etBoolean, "F"}, ValueCase{".T. .AND. .F.", etBoolean, "F"},
        ValueCase{".T. .OR. .F.", etBoolean, "T"}, ValueCase{".NOT. .F.", etBoolean, "T"},
        ValueCase{"NOT 1 = 2", etBoolean, "T"},
        ValueCase{"1 = 1 OR 1 = 2 AND 1 = 2", etBoolean, "T"},
        ValueCase{"NOT 1 = 1 OR 1 = 1", etBoolean, "T"},
        ValueCase{"1 < 2.AND.2 < 3", etBoolean, "T"},
        ValueCase{"1 < 2 and 3 < 2", etBoolean, "F"}));

// STR treats integers and floats differently. For an integer the width covers only the part before
// the point, so STR(5, 4, 2) has seven characters; if it is too narrow the sign and the last
// digits stay, and -123 in 3 gives -23. A float counts the decimals in its width and keeps its
// first characters, so 1234.5 in 3 gives 123. Without a width both use ten. Positions in text
// count from 1, and AT answers 0 for no match. CTOD reads month/day/year, and an empty or
// impossible date becomes 1899-12-30, the zero of TDateTime.
INSTANTIATE_TEST_SUITE_P(
    Functions, ExpressionValueTest,
    ::testing::Values(
        ValueCase{"STR(5, 4, 2)", etString, "'   5.00'"},
        ValueCase{"STR(3.14159, 8, 2)", etString, "'    3.14'"},
        ValueCase{"STR(12345, 3)", etString, "'345'"},
        ValueCase{"STR(0 - 5, 4)", etString, "'  -5'"},
        ValueCase{"STR(0 - 123, 3)", etString, "'-23'"},
        ValueCase{"STR(0 - 5, 1)", etString, "'-'"}, ValueCase{"STR(7, 0)", etString, "''"},
        ValueCase{"STR(-42)", etString, "'       -42'"},
        ValueCase{"STR(3.7)", etString, "'         4'"},
        ValueCase{"STR(-2.5, 6, 1)", etString, "'  -2.5'"},
        ValueCase{"STR(1234.5, 3, 1)", etString, "'123'"},
        ValueCase{"SUBSTR('abcdef', 2, 3)", etString, "'bcd'"},
        ValueCase{"SUBSTR('abc', 2, 10)", etString, "'bc'"},
        ValueCase{"SUBSTR('abc', 5, 1)", etString, "''"},
        ValueCase{"SUBSTR('abc', 0, 2)", etString, "'ab'"},
        ValueCase{"SUBS('abc', 3, 1)", etString, "'c'"},
        ValueCase{"UPPER('abc')", etString, "'ABC'"}, ValueCase{"upper('aBc')", etString, "'ABC'"},
        ValueCase{"UPPERCASE('x1')", etString, "'X1'"},
        ValueCase{"LOWER('ABC')", etString, "'abc'"}, ValueCase{"LOWERCASE('Q')", etString, "'q'"},
        ValueCase{"TRIM('ab  ')", etString, "'ab'"}, ValueCase{"RTRIM(' a ')", etString, "' a'"},
        ValueCase{"LTRIM('  ab ')", etString, "'ab '"},
        ValueCase{"LEFT('abc', 2)", etString, "'ab'"},
        ValueCase{"LEFT('abc', 0 - 1)", etString, "''"},
        ValueCase{"RIGHT('abc', 2)", etString, "'bc'"},
        ValueCase{"RIGHT('abc', 9)", etString, "'abc'"}, ValueCase{"LEN('ab ')", etInteger, "3"},
        ValueCase{"AT('c', 'abcd')", etInteger, "3"}, ValueCase{"AT('x', 'abc')", etInteger, "0"},
        ValueCase{"AT('', 'abc')", etInteger, "0"},
        ValueCase{"IIF(1 < 2, 'y', 'n')", etString, "'y'"},
        ValueCase{"IIF(.F., 1, 2)", etInteger, "2"},
        ValueCase{"IIF(.T., 1.5, 2.5)", etFloat, "1.5"},
        ValueCase{"VAL(' 12.5kg')", etFloat, "12.5"}, ValueCase{"VAL('-3')", etFloat, "-3"},
        ValueCase{"VAL('kg')", etFloat, "0"},
        ValueCase{"DTOS(CTOD('03/03/99'))", etString, "'19990303'"},
        ValueCase{"DTOS(CTOD('12/31/2001'))", etString, "'20011231'"},
        ValueCase{"DTOS(CTOD('02/30/2001'))", etString, "'18991230'"},
        ValueCase{"DTOS(CTOD(''))", etString, "'18991230'"},
        ValueCase{"DTOC(CTOD('12/31/2001'))", etString, "'12/31/01'"},
        ValueCase{"YEAR(CTOD('03/04/1999'))", etInteger, "1999"},
        ValueCase{"MONTH(CTOD('03/04/1999'))", etInteger, "3"},
        ValueCase{"DAY(CTOD('03/04/1999'))", etInteger, "4"},
        ValueCase{"ABS(0 - 3)", etInteger, "3"}, ValueCase{"ABS(-2.5)", etFloat, "2.5"},
        ValueCase{"INT(2.7)", etFloat, "2"}, ValueCase{"INT(-2.7)", etFloat, "-2"},
        ValueCase{"INT(7)", etInteger, "7"}, ValueCase{"ROUND(2.345, 2)", etFloat, "2.35"},
        ValueCase{"ROUND(-2.5, 0)", etFloat, "-3"}, ValueCase{"ROUND(1250, -2)", etInteger, "1300"},
        ValueCase{"ROUND(1234, 1)", etInteger, "1234"}));

// Position counts characters from 1 and includes blanks: in 1 + 2) the stray bracket is the sixth
// character.
struct ErrorCase {
    const char* Expression;
    std::string Message;
    int Position;
};

class ExpressionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrorTest, RefusedWithMessageAndPosition)
{
    TCustomExpressionParser parser;
    try {
        // Only compilation runs here, so an expression that would fail no earlier than its
        // evaluation ends up at this line. FAIL leaves the test function at once.
        parser.CompileExpression(GetParam().Expression);
        FAIL() << GetParam().Expression << " compiled";
    } catch (const core::EParserException& error) {
        EXPECT_EQ(error.Message(), GetParam().Message) << GetParam().Expression;
        EXPECT_EQ(error.Position(), GetParam().Position) << GetParam().Expression;
        // Message() gives the bare text, while what() adds the position to it. Code that shows
        // what() must not append the position a second time.
        EXPECT_EQ(std::string(error.what()),
                  GetParam().Message + " (position " + std::to_string(GetParam().Position) + ")");
    }
    // A refused expression leaves nothing compiled behind, so the parser can't go on to evaluate
    // half of it.
    EXPECT_FALSE(parser.HasExpression());
}

// The position names the token that is blamed: the operator or function for wrong arguments, the
// second of two neighbours for a missing operator, the open bracket for one left unclosed. 1.0 / 0
// is refused already at compilation because its float result is folded there. A number without a
// decimal point is read as an integer even with an exponent, so 1e5 is refused although 1.5e2 is a
// valid float.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExpressionErrorTest,
    ::testing::Values(ErrorCase{"(1 + 2", "Unequal brackets", 1},
                      ErrorCase{"1 + 2)", "Unequal brackets", 6},
                      ErrorCase{"1 2", "Missing operator between '1' and '2'", 3},
                      ErrorCase{"'a'  \"b\"", "Missing operator between ''a'' and '\"b\"'", 6},
                      ErrorCase{"'it''s'", "Missing operator between ''it'' and ''s''", 5},
                      ErrorCase{"1 + (", "Missing closing bracket", 5},
                      ErrorCase{"(1)(2)", "Missing operator between )(", 4},
                      ErrorCase{"(1) 2", "Missing operator between ) and constant/variable", 5},
                      ErrorCase{"1 (2)", "Missing operator between constant/variable and (", 3},
                      ErrorCase{"UPPER 'a'", "Operator/function missing", 1},
                      ErrorCase{"()", "Operator/function missing", 1},
                      ErrorCase{"1 +", "Function or operand has too few arguments", 3},
                      ErrorCase{"* 2", "Function or operand has too few arguments", 1},
                      ErrorCase{"-", "Function or operand has too few arguments", 1},
                      ErrorCase{"SUBSTR('a', 1)", "Function or operand has too few arguments", 1},
                      ErrorCase{"UPPER('a', 'b')", "Function or operand has too many arguments", 1},
                      ErrorCase{"1 NOT 2", "Function or operand has too many arguments", 3},
                      ErrorCase{"UPPER(1)", "Argument type mismatch", 1},
                      ErrorCase{"1 + 'a'", "Argument type mismatch", 3},
                      ErrorCase{"-'abc'", "Argument type mismatch", 1},
                      ErrorCase{".T. + 1", "Argument type mismatch", 5},
                      ErrorCase{"UPPER", "No function with this name, remove brackets for variable",
                                1},
                      ErrorCase{"X + 1", "Unknown variable 'X' found.", 1},
                      ErrorCase{"1 == 1", "Unknown variable '==' found.", 3},
                      ErrorCase{"$ + 1", "Unknown variable '$' found.", 1},
                      ErrorCase{"1.0 / 0", "Division by zero", 5},
                      ErrorCase{"99999999999", "'99999999999' is not a valid integer value", 1},
                      ErrorCase{"2 * 1e5", "'1e5' is not a valid integer value", 5}));

TEST(ExpressionParserTest, IntegerDivisionByZeroFailsWhenEvaluated)
{
    TCustomExpressionParser parser;
    // Integer division is not worked out while compiling, unlike the float case 1.0 / 0 in the
    // table above. Compilation must succeed here and the exception must come from EvaluateCurrent.
    parser.CompileExpression("1 / 0");
    EXPECT_THROW(parser.EvaluateCurrent(), core::EParserException);
    // The smallest 32-bit integer divided by -1 would be 2147483648, one more than the type can
    // hold. The result has to wrap back to -2147483648 instead of stopping the program, as a plain
    // machine division may do.
    parser.CompileExpression("(0 - 2147483647 - 1) / (0 - 1)");
    parser.EvaluateCurrent();
    EXPECT_EQ(parser.Result().Integer, -2147483648LL);
}

TEST(ExpressionParserTest, ConstantTextLogicalAndFloatPartsAreFolded)
{
    TCustomExpressionParser parser;
    // The result type is known straight after compiling, before any evaluation, and the checks
    // here rely on that.
    parser.CompileExpression("'a' + 'b' + UPPER('c')");
    EXPECT_EQ(parser.ResultType(), etString);
    parser.CompileExpression("1.5 * 2 > 2");
    EXPECT_EQ(parser.ResultType(), etBoolean);
    TExprValue x;
    parser.DefineVariable("X", etInteger, &x);
    parser.CompileExpression("X + 2 * 3");
    // The value is set after compiling, and the parser reads it through the pointer given to
    // DefineVariable: 4 + 2 * 3 is 10. The variable must therefore outlive every evaluation that
    // uses it.
    x.Integer = 4;
    parser.EvaluateCurrent();
    EXPECT_EQ(parser.Result().Integer, 10);
}

TEST(ExpressionParserTest, PartialMatchUsesPatternsOnTheRight)
{
    TCustomExpressionParser parser;
    // With partial matching, a star at either end of the right-hand text stands for any run of
    // characters, including none. The rest must still fit: bc does not match *abc, because the
    // pattern asks for an a that the text lacks. Without a star the whole text has to be equal.
    parser.SetPartialMatch(true);
    for (const auto& [expression, expected] :
         std::vector<std::pair<const char*, bool>>{{"'abc' = 'AB*'", true},
                                                   {"'xabc' = '*BC'", true},
                                                   {"'abc' = '*B*'", true},
                                                   {"'abc' = 'b*'", false},
                                                   {"'bc' = '*abc'", false},
                                                   {"'abc' = 'ABC'", true},
                                                   {"'abc' = '*'", true},
                                                   {"'a*' = 'a*'", true}}) {
        parser.Evaluate(expression);
        EXPECT_EQ(parser.Result().Integer != 0, expected) << expression;
    }
    // Comparisons ignore case until this is switched off, which is why AB* matched abc above.
    // Partial matching stays on, so only the letter case decides the next two results.
    parser.SetCaseInsensitive(false);
    parser.Evaluate("'abc' = 'AB*'");
    EXPECT_EQ(parser.Result().Integer, 0);
    parser.Evaluate("'abc' = 'ab*'");
    EXPECT_EQ(parser.Result().Integer, 1);
}

TEST(ExpressionParserTest, CaseSensitiveComparisonOrdersAsTheProgramCodePage)
{
    TCustomExpressionParser parser;
    // The expected order is not that of the bytes, where every capital comes before every small
    // letter. Here apple < Apple < banana: the letters decide first, and case only separates words
    // that are otherwise equal.
    parser.SetCaseInsensitive(false);
    for (const auto& [expression, expected] :
         std::vector<std::pair<const char*, bool>>{{"'ABC' = 'abc'", false},
                                                   {"'apple' < 'Apple'", true},
                                                   {"'Apple' < 'banana'", true},
                                                   {"'ab' < 'abc'", true}}) {
        parser.Evaluate(expression);
        EXPECT_EQ(parser.Result().Integer != 0, expected) << expression;
    }
}

TEST(ExpressionParserTest, VariablesAreReadAtEachEvaluationWithoutNewBuffers)
{
    TCustomExpressionParser parser;
    TExprValue name;
    parser.DefineVariable("NAME", etString, &name);
    parser.CompileExpression("UPPER(NAME) + '!'");
    name.SetText("anna");
    parser.EvaluateCurrent();
    EXPECT_EQ(parser.Result().Text(), "ANNA!");
    // The raw pointer is kept to compare addresses later. Both results have five characters, so
    // the second one needs no larger buffer.
    const char* buffer = parser.Result().Chars;
    name.SetText("bice");
    parser.EvaluateCurrent();
    EXPECT_EQ(parser.Result().Text(), "BICE!");
    // The second evaluation writes into the same buffer as the first. A caller who needs a text
    // result after the next evaluation must copy it, because the old pointer will then show the
    // new text.
    EXPECT_EQ(parser.Result().Chars, buffer);
}

TEST(ExpressionParserTest, LargeIntegersMixWithTheOtherNumbers)
{
    TCustomExpressionParser parser;
    TExprValue big;
    // Five thousand million does not fit in 32 bits, so any step that narrowed the value would
    // change the results below.
    big.Integer = 5'000'000'000LL;
    parser.DefineVariable("BIG", etLargeInt, &big);
    for (const auto& [expression, type, shown] :
         std::vector<std::tuple<const char*, TExpressionType, std::string>>{
             {"BIG + 1", etLargeInt, "5000000001"},
             {"BIG / 2", etLargeInt, "2500000000"},
             {"BIG * 2.0", etFloat, "1e+10"},
             {"BIG > 1", etBoolean, "T"},
             {"-BIG", etLargeInt, "-5000000000"},
             {"STR(BIG)", etString, "'5000000000'"},
             {"STR(BIG, 4)", etString, "'0000'"}}) {
        parser.Evaluate(expression);
        EXPECT_EQ(parser.ResultType(), type) << expression;
        EXPECT_EQ(Shown(parser), shown) << expression;
    }
}

TEST(ExpressionParserTest, EmptyTextCompilesNothing)
{
    TCustomExpressionParser parser;
    // Blank text gets -1 instead of an index and uses none up: the first real expression added
    // afterwards still gets 0.
    EXPECT_EQ(parser.AddExpression("   "), -1);
    EXPECT_EQ(parser.ResultType(), etUnknown);
    EXPECT_EQ(parser.AddExpression("1"), 0);
}

TEST(ExpressionParserTest, FunctionNamesAndDescriptions)
{
    TCustomExpressionParser parser;
    std::vector<std::string> names;
    parser.GetFunctionNames(names);
    for (const char* name : {"STR", "DTOS", "SUBSTR", "UPPERCASE", "LOWERCASE", "IIF", "RECNO"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    // STR accepts one, two or three arguments and both integers and floats, yet its name must be
    // listed once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "STR"), 1);
    // The lookup ignores case and also accepts the short name of a function, here for the one
    // listed as UPPERCASE.
    EXPECT_EQ(parser.GetFunctionDescription("upper"), "Text in upper case");
}

TEST(ExpressionParserTest, FunctionsWithMoreThanSixArgumentsAreRefused)
{
    TCustomExpressionParser parser;
    // Seven argument letters are one more than the limit of six. The definition itself is refused,
    // so the null function pointer is never called.
    EXPECT_THROW(parser.DefineFunction("F", "IIIIIII", -1, etInteger, nullptr),
                 core::EParserException);
}

}  // namespace
}  // namespace tessomar::dbf
