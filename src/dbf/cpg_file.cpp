/*
 * Turns the short text of a .cpg file into a code page number. ReadCpgFile looks for the file
 * beside the table, reads a bounded piece of it and passes the text to ParseCpgText, which strips
 * separators and case before matching names. The result 0 means no usable code page all the way
 * through, so a missing or odd file is no error, while a failed read raises one.
 */
#include "dbf/cpg_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "core/errors.h"
#include "core/file_system.h"
#include "dbf/stream.h"
#include "dbf/table_path.h"

namespace tessomar::dbf {

namespace {

// A .cpg file is one short line; anything longer is not one.
constexpr std::size_t kMaxCpgSize = 64;
constexpr core::TCodePage kIsoLatinBase = 28590;  // ISO-8859-n is 28590 + n

std::string Normalised(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return result;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

core::TCodePage Number(std::string_view digits)
{
    // The digits must be used up entirely: "1252" gives 1252, but "1252X", an empty text or a
    // number too large for the type gives 0.
    core::TCodePage value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

}  // namespace

core::TCodePage ParseCpgText(std::string_view text)
{
    const std::string name = Normalised(text);
    core::TCodePage codePage = 0;
    if (name == "UTF8") {
        codePage = core::kUtf8CodePage;
    } else if (StartsWith(name, "ISO8859") || StartsWith(name, "8859")) {
        // "ISO-8859-1" arrives here as "ISO88591", so the part after "8859" is 1 and the result
        // 28591.
        const core::TCodePage part = Number(std::string_view(name).substr(name.find("8859") + 4));
        codePage = part > 0 ? kIsoLatinBase + part : 0;
    } else {
        std::string_view digits = name;
        // At most one prefix is taken off: "ANSI 1251" became "ANSI1251" and leaves "1251".
        for (const std::string_view prefix : {"WINDOWS", "ANSI", "OEM", "IBM", "CP"}) {
            if (StartsWith(digits, prefix)) {
                digits.remove_prefix(prefix.size());
                break;
            }
        }
        codePage = Number(digits);
    }
    return core::IsCodePageSupported(codePage) ? codePage : 0;
}

core::TCodePage ReadCpgFile(const std::string& tableFileName)
{
    const std::string name =
        FindSideFile(std::filesystem::path(tableFileName).replace_extension(".cpg").string());
    if (!core::EntryExists(name)) {
        return 0;
    }
    TFileStream in(name, TFileStream::faRead, false);
    // One byte above the limit is asked for, so that an overlong file shows by its count.
    std::string text(kMaxCpgSize + 1, '\0');
    const std::int64_t count = in.Read(text.data(), static_cast<std::int64_t>(text.size()));
    if (count < 0) {
        throw core::EDbfReadError("Error while reading \"" + name + "\": " + std::strerror(errno));
    }
    text.resize(static_cast<std::size_t>(count));
    return text.size() > kMaxCpgSize ? 0 : ParseCpgText(text);
}

}  // namespace tessomar::dbf
