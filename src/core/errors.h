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

// An expression names a field the table does not have; the message is the engine's, the
// name is kept for callers that tell it their own way.
class EUnknownField : public EDbfError {
public:
    EUnknownField(const std::string& message, std::string fieldName)
        : EDbfError(message), fieldName_(std::move(fieldName))
    {
    }
    const std::string& FieldName() const { return fieldName_; }

private:
    std::string fieldName_;
};

// A read of a table, memo or index file that the system failed: the data could not be
// read, which is never the same as its end.
class EDbfReadError : public EDbfError {
public:
    explicit EDbfReadError(const std::string& message) : EDbfError(message) {}
};

// The expression compiler's failure. The text is the message, followed by the 1-based
// position of the offending token in the expression when it is known.
class EParserException : public std::runtime_error {
public:
    explicit EParserException(const std::string& message, int position = 0)
        : std::runtime_error(position > 0 ? message + " (position " + std::to_string(position) + ")"
                                          : message),
          message_(message),
          position_(position)
    {
    }

    // The message without the position.
    const std::string& Message() const { return message_; }
    // 0 when the failure has no place in the text (a failed evaluation).
    int Position() const { return position_; }

private:
    std::string message_;
    int position_;
};

}  // namespace tessomar::core
