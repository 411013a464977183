/*
 * Cuts expression text into tokens in one pass from left to right, without looking any word up.
 * Run skips blanks and calls Next, which picks a branch from the first character; that branch
 * moves pos_ past the token and then calls Add. The order of the branches matters, because a point
 * can open a dotted operator, a number or a plain symbol. No input is rejected here: a character
 * that fits nothing else becomes a word of its own.
 */
#include "dbf/expression_token.h"

#include <array>

#include "dbf/expression_types.h"

namespace tessomar::dbf {

namespace {

using namespace expression_format;

// Tried before single characters, so "a<=b" gives the three words a, <= and b, not a separate <
// and =.
constexpr std::array<std::string_view, 13> kTwoCharSymbols = {
    "<>", "<=", ">=", "<<", ">>", "><", "=<", "==", "=>", "!=", ":=", "&&", "||"};

constexpr std::array<std::string_view, 3> kDottedOperators = {"AND", "OR", "NOT"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only and independent of the locale: a byte above 127 is no letter and ends an identifier.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The upper-case letters of a dotted word (".and." gives "AND") starting at `pos`, or
// nothing when the text there is no dotted word.
std::string DottedWord(std::string_view text, std::size_t pos)
{
    std::size_t end = pos + 1;
    while (end < text.size() && IsLetter(text[end])) ++end;
    // No letters after the point, the end of the text, or a letter run not closed by a point: none
    // of these is a dotted word.
    if (end == pos + 1 || end >= text.size() || text[end] != '.') return {};
    std::string word;
    for (std::size_t i = pos + 1; i < end; ++i) word += AsciiUpper(text[i]);
    return word;
}

bool IsDottedKeyword(const std::string& word)
{
    if (word == "T" || word == "F") return true;
    for (std::string_view op : kDottedOperators) {
        if (word == op) return true;
    }
    return false;
}

class TTokenizer {
public:
    explicit TTokenizer(std::string_view text) : text_(text) {}

    std::vector<TExprToken> Run()
    {
        while (true) {
            while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
            if (pos_ >= text_.size()) break;
            Next();
        }
        // Moves the tokens out, so a tokenizer is good for one Run.
        return std::move(tokens_);
    }

private:
    // A token from `start` to the current position.
    void Add(TTokenKind kind, std::size_t start, std::string text)
    {
        // The length comes from pos_, so callers advance it before calling. In "A .OR. B" the
        // operator starts at offset 2 and pos_ is then 6, giving position 3, length 4 and the text
        // OR.
        tokens_.push_back(
            {kind, std::move(text), static_cast<int>(start) + 1, static_cast<int>(pos_ - start)});
    }

    // Expects pos_ on a character that is not blank. Each branch consumes at least one character,
    // which is what ends the loop in Run.
    void Next()
    {
        const std::size_t start = pos_;
        const char c = text_[pos_];
        if (IsLetter(c)) {
            while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
            Add(tkWord, start, std::string(text_.substr(start, pos_ - start)));
        } else if (c == '.' && IsDottedKeyword(DottedWord(text_, pos_))) {
            std::string word = DottedWord(text_, pos_);
            // The two extra characters are the points around the word.
            pos_ += word.size() + 2;
            const bool logical = word == "T" || word == "F";
            Add(logical ? tkLogical : tkWord, start, std::move(word));
        } else if (IsDigit(c) ||
                   (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
            Number();
        } else if (c == kHexPrefix && pos_ + 1 < text_.size() && IsHexDigit(text_[pos_ + 1])) {
            // The prefix stays in the token text, so "$1F" is passed on as written and can be told
            // from decimal digits.
            ++pos_;
            while (pos_ < text_.size() && IsHexDigit(text_[pos_])) ++pos_;
            Add(tkInteger, start, std::string(text_.substr(start, pos_ - start)));
        } else if (c == kHexPrefix) {
            // Anything else after '$' makes a word of its own that no list holds.
            ++pos_;
            while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
            Add(tkWord, start, std::string(text_.substr(start, pos_ - start)));
        } else if (c == '\'' || c == '"') {
            Quoted(c);
        } else if (c == '(' || c == ')' || c == kArgumentSeparator) {
            ++pos_;
            Add(c == '(' ? tkLeftBracket : (c == ')' ? tkRightBracket : tkComma), start,
                std::string(1, c));
        } else {
            Symbol();
        }
    }

    // Digits, optionally a point and digits, optionally 'e', a sign and digits. A point that
    // starts a dotted operator ("5.AND.") ends the number instead.
    void Number()
    {
        const std::size_t start = pos_;
        bool isFloat = false;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        // In "5.AND." the point opens a keyword and the number is 5. In "1.5" no letter follows
        // the point, so the number takes it; "5." at the end of the text is a float too.
        if (pos_ < text_.size() && text_[pos_] == kDecimalSeparator &&
            !IsDottedKeyword(DottedWord(text_, pos_))) {
            isFloat = true;
            ++pos_;
            while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        }
        if (pos_ < text_.size() && text_[pos_] == 'e') {
            // Looks ahead with a separate index, so pos_ moves only once a digit is found. In
            // "2e+x" the number is 2, and e, + and x become words.
            std::size_t end = pos_ + 1;
            if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
            if (end < text_.size() && IsDigit(text_[end])) {
                while (end < text_.size() && IsDigit(text_[end])) ++end;
                pos_ = end;
            }
        }
        Add(isFloat ? tkFloat : tkInteger, start, std::string(text_.substr(start, pos_ - start)));
    }

    // Up to the next quote of the same kind; without one, the rest of the text with its
    // opening quote.
    void Quoted(char quote)
    {
        const std::size_t start = pos_;
        // There is no escape: a quote of the other kind is ordinary text, while the same kind
        // closes the constant. For 'AB' the token text is AB, but its length is 4.
        const std::size_t close = text_.find(quote, pos_ + 1);
        if (close == std::string_view::npos) {
            pos_ = text_.size();
            Add(tkString, start, std::string(text_.substr(start)));
        } else {
            pos_ = close + 1;
            Add(tkString, start, std::string(text_.substr(start + 1, close - start - 1)));
        }
    }

    void Symbol()
    {
        const std::size_t start = pos_;
        for (std::string_view symbol : kTwoCharSymbols) {
            // On the last character substr returns just that one, which matches no pair, so no
            // bounds check is needed.
            if (text_.substr(pos_, 2) == symbol) {
                pos_ += 2;
                Add(tkWord, start, std::string(symbol));
                return;
            }
        }
        ++pos_;
        Add(tkWord, start, std::string(1, text_[start]));
    }

    // A view of the caller's text, which must outlive the tokenizer; the tokens hold their own
    // copies.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<TExprToken> tokens_;
};

}  // namespace

std::vector<TExprToken> TokenizeExpression(std::string_view expression)
{
    return TTokenizer(expression).Run();
}

}  // namespace tessomar::dbf
