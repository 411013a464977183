/*
 * Parses one flat JSON object in a single forward pass over the text. Object drives the pass,
 * calling String for a name and Value for what follows the colon, and all of them move the same
 * cursor, pos_. Blanks are skipped by Peek just before a token is examined, so the methods may
 * leave the cursor in front of blanks. The first error throws from Fail, and no partial object is
 * returned.
 */
#include "cli/json_object.h"

#include <cstdint>

#include "core/code_page.h"

namespace tessomar::cli {

namespace {

class TJsonReader {
public:
    explicit TJsonReader(std::string_view text) : text_(text) {}

    TJsonObject Object()
    {
        Expect('{');
        TJsonObject members;
        // The empty object is handled apart, as the loop below demands at least one member.
        if (Peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                std::string name = String();
                for (const auto& member : members) {
                    if (member.first == name) Fail("\"" + name + "\" is given twice");
                }
                Expect(':');
                // std::move is only a cast here: name is emptied when the pair is built, after
                // Value has returned.
                members.emplace_back(std::move(name), Value());
                // After a comma the loop goes back to String, which wants a quote, so {"A": 1,} is
                // refused.
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                Expect('}');
                break;
            }
        }
        if (Peek() != '\0') Fail("text after the object");
        return members;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        // pos_ counts from 0 and the message from 1: an empty text fails at character 1.
        throw EJsonError("invalid JSON at character " + std::to_string(pos_ + 1) + ": " + what);
    }

    // The next character after blanks; '\0' at the end.
    char Peek()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    void Expect(char wanted)
    {
        if (Peek() != wanted) Fail(std::string("'") + wanted + "' expected");
        ++pos_;
    }

    TJsonValue Value()
    {
        const char first = Peek();
        // Peek leaves the opening quote in place for String to consume.
        if (first == '"') return {TJsonKind::jkString, String()};
        // Only the start of the text is matched, but trueX still fails: the X left over is neither
        // a comma nor the closing brace that Object expects.
        for (const std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(pos_, word.size()) == word) {
                pos_ += word.size();
                return word == "null" ? TJsonValue{}
                                      : TJsonValue{TJsonKind::jkBoolean, std::string(word)};
            }
        }
        // The number stays text, so 0.10 keeps its last zero and nothing is rounded. A nested
        // object or array stops here too, since its bracket is no number character and the run is
        // empty.
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               std::string_view("+-.0123456789eE").find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
        }
        if (pos_ == start) Fail("a value expected");
        return {TJsonKind::jkNumber, std::string(text_.substr(start, pos_ - start))};
    }

    std::string String()
    {
        Expect('"');
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) Fail("unterminated string");
            // Read directly rather than through Peek, because blanks inside a string belong to it.
            const char c = text_[pos_++];
            if (c == '"') return out;
            // Without the cast, bytes of UTF-8 letters, 0x80 and above, would be negative where
            // char is signed and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("unterminated string");
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out += escape;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    core::AppendCodePoint(CodePoint(), out);
                    break;
                default:
                    Fail(std::string("unknown escape \\") + escape);
            }
        }
    }

    // The code point of a \u escape, a surrogate pair joined.
    char32_t CodePoint()
    {
        char32_t unit = Hex4();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // pos_ is at most the text's size, so substr gives a shorter piece at the end instead
            // of throwing.
            if (text_.substr(pos_, 2) != "\\u") Fail("lone surrogate");
            pos_ += 2;
            const char32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("lone surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            Fail("lone surrogate");
        }
        return unit;
    }

    char32_t Hex4()
    {
        char32_t value = 0;
        // pos_ moves past accepted digits only, so a failure reports the offending character. 00E9
        // builds up 0, 0, 14, 233; the end of the text reads as '\0', which is no digit.
        for (int i = 0; i < 4; ++i, ++pos_) {
            const char c = pos_ < text_.size() ? text_[pos_] : '\0';
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) Fail("four hex digits expected after \\u");
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // A view of the caller's text, which has to outlive the reader; the members returned own their
    // strings.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

TJsonObject ParseJsonObject(std::string_view text) { return TJsonReader(text).Object(); }

}  // namespace tessomar::cli
