#pragma once

// The built-in words: operators and functions, added once to the lists every parser reads.

#include <memory>
#include <string>
#include <vector>

#include "dbf/expression_word.h"

namespace tessomar::dbf {

// Owns the built-in words and the lists they are filed in.
struct TBuiltinWords {
    std::vector<std::unique_ptr<TExprWord>> Words;
    TExpressList General;
    TExpressList CaseInsensitive;  // text order comparisons ignoring case
    TExpressList CaseSensitive;
    TExpressList PartialInsensitive;  // '=' with patterns, ignoring case
    TExpressList PartialSensitive;
    TExpressList ExactInsensitive;  // '=' without patterns
    TExpressList ExactSensitive;

    // A function word (or operator, when `level` is given) filed in `list`.
    TExprWord& Add(TExpressList& list, TWordKind kind, std::string name, std::string shortName,
                   std::string typeSpec, int minArgs, TExpressionType resultType,
                   TExprFunc function, std::string description = {});
};

void AddOperatorWords(TBuiltinWords& words);
void AddFunctionWords(TBuiltinWords& words);

}  // namespace tessomar::dbf
