#pragma once

// The vocabulary of the expression language: words (constants, variables, functions and
// operators), the word lists that hold them, and the compiled step a function runs in.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/collation.h"
#include "dbf/expression_types.h"
#include "dbf/expression_value.h"
#include "dbf/text_case.h"

namespace tessomar::dbf {

// What the steps of one parser read besides their arguments: how its text is ordered and
// cased, and the record being evaluated. `RecordSerial` changes with every evaluation, so
// that a value read from the record is read once per evaluation. Owned by the parser.
struct TEvalContext {
    PCollationTable Collation = BINARY_COLLATION;
    const TTextCase* TextCase = nullptr;
    const std::uint8_t* Record = nullptr;
    std::uint64_t RecordSerial = 0;
    std::int32_t RecNo = 0;
    bool Deleted = false;
};

// The owner of variables whose values are read on demand (the fields of a record): a step
// running the owner's load routine stands before each use of such a variable, so that a
// part of an expression that is skipped reads nothing.
class TVariableOwner {
protected:
    ~TVariableOwner() = default;
};

struct TExprStep;
using TExprFunc = void (*)(TExprStep& step);

// One evaluation step: a function with its arguments linked to the values they read.
struct TExprStep {
    TExprFunc Function = nullptr;
    int ArgCount = 0;
    const TExprValue* Args[expression_format::kMaxFunctionArgs] = {};
    TExpressionType ArgTypes[expression_format::kMaxFunctionArgs] = {};
    TExprValue Result;
    const TEvalContext* Context = nullptr;
    // A loading step: the owner of the variable it loads.
    TVariableOwner* Owner = nullptr;
    // A step whose result is the left operand of .AND. (.OR.), when `SkipTo` is set: a
    // result of `SkipWhen` (0 for .AND., 1 for .OR.) is the operator's value, written into
    // `Decided`, and evaluation goes on at step `SkipTo`, past the right operand.
    std::size_t SkipTo = 0;
    std::int64_t SkipWhen = 0;
    TExprValue* Decided = nullptr;

    std::int64_t Integer(int i) const { return Args[i]->Integer; }
    std::string_view Text(int i) const { return Args[i]->Text(); }
    // A numeric argument of any numeric type as a double.
    double Float(int i) const
    {
        return ArgTypes[i] == etFloat || ArgTypes[i] == etDateTime
                   ? Args[i]->Number
                   : static_cast<double>(Args[i]->Integer);
    }
};

enum TWordKind { wkConstant, wkVariable, wkFunction, wkOperator };

// Operator precedence: a greater number binds more loosely.
enum TOperatorLevel {
    olNone = 0,
    olUnary = 10,
    olMultiply = 20,
    olAdd = 30,
    olCompare = 40,
    olNot = 50,
    olAnd = 60,
    olOr = 70,
};

// One word. Constants own their value; variables point at a value owned by whoever defined
// them (a field variable); functions and operators carry their routine.
class TExprWord {
public:
    // A function or operator: `typeSpec` has one letter per argument, at most six.
    TExprWord(TWordKind kind, std::string name, std::string shortName, std::string typeSpec,
              int minArgs, TExpressionType resultType, TExprFunc function,
              std::string description = {});
    // A constant or variable of a type.
    TExprWord(TWordKind kind, std::string name, TExpressionType resultType, TExprValue* value);

    TWordKind Kind() const { return kind_; }
    const std::string& Name() const { return name_; }
    const std::string& ShortName() const { return shortName_; }
    const std::string& TypeSpec() const { return typeSpec_; }
    const std::string& Description() const { return description_; }
    int MinFunctionArg() const { return minArgs_; }
    int MaxFunctionArg() const { return static_cast<int>(typeSpec_.size()); }
    TExpressionType ResultType() const { return resultType_; }
    TExprFunc Function() const { return function_; }
    bool IsFunction() const { return kind_ == wkFunction; }
    bool IsOperator() const { return kind_ == wkOperator; }

    // Binary level of an operator; prefix operators (NOT, unary minus) are prefix only.
    TOperatorLevel Level() const { return level_; }
    bool IsPrefix() const { return prefix_; }
    TExprWord& SetOperator(TOperatorLevel level, bool prefix);

    // Variables, and functions that read the record being evaluated, give another value on
    // each evaluation; nothing that can vary is folded into a constant.
    bool CanVary() const { return canVary_; }
    TExprWord& SetCanVary()
    {
        canVary_ = true;
        return *this;
    }
    // Whether the routine depends on the text's case or order (case conversions and text
    // comparisons other than case-sensitive equality).
    bool UsesTextOrder() const { return usesTextOrder_; }
    TExprWord& SetUsesTextOrder()
    {
        usesTextOrder_ = true;
        return *this;
    }

    // A logical operator that a left operand of this value decides alone (0 for .AND.,
    // 1 for .OR.); -1 for words that read every argument.
    std::int64_t DecidingValue() const { return decidingValue_; }
    TExprWord& SetDecidingValue(std::int64_t value)
    {
        decidingValue_ = value;
        return *this;
    }

    // Constants and variables: the value; a text variable's fixed length, -1 for none.
    TExprValue* Value() const { return value_; }
    // A variable loaded before each use by its owner's routine; a null routine for one
    // whose value is simply there.
    TExprFunc Loader() const { return loader_; }
    TVariableOwner* LoaderOwner() const { return loaderOwner_; }
    void SetLoader(TExprFunc loader, TVariableOwner* owner)
    {
        loader_ = loader;
        loaderOwner_ = owner;
    }
    std::int32_t FixedLen() const { return fixedLen_; }
    void SetFixedLen(std::int32_t length) { fixedLen_ = length; }

    // The owned value of a constant.
    TExprValue& OwnValue() { return ownValue_; }

private:
    TWordKind kind_;
    std::string name_;
    std::string shortName_;
    std::string typeSpec_;
    std::string description_;
    int minArgs_ = 0;
    TExpressionType resultType_;
    TExprFunc function_ = nullptr;
    std::int64_t decidingValue_ = -1;
    TOperatorLevel level_ = olNone;
    bool prefix_ = false;
    bool canVary_ = false;
    bool usesTextOrder_ = false;
    TExprValue* value_ = nullptr;
    TExprFunc loader_ = nullptr;
    TVariableOwner* loaderOwner_ = nullptr;
    TExprValue ownValue_;
    std::int32_t fixedLen_ = -1;
};

// Words by name and by short name, both ignoring case; several words of one name are
// overloads, kept in the order they were added. Does not own its words.
class TExpressList {
public:
    void Add(const TExprWord* word);
    void AddAll(const TExpressList& other);
    // The words of that name, else the words of that short name; empty when none.
    std::vector<const TExprWord*> Find(std::string_view name) const;
    std::span<const TExprWord* const> Words() const { return words_; }

private:
    std::vector<const TExprWord*> words_;
};

// The lists every parser draws on, filled once: the operators and functions of every
// parser, and the text comparisons in their case-insensitive and case-sensitive forms, with
// and without partial matching.
struct TWordLists {
    const TExpressList& General;
    const TExpressList& CaseGeneral;
    const TExpressList& Equality;
};
TWordLists GlobalWordLists(bool caseInsensitive, bool partialMatch);

}  // namespace tessomar::dbf
