#pragma once

#include <stdexcept>
#include <string>

namespace tessomar::dataset {

// A failure of the data layer (datasets, fields, field definitions). Callers that
// handle only data-layer errors catch this class.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// A text that cannot be converted to the requested value, e.g. `"12a" is an invalid
// integer`. Not a data-layer error: it comes from the value conversion itself.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// A file that cannot be opened or created: `Unable to open file "name"`,
// `Unable to create file "name"`. Not a data-layer error either.
class EFileError : public std::runtime_error {
public:
    explicit EFileError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tessomar::dataset
