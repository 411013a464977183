/*
 * Compiles the text of an expression into a flat list of steps that can be run again for each
 * record. Tokens are first matched with words, then checked for syntax, built into a tree by
 * operator level, typed from the leaves up, and written out with operands before the operators
 * that use them. The passes share the token list, and tree nodes refer to tokens by index, so that
 * list must not change once the tree is begun. Constants and steps belong to the compiled
 * expression, and steps read their arguments through pointers to values held there or in the
 * words. Errors are thrown as EParserException with a position in the text.
 */
#include "dbf/expression_compiler.h"

#include <charconv>
#include <limits>

#include "core/errors.h"
#include "dbf/expression_token.h"

namespace tessomar::dbf {

namespace {

using core::EParserException;

constexpr const char* kUnequalBrackets = "Unequal brackets";
constexpr const char* kMissingClosingBracket = "Missing closing bracket";
constexpr const char* kMissingBetweenBrackets = "Missing operator between )(";
constexpr const char* kMissingAfterBracket = "Missing operator between ) and constant/variable";
constexpr const char* kMissingBeforeBracket = "Missing operator between constant/variable and (";
constexpr const char* kOperatorMissing = "Operator/function missing";
constexpr const char* kTooFew = "Function or operand has too few arguments";
constexpr const char* kTooMany = "Function or operand has too many arguments";
constexpr const char* kTypeMismatch = "Argument type mismatch";
constexpr const char* kNotAFunction = "No function with this name, remove brackets for variable";

// The part a token plays in the grammar. Syntax checks and tree building go by this, while the
// choice among overloads waits until the argument types are known.
enum TRole { roOperand, roOperator, roFunction, roLeftBracket, roRightBracket, roComma };

// A token with the words it may stand for.
struct TResolved {
    TExprToken Token;
    TRole Role;
    std::vector<const TExprWord*> Words;  // overloads; one word for an operand
    bool Prefix = false;                  // an operator with no left operand
};

// Token is an index into the compiler's token list. Word stays null until Check has chosen an
// overload, so nothing may ask for the node's type before that.
struct TNode {
    std::size_t Token;
    std::vector<std::unique_ptr<TNode>> Args;
    bool Call = false;  // a function written with its brackets
    const TExprWord* Word = nullptr;
};

}  // namespace

// Good for one run: Run moves the finished expression out and leaves the tokens behind. The text
// and the word source are referred to, not copied, and must last until Run returns.
class TExpressionCompiler {
public:
    TExpressionCompiler(std::string_view text, const TWordSource& words,
                        const TEvalContext* context, bool optimize)
        : text_(text), words_(words), context_(context), optimize_(optimize)
    {
    }

    // The order of the passes matters: Build relies on the brackets CheckSyntax has matched and on
    // the prefix marks, and Flatten on the words Check has chosen. Text without tokens gives null,
    // not an error.
    std::unique_ptr<TCompiledExpression> Run()
    {
        expression_ = std::make_unique<TCompiledExpression>();
        for (TExprToken& token : TokenizeExpression(text_)) Resolve(std::move(token));
        if (tokens_.empty()) return nullptr;
        CheckSyntax();
        MarkPrefixOperators();
        std::unique_ptr<TNode> root = Build(0, tokens_.size());
        // Brackets around nothing, such as "()", pass the syntax check but leave no node.
        if (!root) throw EParserException(kOperatorMissing, tokens_.front().Token.Position);
        Check(*root);
        // The result is a pointer into a step or a word. Steps and constants are allocated one by
        // one, so it stays valid while the lists grow and when the expression is moved out.
        expression_->result_ = Flatten(*root, expression_->steps_);
        ThreadSkips(expression_->steps_);
        expression_->resultType_ = root->Word->ResultType();
        return std::move(expression_);
    }

private:
    // -------------------------------------------------------------- tokens to words

    [[noreturn]] void Fail(const char* message, std::size_t token) const
    {
        throw EParserException(message, tokens_[token].Token.Position);
    }

