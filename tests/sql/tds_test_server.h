#pragma once

// A TEST DOUBLE, NOT A DATABASE: a tiny server speaking just enough of the TDS 7.x
// protocol (pre-login without encryption, LOGIN7, SQL batches, DONE, ERROR and a
// one-integer result) for the real FreeTDS client to log in and send statements.
// It executes nothing: it records each SQL batch it receives so tests can check the
// text, and fails on demand.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessomar::testing {

class TTdsTestServer {
public:
    // Listens on a free port of 127.0.0.1; logins must carry these credentials.
    TTdsTestServer(std::string user, std::string password);
    ~TTdsTestServer();
    TTdsTestServer(const TTdsTestServer&) = delete;
    TTdsTestServer& operator=(const TTdsTestServer&) = delete;

    int Port() const { return port_; }

    // A batch containing `pattern` is answered with an ERROR token carrying `message`.
    void FailOn(std::string pattern, std::string message);
    // A batch containing `pattern` is answered with one row of one int column,
    // NULL when `value` is empty.
    void AnswerInt(std::string pattern, std::optional<int> value);

    // Every SQL batch received, in UTF-8, in order of arrival.
    std::vector<std::string> Statements() const;
    // The database named by the last successful login.
    std::string LoginDatabase() const;

private:
    struct TRule {
        std::string Pattern;
        bool Fails = false;
        std::string Message;
        std::optional<int> Value;
    };

    void AcceptLoop();
    void Serve(int socket);
    std::string AnswerBatch(const std::string& sql, bool tds72);

    std::string user_;
    std::string password_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<TRule> rules_;
    std::vector<std::string> statements_;
    std::string database_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace tessomar::testing
