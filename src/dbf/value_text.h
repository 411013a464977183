#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/field_codec.h"

namespace tessomar::dbf {

// The plain text of one field of a record, as the inspector prints it: text as stored
// without its trailing blanks, integers plain, floats in the general form with 15
// significant digits, currency exactly, dates YYYY-MM-DD, date-times
// YYYY-MM-DD HH:MM:SS, logicals true/false, bytes as lowercase hex. Text stays in the
// table's code page. `out` is overwritten and its capacity reused, so a loop over many
// fields allocates nothing once it has grown. False (and `out` empty) when the field has
// no value. Memo and blob fields give their block number: their contents live in the
// memo file.
bool FieldValueText(const TFieldCodec& codec, const TDbfFieldDef& field, const std::uint8_t* record,
                    std::string& out);

}  // namespace tessomar::dbf
