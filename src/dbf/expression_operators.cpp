// The operators of the expression language: arithmetic, text concatenation, comparisons
// and logic, one word per accepted combination of argument types.

#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "core/errors.h"
#include "dbf/expression_builtins.h"

namespace tessomar::dbf {

namespace {

constexpr const char* kDivisionByZero = "Division by zero";

// 32- and 64-bit arithmetic wraps around, as two's complement machines compute it.
std::int64_t Wrap32(std::int64_t value)
{
    // Keeps the low 32 bits and reads them as signed: 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Computes in unsigned arithmetic, where overflow is defined, while signed overflow is not. The
// low 64 bits are the same either way for addition, subtraction and multiplication, but not for
// division, which therefore has its own routine.
template <typename Op>
std::int64_t Wrapping64(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(
        Op{}(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)));
}

// Also registered for mixed operands, where Float() is asked for an integer argument. Overflow
// raises no error but follows floating-point rules.
template <typename Op>
void FloatArith(TExprStep& step)
{
    step.Result.Number = Op{}(step.Float(0), step.Float(1));
}

template <typename Op>
void IntegerArith(TExprStep& step)
{
    // Wrapping only at the end is enough, since the low 32 bits of the 64-bit result are already
    // right: 65536 * 65536 is 4294967296, which wraps to 0.
    step.Result.Integer = Wrap32(Wrapping64<Op>(step.Integer(0), step.Integer(1)));
}

template <typename Op>
void LargeArith(TExprStep& step)
{
    step.Result.Integer = Wrapping64<Op>(step.Integer(0), step.Integer(1));
}

void FloatDivide(TExprStep& step)
{
    const double divisor = step.Float(1);
    // Floating-point division would not fail by itself but yield an infinity or NaN, which would
    // then pass into later steps. Negative zero compares equal to 0 and is caught too.
    if (divisor == 0) throw core::EParserException(kDivisionByZero);
    step.Result.Number = step.Float(0) / divisor;
}

// Truncates toward zero; the one quotient that does not fit (the smallest value divided by
// -1) wraps around.
std::int64_t IntegerQuotient(std::int64_t a, std::int64_t b)
{
    // Has to come before the division, since dividing an integer by zero is undefined and usually
    // ends the process.
    if (b == 0) throw core::EParserException(kDivisionByZero);
    // Dividing the smallest value by -1 would be undefined and can trap, so this divisor is
    // handled as a wrapping negation, which gives the same result as division for all other
    // values.
    if (b == -1) return Wrapping64<std::minus<>>(0, a);
    return a / b;
}

void IntegerDivide(TExprStep& step)
{
    // The quotient is computed in 64 bits, so -2147483648 / -1 first gives 2147483648 and only
    // Wrap32 brings it back to -2147483648.
    step.Result.Integer = Wrap32(IntegerQuotient(step.Integer(0), step.Integer(1)));
}

void LargeDivide(TExprStep& step)
{
    step.Result.Integer = IntegerQuotient(step.Integer(0), step.Integer(1));
}

void IntegerNegate(TExprStep& step)
{
    // Subtracting from zero instead of using unary minus keeps the smallest value defined: it
    // wraps around to itself.
    step.Result.Integer = Wrap32(Wrapping64<std::minus<>>(0, step.Integer(0)));
}
void LargeNegate(TExprStep& step)
{
    step.Result.Integer = Wrapping64<std::minus<>>(0, step.Integer(0));
}
void FloatNegate(TExprStep& step) { step.Result.Number = -step.Float(0); }

// Joins the texts as they are, trailing blanks included: "ab " and "c" give "ab c".
void Concatenate(TExprStep& step)
{
    const std::string_view a = step.Text(0);
    const std::string_view b = step.Text(1);
    char* out = step.Result.PrepareText(a.size() + b.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!a.empty()) std::memcpy(out, a.data(), a.size());
    if (!b.empty()) std::memcpy(out + a.size(), b.data(), b.size());
    step.Result.FinishText(a.size() + b.size());
}

// Comparisons store exactly 1 or 0, and RunSteps relies on this when it compares a left operand's
// result with SkipWhen.
template <typename Cmp>
void FloatCompare(TExprStep& step)
{
    step.Result.Integer = Cmp{}(step.Float(0), step.Float(1)) ? 1 : 0;
}

// Both operands are read as 64-bit values, so one routine covers 32-bit, 64-bit and mixed operands
// without loss.
template <typename Cmp>
void IntegerCompare(TExprStep& step)
{
    step.Result.Integer = Cmp{}(step.Integer(0), step.Integer(1)) ? 1 : 0;
}

std::uint8_t Folded(const TExprStep& step, char c, bool ignoreCase)
{
    // char may be signed, so bytes from 128 up are made unsigned before they are used for case
    // folding or weights.
    const auto byte = static_cast<std::uint8_t>(c);
    return ignoreCase ? step.Context->TextCase->Lower(byte) : byte;
}

// -1, 0 or 1: the two texts by the weights of their (case-folded) bytes, then by length.
int TextOrder(const TExprStep& step, std::string_view a, std::string_view b, bool ignoreCase)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const std::uint8_t wa =
            CollationWeight(step.Context->Collation, Folded(step, a[i], ignoreCase));
        const std::uint8_t wb =
            CollationWeight(step.Context->Collation, Folded(step, b[i], ignoreCase));
        // The first differing weight decides. Bytes that share a weight are passed over, so the
        // order can be 0 for texts that SameText finds different.
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    // With equal weights throughout, the shorter text comes first; it is not padded, so "ab" sorts
    // before "ab ".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Compared byte by byte in place: the texts a filter compares are short, and a call to the
// library's comparison costs more than they do.
bool SameText(const TExprStep& step, std::string_view a, std::string_view b, bool ignoreCase)
{
    // Besides saving time, this keeps the index within both texts. Trailing blanks count, so "ab"
    // and "ab " differ.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Folded(step, a[i], ignoreCase) != Folded(step, b[i], ignoreCase)) return false;
    }
    return true;
}

// Equality is sameness of the (case-folded) bytes; the order comparisons weigh them.
template <typename Cmp, bool IgnoreCase>
void TextCompare(TExprStep& step)
{
    constexpr bool kEquality =
        std::is_same_v<Cmp, std::equal_to<>> || std::is_same_v<Cmp, std::not_equal_to<>>;
    // For = and <> the 1 only means "different", not "greater", which is enough because those two
    // merely test it against 0. For the others the sign matters: "a" < "b" gives -1, and -1 < 0 is
    // true.
    const int order = kEquality ? (SameText(step, step.Text(0), step.Text(1), IgnoreCase) ? 0 : 1)
                                : TextOrder(step, step.Text(0), step.Text(1), IgnoreCase);
    step.Result.Integer = Cmp{}(order, 0) ? 1 : 0;
}

bool ContainsText(const TExprStep& step, std::string_view text, std::string_view part,
                  bool ignoreCase)
{
    if (part.size() > text.size()) return false;
    // Tries each start at which the part still fits. An empty part matches at the first one, even
    // in an empty text.
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        if (SameText(step, text.substr(start, part.size()), part, ignoreCase)) return true;
    }
    return false;
}

