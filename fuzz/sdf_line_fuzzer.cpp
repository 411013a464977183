// Delimited lines: a record written as a line reads back to exactly the values written,
// and any line at all parses without fault and settles after one rewrite.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sdf/delimited_format.h"

using namespace tessomar::sdf;

namespace {

void Check(bool condition, const char* what)
{
    // The check is made by hand and ends in abort(), so it still works in builds where NDEBUG
    // removes assert, and the fuzzer records the input as a crash.
    if (!condition) {
        std::fprintf(stderr, "sdf line round trip broken: %s\n", what);
        std::abort();
    }
}

std::string WithoutTrailingSpaces(std::string text)
{
    // For text of spaces only, or none, the search gives npos; adding 1 wraps to 0 and everything
    // is erased. For "ab  " it gives 1, so erasing starts at 2.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TDelimitedOptions options;
    options.Delimiter = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
    // A delimiter equal to the quote would leave the two roles indistinguishable in a line, so
    // that one value is replaced.
    if (options.Delimiter == kQuote) options.Delimiter = kDefaultDelimiter;
    options.AllowMultiLine = input.ConsumeBool();
    std::vector<int> widths(input.ConsumeIntegralInRange<int>(1, 12));
    for (int& width : widths) width = input.ConsumeIntegralInRange<int>(0, 40);
    auto layout = std::make_shared<const TImageLayout>(widths);

    // Record to line and back.
    TRecordImage written(layout);
    written.Reset('\0');
    // Strings of up to 60 bytes meet widths of 0 to 40, so values too long for their field occur
    // too. Fields skipped here stay as Reset left them.
    for (int field = 0; field < layout->FieldCount(); ++field)
        if (input.ConsumeBool()) written.WriteField(field, input.ConsumeRandomLengthString(60));
    const std::string line = RecordToLine(written, options);
    TRecordImage read(layout);
    LineToRecord(line, options, read);
    for (int field = 0; field < layout->FieldCount(); ++field) {
        auto text = read.FieldText(field);
        Check(text.has_value(), "a written field reads back without value");
        Check(WithoutTrailingSpaces(*text) == WrittenText(written, field, options),
              "a value reads back differently");
    }
    Check(RecordToLine(read, options) == line, "the line is written differently");

    // Any line, and the header scanner over it.
    const std::string raw = input.ConsumeRemainingBytesAsString();
    // The record is reused on purpose: it still holds the previous line's values when this one is
    // parsed.
    LineToRecord(raw, options, read);
    const std::string once = RecordToLine(read, options);
    LineToRecord(once, options, read);
    // The raw line is not compared, since its first rewrite may differ from it; only the second
    // rewrite must equal the first.
    Check(RecordToLine(read, options) == once, "a rewritten line changes again");
    NamesFromHeader(raw, options.Delimiter, true);
    return 0;
}
