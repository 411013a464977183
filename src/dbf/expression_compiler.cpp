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

enum TRole { roOperand, roOperator, roFunction, roLeftBracket, roRightBracket, roComma };

// A token with the words it may stand for.
struct TResolved {
    TExprToken token;
    TRole role;
    std::vector<const TExprWord*> words;  // overloads; one word for an operand
    bool prefix = false;                  // an operator with no left operand
};

struct TNode {
    std::size_t token;
    std::vector<std::unique_ptr<TNode>> args;
    bool call = false;  // a function written with its brackets
    const TExprWord* word = nullptr;
};

}  // namespace

class TExpressionCompiler {
public:
    TExpressionCompiler(std::string_view text, const TWordSource& words,
                        const TEvalContext* context, bool optimize)
        : text_(text), words_(words), context_(context), optimize_(optimize)
    {
    }

    std::unique_ptr<TCompiledExpression> Run()
    {
        expression_ = std::make_unique<TCompiledExpression>();
        for (TExprToken& token : TokenizeExpression(text_)) Resolve(std::move(token));
        if (tokens_.empty()) return nullptr;
        CheckSyntax();
        MarkPrefixOperators();
        std::unique_ptr<TNode> root = Build(0, tokens_.size());
        if (!root) throw EParserException(kOperatorMissing, tokens_.front().token.position);
        Check(*root);
        expression_->result_ = Flatten(*root, expression_->steps_);
        expression_->resultType_ = root->word->ResultType();
        return std::move(expression_);
    }

private:
    // -------------------------------------------------------------- tokens to words

    [[noreturn]] void Fail(const char* message, std::size_t token) const
    {
        throw EParserException(message, tokens_[token].token.position);
    }

    std::string Written(const TExprToken& token) const
    {
        return std::string(text_.substr(static_cast<std::size_t>(token.position - 1),
                                        static_cast<std::size_t>(token.length)));
    }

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

