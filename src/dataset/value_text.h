#pragma once

#include <string>

#include "core/field_type.h"
#include "dataset/field_value.h"

namespace tessomar::dataset {

// Appends the text form of a value, as the tools print and send it, independent of the
// locale: integers in decimal; decimals with every digit as stored; currency and BCD amounts with
// at most four decimals and no trailing zeros; other floats in the general form with 15 significant
// digits; dates YYYY-MM-DD and date-times YYYY-MM-DD HH:MM:SS; logicals true/false. Text and bytes
// are the caller's to convert. Returns false, appending nothing, for them, for no value, for a
// number that is not finite and for a date outside years 1 to 9999.
bool AppendValueText(const TFieldValue& value, core::TFieldType type, std::string& out);

}  // namespace tessomar::dataset
