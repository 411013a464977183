#pragma once

// Upper and lower case of text in one code page, mapped through Unicode so that every
// letter of the code page keeps its identity (Cyrillic in 866, Greek in 737, box drawing
// untouched), not only those of the program's code page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/code_page.h"
#include "dbf/expression_value.h"

namespace tessomar::dbf {

class TTextCase {
public:
    // The case maps of a code page, built once; a code page the converters do not know
    // maps ASCII letters only.
    static const TTextCase& ForCodePage(core::TCodePage codePage);

    // Single bytes; in a multi-byte code page every byte maps to itself, since a byte of a
    // letter may be the second half of another character.
    std::uint8_t Upper(std::uint8_t byte) const { return upper_[byte]; }
    std::uint8_t Lower(std::uint8_t byte) const { return lower_[byte]; }

    void ToUpper(std::string_view text, TExprValue& out) const { Convert(text, out, true); }
    void ToLower(std::string_view text, TExprValue& out) const { Convert(text, out, false); }

    explicit TTextCase(core::TCodePage codePage);

private:
    void Convert(std::string_view text, TExprValue& out, bool upper) const;

    core::TCodePage codePage_;
    bool multiByte_ = false;
    std::array<std::uint8_t, 256> upper_{};
    std::array<std::uint8_t, 256> lower_{};
};

// Text without its leading and trailing blanks.
std::string_view TrimmedBlanks(std::string_view text);
// The program's code page's upper case of text without its leading and trailing blanks, as
// index names and key expressions are compared.
std::string AnsiUpperTrimmed(std::string_view text);
// A dBase expression in the program's upper case, trimmed, its text constants (between
// single or double quotes) kept as they are.
std::string UpperOutsideQuotes(std::string_view expression);

}  // namespace tessomar::dbf