    std::string Written(const TExprToken& token) const
    {
        // Position counts from 1, the view from 0.
        return std::string(text_.substr(static_cast<std::size_t>(token.Position - 1),
                                        static_cast<std::size_t>(token.Length)));
    }

    // The compiled expression owns the constant, since its steps go on pointing to the value after
    // the compiler is gone. The reference survives later additions because the list holds
    // pointers.
    TExprWord& NewConstant(TExpressionType type, const std::string& name)
    {
        expression_->constants_.push_back(
            std::make_unique<TExprWord>(wkConstant, name, type, nullptr));
        return *expression_->constants_.back();
    }

    void AddOperand(TExprToken token, const TExprWord* word)
    {
        tokens_.push_back({std::move(token), roOperand, {word}});
    }

    // Literals get a constant of their own at each occurrence; other names are looked up. The
    // token is moved into the list last, after its text and value have been read.
    void Resolve(TExprToken token)
    {
        switch (token.Kind) {
            case tkInteger: {
                TExprWord& word = NewConstant(etInteger, token.Text);
                word.OwnValue().Integer = IntegerValue(token);
                AddOperand(std::move(token), &word);
                return;
            }
            case tkFloat: {
                TExprWord& word = NewConstant(etFloat, token.Text);
                word.OwnValue().Number = FloatValue(token);
                AddOperand(std::move(token), &word);
                return;
            }
            case tkString: {
                TExprWord& word = NewConstant(etString, token.Text);
                word.OwnValue().SetText(token.Text);
                AddOperand(std::move(token), &word);
                return;
            }
            case tkLogical: {
                TExprWord& word = NewConstant(etBoolean, token.Text);
                word.OwnValue().Integer = token.Text == "T" ? 1 : 0;
                AddOperand(std::move(token), &word);
                return;
            }
            case tkLeftBracket:
                tokens_.push_back({std::move(token), roLeftBracket, {}});
                return;
            case tkRightBracket:
                tokens_.push_back({std::move(token), roRightBracket, {}});
                return;
            case tkComma:
                tokens_.push_back({std::move(token), roComma, {}});
                return;
            case tkWord:
                break;
        }
        // Known words come before fields: a field is asked for when the name is found nowhere
        // else. A function name used without brackets gets its chance at being a field later, in
        // Check.
        std::vector<const TExprWord*> found = words_.Find(token.Text);
        if (found.empty()) {
            const TExprWord* field = words_.DefineField ? words_.DefineField(token.Text) : nullptr;
            if (field == nullptr) {
                throw EParserException("Unknown variable '" + token.Text + "' found.",
                                       token.Position);
            }
            found.push_back(field);
        }
        // The first overload decides the role for all of them, so words filed under one name have
        // to be of the same sort.
        const TExprWord* first = found.front();
        const TRole role = first->IsOperator()   ? roOperator
                           : first->IsFunction() ? roFunction
                                                 : roOperand;
        tokens_.push_back({std::move(token), role, std::move(found)});
    }

