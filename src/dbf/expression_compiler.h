#pragma once

// Compiling expression text into a flat list of evaluation steps.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/expression_word.h"

namespace tessomar::dbf {

using TExprSteps = std::vector<std::unique_ptr<TExprStep>>;

// Runs steps in order, leaving out the right operands that left ones decide.
inline void RunSteps(const TExprSteps& steps)
{
    for (std::size_t i = 0; i < steps.size();) {
        TExprStep& step = *steps[i];
        step.Function(step);
        if (step.SkipTo != 0 && step.Result.Integer == step.SkipWhen) {
            step.Decided->Integer = step.SkipWhen;
            i = step.SkipTo;
        } else {
            ++i;
        }
    }
}

// A compiled expression: its steps in evaluation order (arguments before the words that read
// them, each argument linked to the value it reads; a variable read from the record loaded
// just before each use; the right operand of .AND. and .OR. skipped when the left one
// decides) and the constants it owns. Variables stay their definer's; the context is the
// parser's and must outlive the expression.
class TCompiledExpression {
public:
    void Evaluate() { RunSteps(steps_); }
    const TExprValue& Result() const { return *result_; }
    TExpressionType ResultType() const { return resultType_; }
    // Whether a word whose routine depends on the text's case or order takes part.
    bool UsesTextOrder() const { return usesTextOrder_; }
    std::size_t StepCount() const { return steps_.size(); }

private:
    friend class TExpressionCompiler;
    TExprSteps steps_;
    std::vector<std::unique_ptr<TExprWord>> constants_;
    const TExprValue* result_ = nullptr;
    TExpressionType resultType_ = etUnknown;
    bool usesTextOrder_ = false;
};

// Where the compiler finds words: every word of a name (overloads in order), and the
// binding's definition of a field by name (null when there is none; a binding may also
// raise its own error).
struct TWordSource {
    std::function<std::vector<const TExprWord*>(std::string_view name)> Find;
    std::function<const TExprWord*(const std::string& name)> DefineField;
};

// Raises EParserException with the position of the offending token, or the binding's error.
std::unique_ptr<TCompiledExpression> CompileExpressionText(std::string_view text,
                                                           const TWordSource& words,
                                                           const TEvalContext* context,
                                                           bool optimize);

}  // namespace tessomar::dbf