    void Resolve(TExprToken token)
    {
        switch (token.kind) {
            case tkInteger: {
                TExprWord& word = NewConstant(etInteger, token.text);
                word.OwnValue().integer = IntegerValue(token);
                AddOperand(std::move(token), &word);
                return;
            }
            case tkFloat: {
                TExprWord& word = NewConstant(etFloat, token.text);
                word.OwnValue().number = FloatValue(token);
                AddOperand(std::move(token), &word);
                return;
            }
            case tkString: {
                TExprWord& word = NewConstant(etString, token.text);
                word.OwnValue().SetText(token.text);
                AddOperand(std::move(token), &word);
                return;
            }
            case tkLogical: {
                TExprWord& word = NewConstant(etBoolean, token.text);
                word.OwnValue().integer = token.text == "T" ? 1 : 0;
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
        std::vector<const TExprWord*> found = words_.find(token.text);
        if (found.empty()) {
            const TExprWord* field = words_.defineField ? words_.defineField(token.text) : nullptr;
            if (field == nullptr) {
                throw EParserException("Unknown variable '" + token.text + "' found.",
                                       token.position);
            }
            found.push_back(field);
        }
        const TExprWord* first = found.front();
        const TRole role = first->IsOperator()   ? roOperator
                           : first->IsFunction() ? roFunction
                                                 : roOperand;
        tokens_.push_back({std::move(token), role, std::move(found)});
    }

    // Decimal digits, or '$' and hexadecimal digits, within 32 bits.
    std::int64_t IntegerValue(const TExprToken& token) const
    {
        const bool hex = token.text.front() == expression_format::kHexPrefix;
        const char* begin = token.text.data() + (hex ? 1 : 0);
        const char* end = token.text.data() + token.text.size();
        std::uint64_t value = 0;
        const auto result = std::from_chars(begin, end, value, hex ? 16 : 10);
        const std::uint64_t limit = hex ? std::numeric_limits<std::uint32_t>::max()
                                        : std::numeric_limits<std::int32_t>::max();
        if (result.ec != std::errc() || result.ptr != end || value > limit) {
            throw EParserException("'" + token.text + "' is not a valid integer value",
                                   token.position);
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    double FloatValue(const TExprToken& token) const
    {
        double value = 0;
        const char* end = token.text.data() + token.text.size();
        const auto result = std::from_chars(token.text.data(), end, value);
        if (result.ec != std::errc() || result.ptr != end) {
            throw EParserException("'" + token.text + "' is not a valid floating point value",
                                   token.position);
        }
        return value;
    }

    // -------------------------------------------------------------- syntax

    void CheckSyntax() const
    {
        for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) {
            const TRole role = tokens_[i].role;
            const TRole next = tokens_[i + 1].role;
            if (role == roOperand && next == roOperand) {
                throw EParserException("Missing operator between '" + Written(tokens_[i].token) +
                                           "' and '" + Written(tokens_[i + 1].token) + "'",
                                       tokens_[i + 1].token.position);
            }
            if (role == roRightBracket && next == roLeftBracket)
                Fail(kMissingBetweenBrackets, i + 1);
            if (role == roRightBracket && next == roOperand) Fail(kMissingAfterBracket, i + 1);
            if (role == roOperand && next == roLeftBracket) Fail(kMissingBeforeBracket, i + 1);
        }
        if (tokens_.back().role == roLeftBracket) Fail(kMissingClosingBracket, tokens_.size() - 1);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (tokens_[i].role == roLeftBracket) open.push_back(i);
            if (tokens_[i].role != roRightBracket) continue;
            if (open.empty()) Fail(kUnequalBrackets, i);
            open.pop_back();
        }
        if (!open.empty()) Fail(kUnequalBrackets, open.back());
    }

    // An operator that may stand before its operand alone (NOT, unary minus) does so when
    // nothing that ends an operand precedes it.
    void MarkPrefixOperators()
    {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            TResolved& token = tokens_[i];
            if (token.role != roOperator) continue;
            bool hasPrefixForm = false;
            for (const TExprWord* word : token.words) hasPrefixForm |= word->IsPrefix();
            const bool afterOperand = i > 0 && (tokens_[i - 1].role == roOperand ||
                                                tokens_[i - 1].role == roRightBracket);
            token.prefix = hasPrefixForm && !afterOperand;
        }
    }

    TOperatorLevel Level(const TResolved& token) const
    {
        TOperatorLevel level = olNone;
        for (const TExprWord* word : token.words) {
            if (word->IsPrefix() == token.prefix) level = std::max(level, word->Level());
        }
        return level == olNone ? token.words.front()->Level() : level;
    }

    // -------------------------------------------------------------- tree

    std::size_t MatchingBracket(std::size_t open) const
    {
        int depth = 0;
        for (std::size_t i = open; i < tokens_.size(); ++i) {
            if (tokens_[i].role == roLeftBracket) ++depth;
            if (tokens_[i].role == roRightBracket && --depth == 0) return i;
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
            const TRole role = tokens_[i].role;
            if (role == roLeftBracket) ++depth;
            if (role == roRightBracket) --depth;
            if (depth != 0 || role != roOperator) continue;
            if (tokens_[i].prefix && i != lo) continue;
            const TOperatorLevel level = Level(tokens_[i]);
            const bool binary = !tokens_[i].prefix;
            if (root == hi || level > rootLevel || (level == rootLevel && binary)) {
                root = i;
                rootLevel = level;
            }
        }
        return root;
    }

    std::unique_ptr<TNode> Build(std::size_t lo, std::size_t hi)
    {
        while (hi - lo >= 2 && tokens_[lo].role == roLeftBracket && MatchingBracket(lo) == hi - 1) {
            ++lo;
            --hi;
        }
        if (lo >= hi) return nullptr;
        auto node = std::make_unique<TNode>();
        if (hi - lo == 1) {
            node->token = lo;
            return node;
        }
        const std::size_t op = RootOperator(lo, hi);
        if (op != hi) {
            node->token = op;
            if (tokens_[op].prefix) {
                if (auto operand = Build(op + 1, hi)) node->args.push_back(std::move(operand));
                return node;
            }
            auto left = Build(lo, op);
            auto right = Build(op + 1, hi);
            if (!left || !right) Fail(kTooFew, op);
            node->args.push_back(std::move(left));
            node->args.push_back(std::move(right));
            return node;
        }
        if (tokens_[lo].role != roFunction || tokens_[lo + 1].role != roLeftBracket ||
            MatchingBracket(lo + 1) != hi - 1) {
            Fail(kOperatorMissing, lo);
        }
        node->token = lo;
        node->call = true;
        BuildArguments(*node, lo + 2, hi - 1);
        return node;
    }

    void BuildArguments(TNode& node, std::size_t lo, std::size_t hi)
    {
        if (lo == hi) return;
        std::size_t start = lo;
        int depth = 0;
        for (std::size_t i = lo; i <= hi; ++i) {
            const bool end = i == hi;
            if (!end && tokens_[i].role == roLeftBracket) ++depth;
            if (!end && tokens_[i].role == roRightBracket) --depth;
            if (!end && (depth != 0 || tokens_[i].role != roComma)) continue;
            auto arg = Build(start, i);
            if (!arg) Fail(kOperatorMissing, std::min(i, tokens_.size() - 1));
            node.args.push_back(std::move(arg));
            start = i + 1;
        }
    }

    // -------------------------------------------------------------- types

    // Null when the word accepts the node as it stands, else the message why not.
    const char* Refusal(const TExprWord& word, const TNode& node) const
    {
        if (word.IsFunction() && !node.call) return kNotAFunction;
        if (word.Kind() == wkConstant || word.Kind() == wkVariable) {
            return node.call ? kNotAFunction : nullptr;
        }
        const int count = static_cast<int>(node.args.size());
        if (count < word.MinFunctionArg()) return kTooFew;
        if (count > word.MaxFunctionArg()) return kTooMany;
        for (int i = 0; i < count; ++i) {
            if (node.args[static_cast<std::size_t>(i)]->word->ResultType() !=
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
        for (auto& arg : node.args) Check(*arg);
        const TResolved& token = tokens_[node.token];
        const char* refusal = kOperatorMissing;
        for (const TExprWord* word : token.words) {
            refusal = Refusal(*word, node);
            if (refusal == nullptr) {
                node.word = word;
                break;
            }
        }
        if (node.word == nullptr && token.role == roFunction && !node.call && words_.defineField) {
            node.word = words_.defineField(token.token.text);
        }
        if (node.word == nullptr) Fail(refusal, node.token);
        expression_->usesTextOrder_ |= node.word->UsesTextOrder();
        if (optimize_) Fold(node);
    }

    static bool CanVary(const TNode& node)
    {
        if (node.word->CanVary()) return true;
        for (const auto& arg : node.args) {
            if (CanVary(*arg)) return true;
        }
        return false;
    }

    // A part that nothing can change is computed once; its text, logical or float result
    // replaces it.
    void Fold(TNode& node)
    {
        const TExpressionType type = node.word->ResultType();
        if (node.args.empty() || CanVary(node) ||
            (type != etString && type != etBoolean && type != etFloat)) {
            return;
        }
        std::vector<std::unique_ptr<TExprStep>> steps;
        const TExprValue* value = Flatten(node, steps);
        try {
            for (const auto& step : steps) step->function(*step);
        } catch (const EParserException& error) {
            Fail(error.Message().c_str(), node.token);
        }
        TExprWord& constant = NewConstant(type, node.word->Name());
        constant.OwnValue().integer = value->integer;
        constant.OwnValue().number = value->number;
        if (type == etString) constant.OwnValue().SetText(value->Text());
        node.word = &constant;
        node.args.clear();
    }

    // -------------------------------------------------------------- steps

    const TExprValue* Flatten(const TNode& node, std::vector<std::unique_ptr<TExprStep>>& steps)
    {
        if (node.word->Kind() == wkConstant || node.word->Kind() == wkVariable) {
            return node.word->Value();
        }
        auto step = std::make_unique<TExprStep>();
        step->function = node.word->Function();
        step->context = context_;
        step->argCount = static_cast<int>(node.args.size());
        for (std::size_t i = 0; i < node.args.size(); ++i) {
            step->args[i] = Flatten(*node.args[i], steps);
            step->argTypes[i] = node.args[i]->word->ResultType();
        }
        steps.push_back(std::move(step));
        return &steps.back()->result;
    }

    std::string_view text_;
    const TWordSource& words_;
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