    // Decimal digits, or '$' and hexadecimal digits, within 32 bits.
    std::int64_t IntegerValue(const TExprToken& token) const
    {
        const bool hex = token.Text.front() == expression_format::kHexPrefix;
        const char* begin = token.Text.data() + (hex ? 1 : 0);
        const char* end = token.Text.data() + token.Text.size();
        std::uint64_t value = 0;
        const auto result = std::from_chars(begin, end, value, hex ? 16 : 10);
        // Hexadecimal may use all 32 bits and wraps into the signed range: $FFFFFFFF becomes -1.
        // Decimal stops at 2147483647, so 2147483648 is refused.
        const std::uint64_t limit = hex ? std::numeric_limits<std::uint32_t>::max()
                                        : std::numeric_limits<std::int32_t>::max();
        // from_chars stops at the first character that does not fit, so the end is compared too; a
        // lone '$' fails for want of digits.
        if (result.ec != std::errc() || result.ptr != end || value > limit) {
            throw EParserException("'" + token.Text + "' is not a valid integer value",
                                   token.Position);
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    // from_chars takes a point as the decimal separator whatever the locale, and a number out of
    // range is refused as well.
    double FloatValue(const TExprToken& token) const
    {
        double value = 0;
        const char* end = token.Text.data() + token.Text.size();
        const auto result = std::from_chars(token.Text.data(), end, value);
        if (result.ec != std::errc() || result.ptr != end) {
            throw EParserException("'" + token.Text + "' is not a valid floating point value",
                                   token.Position);
        }
        return value;
    }

    // -------------------------------------------------------------- syntax

    void CheckSyntax() const
    {
        // Looks at neighbouring pairs and reports the second token of a bad one. A function name
        // followed by an operand is not caught here but in Build, which finds no operator between
        // them.
        for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) {
            const TRole role = tokens_[i].Role;
            const TRole next = tokens_[i + 1].Role;
            if (role == roOperand && next == roOperand) {
                throw EParserException("Missing operator between '" + Written(tokens_[i].Token) +
                                           "' and '" + Written(tokens_[i + 1].Token) + "'",
                                       tokens_[i + 1].Token.Position);
            }
            if (role == roRightBracket && next == roLeftBracket)
                Fail(kMissingBetweenBrackets, i + 1);
            if (role == roRightBracket && next == roOperand) Fail(kMissingAfterBracket, i + 1);
            if (role == roOperand && next == roLeftBracket) Fail(kMissingBeforeBracket, i + 1);
        }
        if (tokens_.back().Role == roLeftBracket) Fail(kMissingClosingBracket, tokens_.size() - 1);
        // Holds the brackets still open, innermost last. In "(a + (b" both are left over and the
        // message points to the second, at position 6.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (tokens_[i].Role == roLeftBracket) open.push_back(i);
            if (tokens_[i].Role != roRightBracket) continue;
            if (open.empty()) Fail(kUnequalBrackets, i);
            open.pop_back();
        }
        if (!open.empty()) Fail(kUnequalBrackets, open.back());
    }

    // An operator that may stand before its operand alone (NOT, unary minus) does so when
    // nothing that ends an operand precedes it. A function name right before an operator
    // is no call but a field of that name (YEAR - 1).
    void MarkPrefixOperators()
    {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            TResolved& token = tokens_[i];
            if (token.Role != roOperator) continue;
            bool hasPrefixForm = false;
            for (const TExprWord* word : token.Words) hasPrefixForm |= word->IsPrefix();
            // The start of the text counts as following an operator, so a leading minus is a
            // prefix. In "5 - -3" the first minus follows an operand and is binary, the second
            // follows an operator and is a prefix.
            const TRole before = i > 0 ? tokens_[i - 1].Role : roOperator;
            const bool afterOperand =
                before == roOperand || before == roRightBracket || before == roFunction;
            token.Prefix = hasPrefixForm && !afterOperand;
        }
    }

    // One name may cover a prefix and a binary word with different levels, so only overloads of
    // the form in use are considered. If none has that form, the first word's level serves, and
    // Refusal judges the arguments later.
    TOperatorLevel Level(const TResolved& token) const
    {
        TOperatorLevel level = olNone;
        for (const TExprWord* word : token.Words) {
            if (word->IsPrefix() == token.Prefix) level = std::max(level, word->Level());
        }
        return level == olNone ? token.Words.front()->Level() : level;
    }

    // -------------------------------------------------------------- tree

    std::size_t MatchingBracket(std::size_t open) const
    {
        // Expects the index of a left bracket. The size of the token list, which is no valid
        // index, means that it is never closed.
        int depth = 0;
        for (std::size_t i = open; i < tokens_.size(); ++i) {
            if (tokens_[i].Role == roLeftBracket) ++depth;
            if (tokens_[i].Role == roRightBracket && --depth == 0) return i;
        }
        return tokens_.size();
    }

