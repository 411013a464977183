#pragma once

// Hides a connection's password in the messages of its server and client library.

#include <string>

#include "sql/driver.h"

namespace tessomar::sql {

// The password of one connection, and whether it is also a name the connection shows
// openly (user, database, host).
// A message shows the password only where it stands as the password: the value of a
// password key (`password=…`, `pwd=…`, `password '…'`) or a quoted value that is exactly
// the password; only there is it replaced, by a mask of fixed length, so nothing tells
// its letters or its length. When the password is also the user's, the database's or the
// host's name, a quoted value equal to it is that name and stays. Holds a copy of the
// password, wiped when the mask goes.
class TPasswordMask {
public:
    TPasswordMask() = default;
    explicit TPasswordMask(const TConnectionParams& params);
    ~TPasswordMask();
    TPasswordMask(const TPasswordMask&) = delete;
    TPasswordMask& operator=(const TPasswordMask&) = delete;

    // The message with the password hidden; as it is when there is no password.
    std::string Hide(std::string message) const;

private:
    void HideKeyValues(std::string& message) const;
    void HideQuotedValues(std::string& message) const;

    std::string password_;
    bool passwordIsAName_ = false;
};

}  // namespace tessomar::sql
