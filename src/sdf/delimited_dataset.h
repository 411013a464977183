#pragma once

#include "sdf/delimited_format.h"
#include "sdf/fixed_width_dataset.h"

namespace tessomar::sdf {

// The text table as comma-separated values: fields separated by a delimiter, values
// quoted where needed, the first line optionally naming the columns.
class TDelimitedDataSet : public TFixedWidthDataSet {
public:
    char Delimiter() const { return options_.Delimiter; }
    void SetDelimiter(char value);
    // The first line names the columns and is not a record. Switched off on open when
    // there is no first line or it is blank.
    bool FirstLineAsSchema() const { return firstLineAsSchema_; }
    void SetFirstLineAsSchema(bool value);
    // Values may hold line breaks; may change while open.
    bool AllowMultiLine() const { return options_.AllowMultiLine; }
    void SetAllowMultiLine(bool value) { options_.AllowMultiLine = value; }

protected:
    void StoreToBuf(const std::string& line, TRecordImage& image) const override;
    std::string BufToStore(const TRecordImage& image) const override;
    void PrepareSchema() override;
    int HeaderOffset() const override { return firstLineAsSchema_ ? 1 : 0; }

private:
    TDelimitedOptions options_;
    bool firstLineAsSchema_ = false;
};

}  // namespace tessomar::sdf
