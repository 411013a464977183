/*
 * Plays the server side of TDS on a loopback socket, answering from a list of text rules instead
 * of running SQL. The constructor starts an accept thread, which gives each client a thread of its
 * own in Serve. There ReadMessage joins packets into one message, the switch picks a reply by
 * message type, and SendMessage cuts the reply back into packets. Rules, recorded statements and
 * the database name are shared between threads under mutex_, while stopping_ tells the threads to
 * end.
 */
#include "tds_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace tessomar::testing {
namespace {

// Packet types and tokens of the TDS protocol used here.
constexpr std::uint8_t kPacketSqlBatch = 0x01;
constexpr std::uint8_t kPacketReply = 0x04;
constexpr std::uint8_t kPacketAttention = 0x06;
constexpr std::uint8_t kPacketLogin7 = 0x10;
constexpr std::uint8_t kPacketPrelogin = 0x12;
constexpr std::uint8_t kStatusEndOfMessage = 0x01;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxPacket = 4096;

constexpr std::uint8_t kTokenColMetadata = 0x81;
constexpr std::uint8_t kTokenError = 0xAA;
constexpr std::uint8_t kTokenLoginAck = 0xAD;
constexpr std::uint8_t kTokenRow = 0xD1;
constexpr std::uint8_t kTokenDone = 0xFD;
constexpr std::uint16_t kDoneError = 0x0002;
constexpr std::uint16_t kDoneCount = 0x0010;
constexpr std::uint16_t kDoneAttention = 0x0020;
constexpr std::uint8_t kTypeIntN = 0x26;

// The version numbers grow with the protocol, so plain comparison works: a 7.1 client sends
// 0x71000001, which is below kTds72 and gets the older, shorter field layouts.
constexpr std::uint32_t kTds72 = 0x72090002;
constexpr std::uint32_t kTds74 = 0x74000004;
constexpr int kPollMs = 50;

// LOGIN7: offsets of the (offset, length) pairs of its variable part.
constexpr std::size_t kLoginTdsVersion = 4;
// Each pair is two 16-bit numbers, a byte offset into the login payload and a length in UTF-16
// units, so the password's pair at 44 directly follows the user's at 40.
constexpr std::size_t kLoginUser = 40;
constexpr std::size_t kLoginPassword = 44;
constexpr std::size_t kLoginDatabase = 68;

void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
std::uint32_t Get16(const std::string& in, std::size_t at)
{
    return static_cast<std::uint8_t>(in.at(at)) | static_cast<std::uint8_t>(in.at(at + 1)) << 8;
}
std::uint32_t Get32(const std::string& in, std::size_t at)
{
    return Get16(in, at) | Get16(in, at + 2) << 16;
}

std::string Utf8ToUtf16(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // The lead byte tells how many continuation bytes follow, and 0x3F >> extra keeps its
        // payload bits: 0x1F, 0x0F or 0x07 for one, two or three.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) {
            cp = cp << 6 | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair. U+1F600 leaves 0xF600,
            // whose top bits give 0xD83D and low ten bits 0xDE00.
            cp -= 0x10000;
            Put16(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            Put16(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            Put16(out, static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::string& in, std::size_t at, std::size_t units)
{
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = Get16(in, at + 2 * i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units) {
            // ++i consumes the low half so that the loop does not decode it again. D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Get16(in, at + 2 * ++i) - 0xDC00);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// B_VARCHAR: a length byte in characters, then UTF-16LE.
void PutBVarchar(std::string& out, const std::string& text)
{
    const std::string utf16 = Utf8ToUtf16(text);
    out += static_cast<char>(utf16.size() / 2);
    out += utf16;
}

// Ends the reply to a login, batch or attention. The row count takes 8 bytes from TDS 7.2 and 4
// before, making the token 13 or 9 bytes long; with the wrong width the client would misread the
// stream.
std::string Done(std::uint16_t status, std::uint64_t rows, bool tds72)
{
    std::string out(1, static_cast<char>(kTokenDone));
    Put16(out, status);
    Put16(out, 0);
    Put32(out, static_cast<std::uint32_t>(rows));
    if (tds72) {
        Put32(out, static_cast<std::uint32_t>(rows >> 32));
    }
    return out;
}

std::string Error(int number, int severity, const std::string& message, bool tds72)
{
    std::string body;
    Put32(body, static_cast<std::uint32_t>(number));
    body += static_cast<char>(1);  // state
    body += static_cast<char>(severity);
    const std::string text = Utf8ToUtf16(message);
    Put16(body, static_cast<std::uint16_t>(text.size() / 2));
    body += text;
    PutBVarchar(body, "TDSDOUBLE");
    // Empty procedure name, sent as a single zero length byte. After it comes the line number, 4
    // bytes wide from TDS 7.2 and 2 before.
    PutBVarchar(body, "");
    if (tds72) {
        Put32(body, 1);
    } else {
        Put16(body, 1);
    }
    std::string out(1, static_cast<char>(kTokenError));
    Put16(out, static_cast<std::uint16_t>(body.size()));
    return out + body;
}

// Fills the buffer with exactly `size` bytes, however recv splits them, and returns true at once
// for size 0, which a message with only a header needs. False means the peer closed, recv failed
// or the server is stopping.
bool ReadAll(int socket, char* buffer, std::size_t size, const std::atomic<bool>& stopping)
{
    while (size > 0) {
        pollfd pfd{socket, POLLIN, 0};
        // Waiting here rather than in recv lets the thread notice `stopping` even when the client
        // stays silent.
        const int ready = poll(&pfd, 1, kPollMs);
        if (stopping) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = recv(socket, buffer, size, 0);
        if (got <= 0) {
            return false;
        }
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// One whole message (all its packets); false when the peer has gone.
bool ReadMessage(int socket, std::uint8_t& type, std::string& payload,
                 const std::atomic<bool>& stopping)
{
    payload.clear();
    for (;;) {
        char header[kHeaderSize];
        if (!ReadAll(socket, header, kHeaderSize, stopping)) {
            return false;
        }
        type = static_cast<std::uint8_t>(header[0]);
        const std::size_t length =
            static_cast<std::uint8_t>(header[2]) << 8 | static_cast<std::uint8_t>(header[3]);
        // The length counts the header itself, so a smaller value would make the subtraction below
        // wrap around to a huge size.
        if (length < kHeaderSize) {
            return false;
        }
        std::string body(length - kHeaderSize, '\0');
        if (!ReadAll(socket, body.data(), body.size(), stopping)) {
            return false;
        }
        payload += body;
        if (header[1] & kStatusEndOfMessage) {
            return true;
        }
    }
}

void SendMessage(int socket, const std::string& payload)
{
    std::size_t sent = 0;
    std::uint8_t packet_id = 1;
    // A do loop, so that an empty payload still goes out as one final packet. A payload of 5000
    // bytes goes out as 4088 and 912, with the end flag on the second only.
    do {
        const std::size_t chunk = std::min(payload.size() - sent, kMaxPacket - kHeaderSize);
        const bool last = sent + chunk == payload.size();
        std::string packet;
        packet += static_cast<char>(kPacketReply);
        packet += static_cast<char>(last ? kStatusEndOfMessage : 0);
        const std::size_t length = chunk + kHeaderSize;
        packet += static_cast<char>(length >> 8);
        packet += static_cast<char>(length & 0xFF);
        packet += std::string("\0\0", 2);
        packet += static_cast<char>(packet_id++);
        packet += '\0';
        packet += payload.substr(sent, chunk);
        for (std::size_t off = 0; off < packet.size();) {
            // MSG_NOSIGNAL turns a write to a closed client into an error return, where SIGPIPE
            // would by default end the whole test program.
            const ssize_t n = send(socket, packet.data() + off, packet.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            off += static_cast<std::size_t>(n);
        }
        sent += chunk;
    } while (sent < payload.size());
}

std::string PreloginReply()
{
    // VERSION (6 bytes) and ENCRYPTION = not supported, after an 11-byte option table.
    std::string out;
    out += '\x00';
    // The offsets are high byte first and count from the start of the payload: 5 + 5 + 1 table
    // bytes put VERSION at 0x0B, and its 6 bytes put ENCRYPTION at 0x11. The explicit sizes keep
    // the zero bytes, at which a C string would end.
    out += std::string("\x00\x0B\x00\x06", 4);
    out += '\x01';
    out += std::string("\x00\x11\x00\x01", 4);
    out += '\xFF';
    out += std::string("\x0F\x00\x07\xD0\x00\x00", 6);
    out += '\x02';
    return out;
}

std::string LoginString(const std::string& login, std::size_t pair)
{
    return Utf16ToUtf8(login, Get16(login, pair), Get16(login, pair + 2));
}

std::string LoginPassword(std::string login)
{
    const std::size_t at = Get16(login, kLoginPassword);
    const std::size_t units = Get16(login, kLoginPassword + 2);
    for (std::size_t i = at; i < at + 2 * units; ++i) {
        // The client swaps the two halves of each byte and then applies XOR 0xA5, so this undoes
        // the XOR first. For 'a', 0xB3 becomes 0x16 and then 0x61.
        auto b = static_cast<std::uint8_t>(login.at(i) ^ 0xA5);
        login[i] = static_cast<char>(b << 4 | b >> 4);
    }
    return Utf16ToUtf8(login, at, units);
}

}  // namespace

TTdsTestServer::TTdsTestServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password))
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("TDS test server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TTdsTestServer::~TTdsTestServer()
{
    stopping_ = true;
    // The acceptor goes first since it is the one that appends to connections_; walking the vector
    // while it still runs would be a race.
    acceptor_.join();
    for (auto& connection : connections_) {
        connection.join();
    }
    close(listener_);
}

void TTdsTestServer::FailOn(std::string pattern, std::string message)
{
    std::lock_guard lock(mutex_);
    rules_.push_back({std::move(pattern), true, std::move(message), std::nullopt});
}

void TTdsTestServer::AnswerInt(std::string pattern, std::optional<int> value)
{
    std::lock_guard lock(mutex_);
    rules_.push_back({std::move(pattern), false, {}, value});
}

std::vector<std::string> TTdsTestServer::Statements() const
{
    std::lock_guard lock(mutex_);
    return statements_;
}

std::string TTdsTestServer::LoginDatabase() const
{
    std::lock_guard lock(mutex_);
    return database_;
}

void TTdsTestServer::AcceptLoop()
{
    while (!stopping_) {
        pollfd pfd{listener_, POLLIN, 0};
        if (poll(&pfd, 1, kPollMs) <= 0) {
            continue;
        }
        const int socket = accept(listener_, nullptr, nullptr);
        if (socket >= 0) {
            // The lambda holds its own copy of the socket and closes it when Serve returns.
            // Finished threads stay in connections_ until the destructor joins them.
            connections_.emplace_back([this, socket] {
                Serve(socket);
                close(socket);
            });
        }
    }
}

void TTdsTestServer::Serve(int socket)
{
    // Replaced at login by what the client asks for; later replies on this connection must keep to
    // that layout.
    bool tds72 = true;
    std::uint8_t type = 0;
    std::string payload;
    while (ReadMessage(socket, type, payload, stopping_)) {
        switch (type) {
            case kPacketPrelogin:
                SendMessage(socket, PreloginReply());
                break;
            case kPacketLogin7: {
                const std::uint32_t version = std::min(Get32(payload, kLoginTdsVersion), kTds74);
                tds72 = version >= kTds72;
                if (LoginString(payload, kLoginUser) != user_ ||
                    LoginPassword(payload) != password_) {
                    SendMessage(socket, Error(18456, 14,
                                              "Login failed for user '" +
                                                  LoginString(payload, kLoginUser) + "'.",
                                              tds72) +
                                            Done(kDoneError, 0, tds72));
                    return;
                }
                {
                    std::lock_guard lock(mutex_);
                    database_ = LoginString(payload, kLoginDatabase);
                }
                std::string ack;
                ack += '\x01';  // interface: T-SQL
                // The version goes back high byte first: 0x74000004 is sent as 74 00 00 04.
                for (int shift = 24; shift >= 0; shift -= 8) {
                    ack += static_cast<char>(version >> shift & 0xFF);
                }
                PutBVarchar(ack, "TDS test double");
                ack += std::string("\x0F\x00\x00\x00", 4);
                std::string reply(1, static_cast<char>(kTokenLoginAck));
                Put16(reply, static_cast<std::uint16_t>(ack.size()));
                SendMessage(socket, reply + ack + Done(0, 0, tds72));
                break;
            }
            case kPacketSqlBatch: {
                // From TDS 7.2 on, the batch starts with ALL_HEADERS and its total length.
                const std::size_t skip = tds72 ? Get32(payload, 0) : 0;
                // With 22 header bytes, a payload of 38 leaves 16 bytes, or 8 UTF-16 units, just
                // enough for "SELECT 1".
                SendMessage(
                    socket,
                    AnswerBatch(Utf16ToUtf8(payload, skip, (payload.size() - skip) / 2), tds72));
                break;
            }
            case kPacketAttention:
                SendMessage(socket, Done(kDoneAttention, 0, tds72));
                break;
            default:
                return;
        }
    }
}

std::string TTdsTestServer::AnswerBatch(const std::string& sql, bool tds72)
{
    std::lock_guard lock(mutex_);
    // Recorded before the rules are tried, so a batch answered with an error shows up in
    // Statements() as well.
    statements_.push_back(sql);
    // Rules are tried in the order they were added and the first match answers, so a broad pattern
    // hides later ones. Matching is case-sensitive.
    for (const auto& rule : rules_) {
        if (sql.find(rule.Pattern) == std::string::npos) {
            continue;
        }
        if (rule.Fails) {
            return Error(50000, 16, rule.Message, tds72) + Done(kDoneError, 0, tds72);
        }
        std::string out(1, static_cast<char>(kTokenColMetadata));
        Put16(out, 1);
        if (tds72) {
            Put32(out, 0);  // user type
        } else {
            Put16(out, 0);
        }
        Put16(out, 0x0001);  // nullable
        out += static_cast<char>(kTypeIntN);
        out += static_cast<char>(4);
        PutBVarchar(out, "");
        out += static_cast<char>(kTokenRow);
        // A length byte of 4 precedes the value; length 0 with no value means NULL.
        if (rule.Value) {
            out += static_cast<char>(4);
            Put32(out, static_cast<std::uint32_t>(*rule.Value));
        } else {
            out += static_cast<char>(0);
        }
        return out + Done(kDoneCount, 1, tds72);
    }
    return Done(0, 0, tds72);
}

}  // namespace tessomar::testing
