#pragma once

// TCustomExpressionParser: compiles expression text over the words it knows and evaluates
// it. Knows nothing of tables; a binding defines fields through HandleUnknownVariable.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/expression_compiler.h"
#include "dbf/expression_word.h"

namespace tessomar::dbf {

class TCustomExpressionParser {
public:
    TCustomExpressionParser();
    virtual ~TCustomExpressionParser();
    TCustomExpressionParser(const TCustomExpressionParser&) = delete;
    TCustomExpressionParser& operator=(const TCustomExpressionParser&) = delete;

    // Compiles an expression and makes it the current one; on failure the current
    // expression is gone and the error (EParserException, or the binding's) is raised.
    void CompileExpression(std::string_view expression);
    // Runs the current expression's steps; its value is Result().
    void EvaluateCurrent();
    // Compiles and evaluates; an empty text does nothing.
    void Evaluate(std::string_view expression);
    // Compiles; -1 for an empty text (nothing compiled), otherwise 0.
    int AddExpression(std::string_view expression);
    // The current expression's type; etUnknown when there is none.
    virtual TExpressionType ResultType() const;
    // The value of the last evaluation; without an expression, an empty value.
    const TExprValue& Result() const { return current_ ? current_->Result() : none_; }
    bool HasExpression() const { return current_ != nullptr; }
    virtual void ClearExpressions();

    // A variable in the parser's own list, reading the value (and, for text, its fixed
    // length or -1) the caller owns; the value must outlive the parser's expressions.
    TExprWord& DefineVariable(const std::string& name, TExpressionType type, TExprValue* value,
                              std::int32_t fixedLen = -1);
    // A function of the parser's own list: one letter per argument in `typeSpec`.
    TExprWord& DefineFunction(const std::string& name, const std::string& typeSpec, int minArgs,
                              TExpressionType resultType, TExprFunc function,
                              const std::string& description = {});
    // Removes the words DefineVariable and DefineFunction added.
    void ClearOwnWords();

    // Names of the functions the parser knows (once each), and one's description.
    void GetFunctionNames(std::vector<std::string>& names) const;
    std::string GetFunctionDescription(const std::string& name) const;

    // Text comparisons ignoring case (default true), '=' matching patterns (default false).
    bool CaseInsensitive() const { return caseInsensitive_; }
    void SetCaseInsensitive(bool on);
    bool PartialMatch() const { return partialMatch_; }
    void SetPartialMatch(bool on);
    // Constant folding (default on).
    bool Optimize() const { return optimize_; }
    void SetOptimize(bool on) { optimize_ = on; }

protected:
    // Asked for an identifier that names no word: a binding defines it (and returns its
    // word) or raises its own error; null means unknown.
    virtual const TExprWord* HandleUnknownVariable(const std::string& name);
    TEvalContext& Context() { return context_; }
    const TCompiledExpression* Current() const { return current_.get(); }
    TCompiledExpression* Current() { return current_.get(); }
    // The text of the current expression, to compile again when the word lists change.
    const std::string& CurrentExpressionText() const { return currentText_; }
    void SetCurrentExpressionText(std::string_view text) { currentText_ = text; }
    // Called when the word lists change with an expression in place.
    virtual void Recompile();

private:
    std::vector<const TExprWord*> FindWords(std::string_view name) const;

    std::unique_ptr<TCompiledExpression> current_;
    TExprValue none_;
    std::string currentText_;
    TEvalContext context_;
    TWordSource source_;
    std::vector<std::unique_ptr<TExprWord>> ownWords_;
    TExpressList ownList_;
    bool caseInsensitive_ = true;
    bool partialMatch_ = false;
    bool optimize_ = true;
};

}  // namespace tessomar::dbf
