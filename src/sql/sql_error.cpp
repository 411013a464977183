#include "sql/sql_error.h"

namespace tessomar::sql {

std::string CleanMessage(std::string message, std::string_view secret)
{
    constexpr std::string_view kMask = "********";
    if (!secret.empty()) {
        for (auto pos = message.find(secret); pos != std::string::npos;
             pos = message.find(secret, pos + kMask.size())) {
            message.replace(pos, secret.size(), kMask);
        }
    }
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace tessomar::sql
