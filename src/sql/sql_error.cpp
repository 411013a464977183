/*
 * Cleans error text; the masking overload ends in the trimming one.
 */
#include "sql/sql_error.h"

#include "sql/password_mask.h"

namespace tessomar::sql {

std::string CleanMessage(std::string message)
{
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

std::string CleanMessage(std::string message, const TPasswordMask& password)
{
    // Masked before trimming, since trimming could cut a password's own trailing space.
    return CleanMessage(password.Hide(std::move(message)));
}

}  // namespace tessomar::sql
