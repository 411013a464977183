#pragma once

// Splitting expression text into tokens.

#include <string>
#include <string_view>
#include <vector>

namespace tessomar::dbf {

enum TTokenKind {
    tkWord,     // identifier, operator symbol or any other character: looked up as a word
    tkInteger,  // digits, or '$' and hexadecimal digits
    tkFloat,    // digits with a decimal point
    tkString,   // quoted text; the text holds the value without its quotes
    tkLogical,  // .T. or .F.
    tkLeftBracket,
    tkRightBracket,
    tkComma,
};

struct TExprToken {
    TTokenKind Kind;
    std::string Text;  // as written, except: a text constant's value, a dotted operator's name
    int Position;      // 1-based offset of the token's first character in the expression
    int Length;        // characters the token takes in the expression
};

// Tokens of an expression; blanks separate tokens and are otherwise ignored. Dotted logical
// operators (.AND., .OR., .NOT.) become the words AND, OR, NOT.
std::vector<TExprToken> TokenizeExpression(std::string_view expression);

}  // namespace tessomar::dbf