// '=' with a pattern on the right: *X* contains, *X ends with, X* begins with.
template <bool IgnoreCase>
void PartialEqual(TExprStep& step)
{
    using expression_format::kPatternWildcard;
    const std::string_view text = step.Text(0);
    std::string_view pattern = step.Text(1);
    const bool leading = !pattern.empty() && pattern.front() == kPatternWildcard;
    // A lone "*" counts as leading only, so one character is never used as both wildcards.
    // Otherwise the length computed for the middle part, size minus 2, would wrap around.
    const bool trailing =
        pattern.size() > (leading ? 1u : 0u) && pattern.back() == kPatternWildcard;
    bool equal = false;
    if (leading && trailing) {
        // Takes off both wildcards: "*AB*" looks for "AB", and "**" leaves an empty part, which
        // every text contains.
        equal = ContainsText(step, text, pattern.substr(1, pattern.size() - 2), IgnoreCase);
    } else if (leading) {
        pattern.remove_prefix(1);
        // The length check must come first, since the subtraction in the next line would wrap
        // around for a text shorter than the pattern. A lone "*" leaves an empty pattern and
        // matches any text.
        equal = text.size() >= pattern.size() &&
                SameText(step, text.substr(text.size() - pattern.size()), pattern, IgnoreCase);
    } else if (trailing) {
        pattern.remove_suffix(1);
        equal = text.size() >= pattern.size() &&
                SameText(step, text.substr(0, pattern.size()), pattern, IgnoreCase);
    } else {
        // Without a wildcard at either end the whole text must match; a '*' inside the pattern, as
        // in "A*B", is an ordinary character.
        equal = SameText(step, text, pattern, IgnoreCase);
    }
    step.Result.Integer = equal ? 1 : 0;
}

