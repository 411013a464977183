/*
 * Adapts the line-based dataset to delimited text by handing line parsing and writing to the
 * delimited format functions and by settling, before the fields are defined, whether the first
 * line is a header.
 */
#include "sdf/delimited_dataset.h"

namespace tessomar::sdf {

void TDelimitedDataSet::SetDelimiter(char value)
{
    CheckInactive();
    options_.Delimiter = value;
}

void TDelimitedDataSet::SetFirstLineAsSchema(bool value)
{
    CheckInactive();
    firstLineAsSchema_ = value;
}

void TDelimitedDataSet::StoreToBuf(const std::string& line, TRecordImage& image) const
{
    LineToRecord(line, options_, image);
}

std::string TDelimitedDataSet::BufToStore(const TRecordImage& image) const
{
    return RecordToLine(image, options_);
}

void TDelimitedDataSet::PrepareSchema()
{
    // The order of the cases matters: an empty store gets a header built from the schema, and only
    // without one is the header flag dropped, which also sets HeaderOffset to 0.
    std::vector<std::string>& schema = SchemaRef();
    if (!HasStoredLines() && !schema.empty() && firstLineAsSchema_) {
        AddFirstLine(HeaderFromSchema(schema, options_.Delimiter));
    } else if (!HasStoredLines() || IsBlankLine(FirstLine())) {
        firstLineAsSchema_ = false;
    } else if (schema.empty() || firstLineAsSchema_) {
        // A header line replaces a schema set earlier; without the header flag the line only
        // supplies the number of generated names, and only when no schema was set.
        schema = NamesFromHeader(FirstLine(), options_.Delimiter, firstLineAsSchema_);
    }
}

}  // namespace tessomar::sdf
