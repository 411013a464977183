#pragma once

#include <stdexcept>
#include <string>

namespace tessomar::sql {

class TPasswordMask;

// A failure of a database connection or statement, carrying the server's or
// the client library's message. It is not a data-layer error.
class ESqlError : public std::runtime_error {
public:
    explicit ESqlError(const std::string& message) : std::runtime_error(message) {}
};

// The message with trailing line breaks and spaces removed: messages from client
// libraries end with "\n".
std::string CleanMessage(std::string message);
// The same with the connection's password hidden: no message may ever show it.
std::string CleanMessage(std::string message, const TPasswordMask& password);

}  // namespace tessomar::sql