// Any non-zero operand counts as true, but the result is exactly 0 or 1, as RunSteps needs when it
// checks whether a left operand decides.
void Not(TExprStep& step) { step.Result.Integer = step.Integer(0) != 0 ? 0 : 1; }
// Runs only when the left operand has not decided. Otherwise RunSteps stores the deciding value
// through Decided and jumps ahead to SkipTo.
void And(TExprStep& step)
{
    step.Result.Integer = step.Integer(0) != 0 && step.Integer(1) != 0 ? 1 : 0;
}
void Or(TExprStep& step)
{
    step.Result.Integer = step.Integer(0) != 0 || step.Integer(1) != 0 ? 1 : 0;
}
// Type specifications of numeric operands whose result is a float, an integer and a
// 64-bit integer.
constexpr const char* kFloatSpecs[] = {"FF", "FI", "IF", "FL", "LF"};
// "II" is in neither list because its result wraps at 32 bits and AddArithmetic gives it a routine
// of its own.
constexpr const char* kLargeSpecs[] = {"IL", "LL", "LI"};

// Registers all nine pairs of the three numeric types. A float operand makes the result a float;
// failing that, a 64-bit operand makes it 64-bit. So 7 / 2 uses the integer routine and gives 3,
// while 7 / 2.0 gives 3.5.
void AddArithmetic(TBuiltinWords& words, const std::string& name, TExprFunc onFloat,
                   TExprFunc onInteger, TExprFunc onLarge, TOperatorLevel level)
{
    for (const char* spec : kFloatSpecs) {
        words.Add(words.General, wkOperator, name, {}, spec, -1, etFloat, onFloat)
            .SetOperator(level, false);
    }
    words.Add(words.General, wkOperator, name, {}, "II", -1, etInteger, onInteger)
        .SetOperator(level, false);
    for (const char* spec : kLargeSpecs) {
        words.Add(words.General, wkOperator, name, {}, spec, -1, etLargeInt, onLarge)
            .SetOperator(level, false);
    }
}

template <typename Cmp>
void AddComparison(TBuiltinWords& words, const std::string& name, bool orderSensitive)
{
    for (const char* spec : {"FF", "FI", "IF", "LF", "FL"}) {
        words.Add(words.General, wkOperator, name, {}, spec, -1, etBoolean, FloatCompare<Cmp>)
            .SetOperator(olCompare, false);
    }
    for (const char* spec : {"II", "LL", "LI", "IL"}) {
        words.Add(words.General, wkOperator, name, {}, spec, -1, etBoolean, IntegerCompare<Cmp>)
            .SetOperator(olCompare, false);
    }
    // Only "=" has a second text meaning, the pattern match of PartialEqual, so its plain versions
    // go into lists of their own, apart from the other comparisons.
    const bool equality = name == "=";
    TExpressList& insensitive = equality ? words.ExactInsensitive : words.CaseInsensitive;
    TExpressList& sensitive = equality ? words.ExactSensitive : words.CaseSensitive;
    words.Add(insensitive, wkOperator, name, {}, "SS", -1, etBoolean, TextCompare<Cmp, true>)
        .SetOperator(olCompare, false)
        .SetUsesTextOrder();
    TExprWord& caseSensitive =
        words.Add(sensitive, wkOperator, name, {}, "SS", -1, etBoolean, TextCompare<Cmp, false>)
            .SetOperator(olCompare, false);
    // For "=" and "<>" this version goes through SameText without folding and so reads neither the
    // case table nor the collation; the other comparisons always weigh their bytes by the
    // collation.
    if (orderSensitive) caseSensitive.SetUsesTextOrder();
}

}  // namespace