    // The root operator of a range: the most loosely binding one outside brackets; of
    // binary operators of one level the rightmost (so chains group from the left); a
    // prefix operator only at the start of the range.
    std::size_t RootOperator(std::size_t lo, std::size_t hi) const
    {
        std::size_t root = hi;
        TOperatorLevel rootLevel = olNone;
        int depth = 0;
        for (std::size_t i = lo; i < hi; ++i) {
            const TRole role = tokens_[i].Role;
            if (role == roLeftBracket) ++depth;
            if (role == roRightBracket) --depth;
            if (depth != 0 || role != roOperator) continue;
            // In "A * -B" the minus is passed over here, which makes '*' the root; the minus then
            // stands at the start of the right operand's range and is found there.
            if (tokens_[i].Prefix && i != lo) continue;
            const TOperatorLevel level = Level(tokens_[i]);
            const bool binary = !tokens_[i].Prefix;
            // A higher level binds more loosely. In "A - B - C" the second minus replaces the
            // first, giving (A - B) - C. If no operator is found, hi is returned.
            if (root == hi || level > rootLevel || (level == rootLevel && binary)) {
                root = i;
                rootLevel = level;
            }
        }
        return root;
    }

    // Builds the tree for the tokens from lo up to but not including hi. An empty range gives
    // null, and the caller chooses the message.
    std::unique_ptr<TNode> Build(std::size_t lo, std::size_t hi)
    {
        // The first bracket must be closed by the last one: "(A) + (B)" begins and ends with
        // brackets, but the first closes after A, so nothing is stripped.
        while (hi - lo >= 2 && tokens_[lo].Role == roLeftBracket && MatchingBracket(lo) == hi - 1) {
            ++lo;
            --hi;
        }
        if (lo >= hi) return nullptr;
        auto node = std::make_unique<TNode>();
        // A single token becomes a leaf whatever its role; a lone comma, having no words, is
        // refused in Check.
        if (hi - lo == 1) {
            node->Token = lo;
            return node;
        }
        const std::size_t op = RootOperator(lo, hi);
        if (op != hi) {
            node->Token = op;
            if (tokens_[op].Prefix) {
                if (auto operand = Build(op + 1, hi)) node->Args.push_back(std::move(operand));
                return node;
            }
            auto left = Build(lo, op);
            auto right = Build(op + 1, hi);
            if (!left || !right) Fail(kTooFew, op);
            node->Args.push_back(std::move(left));
            node->Args.push_back(std::move(right));
            return node;
        }
        // With no operator left, the range must be one call: a function name and a bracket that
        // closes at the very end.
        if (tokens_[lo].Role != roFunction || tokens_[lo + 1].Role != roLeftBracket ||
            MatchingBracket(lo + 1) != hi - 1) {
            Fail(kOperatorMissing, lo);
        }
        node->Token = lo;
        node->Call = true;
        BuildArguments(*node, lo + 2, hi - 1);
        return node;
    }

    void BuildArguments(TNode& node, std::size_t lo, std::size_t hi)
    {
        if (lo == hi) return;
        std::size_t start = lo;
        int depth = 0;
        // Runs to hi itself so that the last argument, which no comma follows, is closed too.
        // Commas inside inner brackets are skipped: F(A, G(B, C)) has two arguments. An empty one,
        // as in F(A,,B), fails.
        for (std::size_t i = lo; i <= hi; ++i) {
            const bool end = i == hi;
            if (!end && tokens_[i].Role == roLeftBracket) ++depth;
            if (!end && tokens_[i].Role == roRightBracket) --depth;
            if (!end && (depth != 0 || tokens_[i].Role != roComma)) continue;
            auto arg = Build(start, i);
            if (!arg) Fail(kOperatorMissing, std::min(i, tokens_.size() - 1));
            node.Args.push_back(std::move(arg));
            start = i + 1;
        }
    }

    // -------------------------------------------------------------- types

