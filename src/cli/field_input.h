#pragma once

// Values typed for a table's fields, in the text forms `tessomar-dbf dump` prints them:
// text in UTF-8, numbers in digits, dates as 2013-07-05 and date-times as
// 2013-07-05 14:03:09, logicals as true or false, binary values in hexadecimal.

#include <stdexcept>
#include <string>

#include "cli/json_object.h"
#include "dataset/field.h"
#include "dataset/field_value.h"
#include "dbf/dbf_table.h"

namespace tessomar::cli {

// A value that does not suit its field; the message names the field.
class EFieldInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The field's value for a JSON value; text goes into the table's code page, and a
// character that code page cannot hold is refused rather than replaced.
dataset::TFieldValue FieldInput(const dbf::TDbfTable& table, const dataset::TField& field,
                                const TJsonValue& value);

// The same for a typed text (FIELD=VALUE); the empty text is no value, except for text
// fields, where it is the empty text.
dataset::TFieldValue FieldInputText(const dbf::TDbfTable& table, const dataset::TField& field,
                                    const std::string& text);

}  // namespace tessomar::cli
