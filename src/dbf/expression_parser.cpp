/*
 * Compiles expression text into one current expression and evaluates it, looking words up in the
 * global lists and in a list the parser owns. Evaluate passes through AddExpression, which turns
 * away blank text, then CompileExpression and EvaluateCurrent. During compilation the callbacks in
 * source_ lead back to FindWords and HandleUnknownVariable. The case and matching switches decide
 * which lists FindWords reads, so changing one compiles currentText_ again.
 */
#include "dbf/expression_parser.h"

#include <algorithm>

#include "dbf/lang_driver.h"

namespace tessomar::dbf {

TCustomExpressionParser::TCustomExpressionParser()
{
    // Text without a table is in the program's code page.
    context_.TextCase = &TTextCase::ForCodePage(kProgramCodePage);
    context_.Collation = ProgramCollation();
    // Both callbacks capture this, so they serve this one object, and a derived class's
    // HandleUnknownVariable is reached through the second.
    source_.Find = [this](std::string_view name) { return FindWords(name); };
    source_.DefineField = [this](const std::string& name) { return HandleUnknownVariable(name); };
}

TCustomExpressionParser::~TCustomExpressionParser() = default;

std::vector<const TExprWord*> TCustomExpressionParser::FindWords(std::string_view name) const
{
    const TWordLists lists = GlobalWordLists(caseInsensitive_, partialMatch_);
    std::vector<const TExprWord*> found;
    // Each list falls back to short names on its own, so a short-name match in one can stand
    // beside a full-name match in another. Own words come last and join built-in words of the same
    // name instead of replacing them.
    for (const TExpressList* list :
         {&lists.General, &lists.CaseGeneral, &lists.Equality, &ownList_}) {
        const std::vector<const TExprWord*> words = list->Find(name);
        found.insert(found.end(), words.begin(), words.end());
    }
    return found;
}

const TExprWord* TCustomExpressionParser::HandleUnknownVariable(const std::string&)
{
    return nullptr;
}

void TCustomExpressionParser::CompileExpression(std::string_view expression)
{
    // Dropped first so that a compilation that throws leaves no expression at all, not the
    // previous one.
    current_.reset();
    current_ = CompileExpressionText(expression, source_, &context_, optimize_);
}

void TCustomExpressionParser::EvaluateCurrent()
{
    if (current_) current_->Evaluate();
}

void TCustomExpressionParser::Evaluate(std::string_view expression)
{
    if (AddExpression(expression) == 0) EvaluateCurrent();
}

int TCustomExpressionParser::AddExpression(std::string_view expression)
{
    // These are the blanks the tokenizer skips. Returning here leaves an earlier expression and
    // its text in place.
    if (expression.find_first_not_of(" \t\r\n") == std::string_view::npos) return -1;
    CompileExpression(expression);
    currentText_ = expression;
    return 0;
}

TExpressionType TCustomExpressionParser::ResultType() const
{
    return current_ ? current_->ResultType() : etUnknown;
}

void TCustomExpressionParser::ClearExpressions()
{
    current_.reset();
    currentText_.clear();
}

TExprWord& TCustomExpressionParser::DefineVariable(const std::string& name, TExpressionType type,
                                                   TExprValue* value, std::int32_t fixedLen)
{
    // The unique_ptr keeps the word's address fixed while ownWords_ grows; ownList_ holds that raw
    // address.
    ownWords_.push_back(std::make_unique<TExprWord>(wkVariable, name, type, value));
    ownWords_.back()->SetFixedLen(fixedLen);
    ownList_.Add(ownWords_.back().get());
    return *ownWords_.back();
}

TExprWord& TCustomExpressionParser::DefineFunction(const std::string& name,
                                                   const std::string& typeSpec, int minArgs,
                                                   TExpressionType resultType, TExprFunc function,
                                                   const std::string& description)
{
    ownWords_.push_back(std::make_unique<TExprWord>(wkFunction, name, std::string(), typeSpec,
                                                    minArgs, resultType, function, description));
    // Keeps a call with constant arguments from being folded into a constant.
    ownWords_.back()->SetCanVary();
    ownList_.Add(ownWords_.back().get());
    return *ownWords_.back();
}

void TCustomExpressionParser::ClearOwnWords()
{
    // The expression can refer to values held by these words, so it has to go before them.
    current_.reset();
    ownList_ = TExpressList();
    ownWords_.clear();
}

void TCustomExpressionParser::GetFunctionNames(std::vector<std::string>& names) const
{
    const TWordLists lists = GlobalWordLists(caseInsensitive_, partialMatch_);
    for (const TExpressList* list : {&lists.General, &ownList_}) {
        for (const TExprWord* word : list->Words()) {
            // Overloads share a name, so a name is added once; names already in the caller's
            // vector count too.
            if (word->IsFunction() &&
                std::find(names.begin(), names.end(), word->Name()) == names.end()) {
                names.push_back(word->Name());
            }
        }
    }
}

std::string TCustomExpressionParser::GetFunctionDescription(const std::string& name) const
{
    for (const TExprWord* word : FindWords(name)) {
        if (word->IsFunction()) return word->Description();
    }
    return {};
}

void TCustomExpressionParser::SetCaseInsensitive(bool on)
{
    if (on == caseInsensitive_) return;
    caseInsensitive_ = on;
    // FindWords reads the flag while compiling, so it is set before this call and stays set if
    // compilation throws.
    Recompile();
}

void TCustomExpressionParser::SetPartialMatch(bool on)
{
    if (on == partialMatch_) return;
    partialMatch_ = on;
    Recompile();
}

void TCustomExpressionParser::Recompile()
{
    if (current_) CompileExpression(currentText_);
}

}  // namespace tessomar::dbf