    // Null when the word accepts the node as it stands, else the message why not.
    const char* Refusal(const TExprWord& word, const TNode& node) const
    {
        // Needs the arguments' words to be chosen already, as their result types are compared
        // below. The count is checked before the type letters are indexed by position.
        if (word.IsFunction() && !node.Call) return kNotAFunction;
        if (word.Kind() == wkConstant || word.Kind() == wkVariable) {
            return node.Call ? kNotAFunction : nullptr;
        }
        const int count = static_cast<int>(node.Args.size());
        if (count < word.MinFunctionArg()) return kTooFew;
        if (count > word.MaxFunctionArg()) return kTooMany;
        for (int i = 0; i < count; ++i) {
            // Types must be equal, with no conversion; a word meant for several types needs an
            // overload for each.
            if (node.Args[static_cast<std::size_t>(i)]->Word->ResultType() !=
                TypeOfLetter(word.TypeSpec()[static_cast<std::size_t>(i)])) {
                return kTypeMismatch;
            }
        }
        return nullptr;
    }

    // Picks the first word of the node's name that accepts its arguments; a function name
    // standing as an operand may be a field of that name.
    void Check(TNode& node)
    {
        // Arguments come first, since the overload depends on their result types.
        for (auto& arg : node.Args) Check(*arg);
        const TResolved& token = tokens_[node.Token];
        // Stays as the message when the token has no words at all; otherwise the refusal of the
        // last overload tried is reported.
        const char* refusal = kOperatorMissing;
        for (const TExprWord* word : token.Words) {
            refusal = Refusal(*word, node);
            if (refusal == nullptr) {
                node.Word = word;
                break;
            }
        }
        if (node.Word == nullptr && token.Role == roFunction && !node.Call && words_.DefineField) {
            node.Word = words_.DefineField(token.Token.Text);
        }
        if (node.Word == nullptr) Fail(refusal, node.Token);
        // Noted before folding, which puts a constant in place of the word and would lose the
        // mark.
        expression_->usesTextOrder_ |= node.Word->UsesTextOrder();
        if (optimize_) Fold(node);
    }

    // Looks through the whole subtree: a function that is constant in itself still varies when a
    // field stands somewhere below it.
    static bool CanVary(const TNode& node)
    {
        if (node.Word->CanVary()) return true;
        for (const auto& arg : node.Args) {
            if (CanVary(*arg)) return true;
        }
        return false;
    }

    // A part that nothing can change is computed once; its text, logical or float result
    // replaces it.
    void Fold(TNode& node)
    {
        // Integer results are left to be computed by their steps. As Check works from the leaves
        // up, inner parts are already folded here, and a chain of constant texts shrinks one
        // operator at a time.
        const TExpressionType type = node.Word->ResultType();
        if (node.Args.empty() || CanVary(node) ||
            (type != etString && type != etBoolean && type != etFloat)) {
            return;
        }
        // A list for this one computation. The value points into its last step, so the result is
        // copied to a constant before the list goes out of scope.
        TExprSteps steps;
        const TExprValue* value = Flatten(node, steps);
        try {
            RunSteps(steps);
        } catch (const EParserException& error) {
            // A failure while computing a constant part is reported at compile time, at the node's
            // place in the text.
            Fail(error.Message().c_str(), node.Token);
        }
        TExprWord& constant = NewConstant(type, node.Word->Name());
        constant.OwnValue().Integer = value->Integer;
        constant.OwnValue().Number = value->Number;
        if (type == etString) constant.OwnValue().SetText(value->Text());
        node.Word = &constant;
        node.Args.clear();
    }

    // -------------------------------------------------------------- steps

    TExprStep& AddStep(TExprFunc function, TExprSteps& steps) const
    {
        // Steps are allocated singly because others hold pointers to their results while the list
        // grows.
        steps.push_back(std::make_unique<TExprStep>());
        steps.back()->Function = function;
        steps.back()->Context = context_;
        return *steps.back();
    }

    // Adds the steps that compute the node and returns the place where its value will be, not the
    // value itself. Operand steps come first, so running the list in order finds the arguments
    // ready.
    const TExprValue* Flatten(const TNode& node, TExprSteps& steps)
    {
        const TExprWord& word = *node.Word;
        if (word.Kind() == wkConstant || word.Kind() == wkVariable) {
            // A word with a loader needs a step that fetches its value before it is used; the
            // value is then read from the word, not from the step's result.
            if (word.Loader() != nullptr) AddStep(word.Loader(), steps).Owner = word.LoaderOwner();
            return word.Value();
        }
        // DecidingValue is negative for words whose right operand always has to be evaluated.
        if (word.DecidingValue() >= 0 && node.Args.size() == 2)
            return FlattenShortCircuit(node, steps);
        std::vector<const TExprValue*> args;
        for (const auto& arg : node.Args) args.push_back(Flatten(*arg, steps));
        return &LinkStep(node, args, steps).Result;
    }

