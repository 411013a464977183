#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessomar::sql {

// A failure of a database connection or statement, carrying the server's or
// the client library's message. It is not a data-layer error.
class ESqlError : public std::runtime_error {
public:
    explicit ESqlError(const std::string& message) : std::runtime_error(message) {}
};

// The message with every occurrence of the secret replaced, and trailing line
// breaks and spaces removed: messages from client libraries end with "\n", and
// no message may ever show a password.
std::string CleanMessage(std::string message, std::string_view secret = {});

}  // namespace tessomar::sql
