#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdf/record_image.h"
#include "sdf/sdf_format.h"

namespace tessomar::sdf {

struct TDelimitedOptions {
    char Delimiter = kDefaultDelimiter;
    bool AllowMultiLine = false;  // values may hold line breaks (quoted)
};

// Parses a delimited line into a record image (StoreToBuf): blanks before a value are
// skipped, quoted values may hold the delimiter and doubled quotes, values beyond the
// last field are ignored, missing ones stay empty.
void LineToRecord(std::string_view line, const TDelimitedOptions& options, TRecordImage& image);

// The text a field is written with, before quoting: its value trimmed of blanks, and
// without line breaks unless multi-line values are allowed.
std::string WrittenText(const TRecordImage& image, int field, const TDelimitedOptions& options);

// Writes a record as a delimited line (BufToStore); trailing empty values are dropped.
std::string RecordToLine(const TRecordImage& image, const TDelimitedOptions& options);

// The column names of a header line; with `useNames` false only their number counts
// and they are named Field1, Field2, ...
std::vector<std::string> NamesFromHeader(std::string_view line, char delimiter, bool useNames);

// A header line made of schema entries, quoting those that need it.
std::string HeaderFromSchema(const std::vector<std::string>& schema, char delimiter);

}  // namespace tessomar::sdf