    // The arguments are linked by address and read when the step runs. Their number must match the
    // node's arguments, whose words supply the types.
    TExprStep& LinkStep(const TNode& node, const std::vector<const TExprValue*>& args,
                        TExprSteps& steps) const
    {
        TExprStep& step = AddStep(node.Word->Function(), steps);
        step.ArgCount = static_cast<int>(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            step.Args[i] = args[i];
            step.ArgTypes[i] = node.Args[i]->Word->ResultType();
        }
        return step;
    }

    static void LogicalValue(TExprStep& step) { step.Result.Integer = step.Integer(0) != 0; }

    // The left operand, whose step ends the evaluation of the node when it decides it (a
    // step of its own reads a left operand that is no step's result), the right operand,
    // and the node's own step.
    const TExprValue* FlattenShortCircuit(const TNode& node, TExprSteps& steps)
    {
        const TExprValue* left = Flatten(*node.Args[0], steps);
        TExprStep* deciding = steps.empty() ? nullptr : steps.back().get();
        // The last step can decide when its result is the left operand and it carries no skip yet.
        // A logical variable is read from its word, so it gets a LogicalValue step that can hold
        // the skip.
        if (deciding == nullptr || &deciding->Result != left || deciding->SkipTo != 0) {
            deciding = &AddStep(LogicalValue, steps);
            deciding->ArgCount = 1;
            deciding->Args[0] = left;
            deciding->ArgTypes[0] = etBoolean;
        }
        const TExprValue* right = Flatten(*node.Args[1], steps);
        TExprStep& step = LinkStep(node, {left, right}, steps);
        // The skip goes past the node's own step, so Decided names where the result must be put
        // instead. For X .AND. Y with loaders the steps are load X, LogicalValue, load Y, .AND.;
        // the second gets SkipTo 4. Zero can therefore mean no skip.
        deciding->SkipTo = steps.size();
        deciding->SkipWhen = node.Word->DecidingValue();
        deciding->Decided = &step.Result;
        return &step.Result;
    }

    // A left operand that decides its .AND. (.OR.) also decides the operator whose left
    // operand that one is, when it is of the same kind: it skips as far as that one does.
    static void ThreadSkips(TExprSteps& steps)
    {
        // Goes backwards so that a later step's skip is final before an earlier one copies it, and
        // one pass is enough for long chains. For A .AND. B .AND. C without loaders, step 0 skips
        // to 2, past step 1; step 1 itself skips to 3, so step 0 takes 3 and the outer result. In
        // (A .AND. B) .OR. C the deciding values differ and the skip stays.
        for (std::size_t i = steps.size(); i-- > 0;) {
            TExprStep& step = *steps[i];
            if (step.SkipTo == 0) continue;
            const TExprStep& decided = *steps[step.SkipTo - 1];
            if (decided.SkipTo != 0 && decided.SkipWhen == step.SkipWhen) {
                step.SkipTo = decided.SkipTo;
                step.Decided = decided.Decided;
            }
        }
    }

    std::string_view text_;
    const TWordSource& words_;
    // Not owned. The steps keep this pointer, so the context has to outlive the compiled
    // expression.
    const TEvalContext* context_;
    bool optimize_;
    std::vector<TResolved> tokens_;
    std::unique_ptr<TCompiledExpression> expression_;
};

std::unique_ptr<TCompiledExpression> CompileExpressionText(std::string_view text,
                                                           const TWordSource& words,
                                                           const TEvalContext* context,
                                                           bool optimize)
{
    return TExpressionCompiler(text, words, context, optimize).Run();
}

}  // namespace tessomar::dbf
