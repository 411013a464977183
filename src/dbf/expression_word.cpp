/*
 * Builds the vocabulary that expressions are compiled against and finds words in it by name. The
 * built-in words are created once, on the first call of GlobalWordLists, and shared by every
 * parser after that. TBuiltinWords owns them, while the lists hold plain pointers, so one name can
 * lead to several overloads. GlobalWordLists then picks the lists that fit a parser's case and
 * matching switches.
 */
#include "dbf/expression_word.h"

#include "core/errors.h"
#include "core/text.h"
#include "dbf/expression_builtins.h"

namespace tessomar::dbf {

TExpressionType TypeOfLetter(char letter)
{
    switch (letter) {
        case 'I':
            return etInteger;
        case 'S':
            return etString;
        case 'B':
            return etBoolean;
        case 'L':
            return etLargeInt;
        case 'F':
            return etFloat;
        case 'D':
            return etDateTime;
        default:
            return etUnknown;
    }
}

// A negative minArgs makes every argument required: "SFF" with -1 needs three, with 1 only the
// first. The count is taken from the member typeSpec_, which is initialized before minArgs_,
// because the parameter has been moved from by then.
TExprWord::TExprWord(TWordKind kind, std::string name, std::string shortName, std::string typeSpec,
                     int minArgs, TExpressionType resultType, TExprFunc function,
                     std::string description)
    : kind_(kind),
      name_(std::move(name)),
      shortName_(std::move(shortName)),
      typeSpec_(std::move(typeSpec)),
      description_(std::move(description)),
      minArgs_(minArgs < 0 ? static_cast<int>(typeSpec_.size()) : minArgs),
      resultType_(resultType),
      function_(function)
{
    // TExprStep has argument arrays of this fixed size, so a longer specification must not become
    // a word.
    if (typeSpec_.size() > static_cast<std::size_t>(expression_format::kMaxFunctionArgs)) {
        throw core::EParserException("Too many arguments");
    }
}

TExprWord::TExprWord(TWordKind kind, std::string name, TExpressionType resultType,
                     TExprValue* value)
    : kind_(kind), name_(std::move(name)), resultType_(resultType), value_(value)
{
    // Without an outside value the word points into itself, so it has to stay at one address.
    if (value_ == nullptr) value_ = &ownValue_;
    canVary_ = kind == wkVariable;
}

TExprWord& TExprWord::SetOperator(TOperatorLevel level, bool prefix)
{
    level_ = level;
    prefix_ = prefix;
    return *this;
}

void TExpressList::Add(const TExprWord* word) { words_.push_back(word); }

void TExpressList::AddAll(const TExpressList& other)
{
    words_.insert(words_.end(), other.words_.begin(), other.words_.end());
}

// Short names are tried only when no full name matches, so a word's full name hides the same short
// name of another word in this list.
std::vector<const TExprWord*> TExpressList::Find(std::string_view name) const
{
    std::vector<const TExprWord*> found;
    for (const TExprWord* word : words_) {
        if (core::AsciiEqualIgnoringCase(word->Name(), name)) found.push_back(word);
    }
    if (found.empty()) {
        for (const TExprWord* word : words_) {
            if (!word->ShortName().empty() &&
                core::AsciiEqualIgnoringCase(word->ShortName(), name)) {
                found.push_back(word);
            }
        }
    }
    return found;
}

TExprWord& TBuiltinWords::Add(TExpressList& list, TWordKind kind, std::string name,
                              std::string shortName, std::string typeSpec, int minArgs,
                              TExpressionType resultType, TExprFunc function,
                              std::string description)
{
    Words.push_back(std::make_unique<TExprWord>(kind, std::move(name), std::move(shortName),
                                                std::move(typeSpec), minArgs, resultType, function,
                                                std::move(description)));
    // The list borrows the pointer. It stays valid when Words grows or is moved, since the word
    // itself is on the heap.
    list.Add(Words.back().get());
    return *Words.back();
}

namespace {

const TBuiltinWords& Builtins()
{
    // A local static is initialized once, even when several threads make the first call.
    static const TBuiltinWords words = [] {
        TBuiltinWords built;
        AddOperatorWords(built);
        AddFunctionWords(built);
        return built;
    }();
    return words;
}

}  // namespace

TWordLists GlobalWordLists(bool caseInsensitive, bool partialMatch)
{
    const TBuiltinWords& words = Builtins();
    // Binds to a list inside the static object without copying it, so the returned references
    // remain usable after the call. With case ignored and partial matching off, this is
    // ExactInsensitive.
    const TExpressList& equality =
        partialMatch ? (caseInsensitive ? words.PartialInsensitive : words.PartialSensitive)
                     : (caseInsensitive ? words.ExactInsensitive : words.ExactSensitive);
    return {words.General, caseInsensitive ? words.CaseInsensitive : words.CaseSensitive, equality};
}

}  // namespace tessomar::dbf
