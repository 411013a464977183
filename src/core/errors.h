#pragma once

#include <stdexcept>
#include <string>

namespace tessomar::core {

// The DBF engine's failure, carrying one message text.
class EDbfError : public std::runtime_error {
public:
    explicit EDbfError(const std::string& message) : std::runtime_error(message) {}
};

// A table or index write that failed while appending a record.
class EDbfWriteError : public EDbfError {
public:
    explicit EDbfWriteError(const std::string& message) : EDbfError(message) {}
};

// The expression compiler's failure.
class EParserException : public std::runtime_error {
public:
    explicit EParserException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tessomar::core