void AddOperatorWords(TBuiltinWords& words)
{
    words.Add(words.General, wkOperator, "+", {}, "SS", -1, etString, Concatenate)
        .SetOperator(olAdd, false);
    AddArithmetic(words, "+", FloatArith<std::plus<>>, IntegerArith<std::plus<>>,
                  LargeArith<std::plus<>>, olAdd);
    AddArithmetic(words, "-", FloatArith<std::minus<>>, IntegerArith<std::minus<>>,
                  LargeArith<std::minus<>>, olAdd);
    AddArithmetic(words, "*", FloatArith<std::multiplies<>>, IntegerArith<std::multiplies<>>,
                  LargeArith<std::multiplies<>>, olMultiply);
    // Division cannot use the generic routines: it must reject a zero divisor and must divide as
    // signed numbers.
    AddArithmetic(words, "/", FloatDivide, IntegerDivide, LargeDivide, olMultiply);
    // Shares its name with the binary minus; the single-letter type text and the unary level set
    // the two apart.
    words.Add(words.General, wkOperator, "-", {}, "I", -1, etInteger, IntegerNegate)
        .SetOperator(olUnary, true);
    words.Add(words.General, wkOperator, "-", {}, "L", -1, etLargeInt, LargeNegate)
        .SetOperator(olUnary, true);
    words.Add(words.General, wkOperator, "-", {}, "F", -1, etFloat, FloatNegate)
        .SetOperator(olUnary, true);

    // Case-sensitive equality and inequality compare bytes; the other text comparisons
    // depend on the order and case of the text's code page.
    AddComparison<std::equal_to<>>(words, "=", false);
    // Has no pattern version, so in a text compared with <> a '*' is an ordinary character.
    AddComparison<std::not_equal_to<>>(words, "<>", false);
    AddComparison<std::less<>>(words, "<", true);
    AddComparison<std::greater<>>(words, ">", true);
    AddComparison<std::less_equal<>>(words, "<=", true);
    AddComparison<std::greater_equal<>>(words, ">=", true);
    words
        .Add(words.PartialInsensitive, wkOperator, "=", {}, "SS", -1, etBoolean, PartialEqual<true>)
        .SetOperator(olCompare, false)
        .SetUsesTextOrder();
    words.Add(words.PartialSensitive, wkOperator, "=", {}, "SS", -1, etBoolean, PartialEqual<false>)
        .SetOperator(olCompare, false)
        .SetUsesTextOrder();

    words.Add(words.General, wkOperator, "NOT", {}, "B", -1, etBoolean, Not)
        .SetOperator(olNot, true);
    // A left operand of 0 settles the result, so the right one is not run: with X at 0, X <> 0
    // .AND. 10 / X > 1 raises no division error.
    words.Add(words.General, wkOperator, "AND", {}, "BB", -1, etBoolean, And)
        .SetOperator(olAnd, false)
        .SetDecidingValue(0);
    // Here 1 decides, and the test is for equality with 1, not for any non-zero value, so Boolean
    // results have to be stored as exactly 1.
    words.Add(words.General, wkOperator, "OR", {}, "BB", -1, etBoolean, Or)
        .SetOperator(olOr, false)
        .SetDecidingValue(1);
}

}  // namespace tessomar::dbf
