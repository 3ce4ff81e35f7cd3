/*
 * Serves canned HTTP replies on loopback ports. The constructor opens a listener per port and
 * starts Run, which polls them and gives each accepted connection a thread of its own running
 * Answer. Answer reads the request head, logs the raw target, looks up a reply by port and decoded
 * target, then sends it in the shape its Kind asks for. The reply table and request log are shared
 * with Serve and Requests under mutex_. Setting stop_ ends Run and every waiting loop, which is
 * why the destructor sets it before joining the threads.
 */
#include "http_server.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace instalio::test {

namespace {

// ReadHead stops once the head reaches this size, even with no blank line yet, so a head can
// overshoot by up to one buffer and lack its end.
constexpr std::size_t kMaxRequestBytes = 16384;

void SendAll(SOCKET socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        int sent = send(socket, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        // A failed or closed send ends the loop without telling the caller; the remaining bytes
        // are dropped.
        if (sent <= 0) {
            return;
        }
        done += static_cast<std::size_t>(sent);
    }
}

// The request head, up to the blank line; empty when the client sent none in time.
std::string ReadHead(SOCKET socket) {
    // Five seconds; after that recv fails and the caller gets an empty head.
    DWORD timeout = 5000;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        int got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return {};
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

// "GET <target> HTTP/1.1": the target is everything between the first blank and the last one,
// so that a blank inside it stays.
std::string TargetOf(const std::string& head) {
    // Without a CRLF the whole head counts as the request line. "GET /a b HTTP/1.1" gives "/a b",
    // and a line with a single blank gives an empty target.
    std::string line = head.substr(0, head.find("\r\n"));
    std::size_t first = line.find(' ');
    std::size_t last = line.rfind(' ');
    if (first == std::string::npos || last <= first) {
        return {};
    }
    return line.substr(first + 1, last - first - 1);
}

// Sends nothing more and keeps the connection until the client closes it (or a minute and a
// half has passed, or the server stops).
void HoldUntilClosed(SOCKET socket, const std::atomic<bool>& stop) {
    const ULONGLONG until = GetTickCount64() + 90000;
    while (!stop && GetTickCount64() < until) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        // Waits in 100 ms slices so that stop_ and the deadline are checked often; whatever the
        // client sends is read and thrown away.
        timeval wait{0, 100000};
        if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
            char buffer[256];
            if (recv(socket, buffer, sizeof buffer, 0) <= 0) {
                return;
            }
        }
    }
}

// Waits `milliseconds`; false, and at once, when the client closes the connection or the server
// stops, and when `until` (a tick count) has passed.
bool Pause(SOCKET socket, int milliseconds, const std::atomic<bool>& stop, ULONGLONG until) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // The deadline is checked before the pause's own end, so a pause that runs past `until`
        // returns false.
        if (stop || now >= until) {
            return false;
        }
        if (now >= end) {
            return true;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        // With 250 ms left, slices of 100, 100 and 50 ms.
        const ULONGLONG slice = std::min<ULONGLONG>(end - now, 100);
        timeval wait{0, static_cast<long>(slice * 1000)};
        if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
            char buffer[256];
            if (recv(socket, buffer, sizeof buffer, 0) <= 0) {
                return false;
            }
        }
    }
}

// Sends `pieces` one after the other, each `everyMs` after the one before, until the client
// closes the connection, the server stops or a minute has passed; false when it stopped early.
template <typename Piece>
bool Trickle(SOCKET socket, int everyMs, const std::atomic<bool>& stop, std::size_t count,
             Piece piece) {
    // The minute covers all the pieces together, not each one.
    const ULONGLONG until = GetTickCount64() + 60000;
    for (std::size_t i = 0; i < count; ++i) {
        if (!Pause(socket, everyMs, stop, until)) {
            return false;
        }
        const std::string bytes = piece(i);
        // A partial send counts as failure, like a closed connection.
        if (send(socket, bytes.data(), static_cast<int>(bytes.size()), 0) !=
            static_cast<int>(bytes.size())) {
            return false;
        }
    }
    return true;
}

std::string Reason(int status) {
    // Every status other than 200 and 404 gets the reason "Error".
    return status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
}

} // namespace

HttpServer::HttpServer(const std::vector<int>& ports) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    for (int port : ports) {
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL reuse = TRUE;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
                   sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failure on any one port clears listening_ for the whole server. A socket that was
        // created but not bound is still kept, so the destructor closes it.
        if (listener == INVALID_SOCKET ||
            bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 8) != 0) {
            listening_ = false;
        }
        if (listener != INVALID_SOCKET) {
            listeners_.emplace_back(listener, port);
        }
    }
    // Started last: Run reads listeners_ without the lock, so the list must be complete before the
    // thread starts.
    thread_ = std::thread([this] { Run(); });
}

HttpServer::~HttpServer() {
    stop_ = true;
    // Run is joined first so that it cannot add to connections_ while the loop below walks it.
    thread_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
    for (auto [listener, port] : listeners_) {
        closesocket(listener);
    }
    WSACleanup();
}

void HttpServer::Serve(int port, const std::string& target, HttpReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Serve for the same port and target replaces the first reply.
    replies_[{port, target}] = std::move(reply);
}

std::vector<HttpRequest> HttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can read it without holding the lock.
    return requests_;
}

void HttpServer::Run() {
    while (!stop_) {
        fd_set ready;
        FD_ZERO(&ready);
        for (auto [listener, port] : listeners_) {
            FD_SET(listener, &ready);
        }
        timeval wait{0, 20000};
        // On a timeout or an error the loop only goes back to check stop_.
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        for (auto [listener, port] : listeners_) {
            if (FD_ISSET(listener, &ready)) {
                SOCKET connection = accept(listener, nullptr, nullptr);
                if (connection != INVALID_SOCKET) {
                    // A client that stops reading cannot hold the server for longer.
                    DWORD timeout = 10000;
                    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO,
                               reinterpret_cast<const char*>(&timeout), sizeof timeout);
                    // Connection threads build up here and are only joined when the server is
                    // destroyed.
                    connections_.emplace_back([this, connection, at = port] {
                        Answer(connection, at);
                        closesocket(connection);
                    });
                }
            }
        }
    }
}

void HttpServer::Answer(std::uintptr_t connection, int port) {
    std::string head = ReadHead(connection);
    // A request whose head never arrived is not recorded.
    if (head.empty()) {
        return;
    }
    HttpReply reply{404, "<html><body><h1>404 Not Found</h1></body></html>"};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string target = TargetOf(head);
        requests_.push_back({port, target});
        // The log keeps the raw target, but the lookup decodes it: a request for "/a%20b" matches
        // Serve(port, "/a b").
        auto found = replies_.find({port, Decoded(target)});
        if (found != replies_.end()) {
            reply = found->second;
        }
    }
    if (reply.delayMs > 0) {
        // The delay applies to every kind, HangUp included.
        Sleep(static_cast<DWORD>(reply.delayMs));
    }
    using Kind = HttpReply::Kind;
    if (reply.kind == Kind::HangUp) {
        return;
    }
    const std::string statusLine =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    const std::string length =
        reply.length.empty() ? std::to_string(reply.body.size()) : reply.length;
    const std::string replyHead =
        statusLine + "Content-Type: application/octet-stream\r\nContent-Length: " + length +
        "\r\nConnection: close\r\n\r\n";
    const std::string half = reply.body.substr(0, reply.body.size() / 2);
    const std::string& body = reply.body;
    const std::string whole = replyHead + body;
    // A piece of 0 is treated as 1.
    const std::size_t piece = std::max<std::size_t>(reply.piece, 1);
    // Rounds up: 10 bytes sent 4 at a time make 3 pieces.
    auto pieces = [piece](const std::string& bytes) { return (bytes.size() + piece - 1) / piece; };
    auto pieceOf = [piece](const std::string& bytes) {
        // Holds `bytes` by reference; whole and body outlive every Trickle call below.
        return [&bytes, piece](std::size_t i) { return bytes.substr(i * piece, piece); };
    };
    // No real limit on rounds; Trickle's minute, the client or stop_ ends them.
    constexpr std::size_t kRounds = SIZE_MAX;
    switch (reply.kind) {
    case Kind::Trickles:
        if (!Trickle(connection, reply.everyMs, stop_, pieces(whole), pieceOf(whole))) {
            // When trickling stops early, the connection is just closed, with no shutdown.
            return;
        }
        break;
    case Kind::TricklesBody:
        SendAll(connection, replyHead);
        if (!Trickle(connection, reply.everyMs, stop_, pieces(body), pieceOf(body))) {
            return;
        }
        break;
    case Kind::TricklesChunks:
        SendAll(connection, statusLine + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        Trickle(connection, reply.everyMs, stop_, kRounds, [&body](std::size_t i) {
            // Sends body[i % size]: with "ab" the chunks are a, b, a, b and so on, and no final
            // zero chunk is ever sent.
            return "1\r\n" + body.substr(i % body.size(), 1) + "\r\n";
        });
        return;
    case Kind::Endless:
        // With no Content-Length, only closing the connection ends the body.
        SendAll(connection, statusLine + "Content-Type: application/octet-stream\r\n"
                                         "Connection: close\r\n\r\n");
        Trickle(connection, reply.everyMs, stop_, kRounds, [&body](std::size_t) { return body; });
        return;
    case Kind::Silent:
        HoldUntilClosed(connection, stop_);
        return;
    case Kind::StallsInHead:
        SendAll(connection, statusLine + "Content-Type: application/octet-stream\r\n");
        HoldUntilClosed(connection, stop_);
        return;
    case Kind::StallsInBody:
        // half holds the first size/2 bytes, for example 2 of a 5-byte body.
        SendAll(connection, replyHead + half);
        HoldUntilClosed(connection, stop_);
        return;
    case Kind::CutOff:
        SendAll(connection, replyHead + half);
        // Shutdown follows at once, so the client sees the end of the stream before the length it
        // was promised.
        break;
    default:
        SendAll(connection, replyHead + reply.body);
        break;
    }
    // Signals the end of the sending side before the thread closes the socket. Only Full, CutOff
    // and completed Trickles and TricklesBody replies reach this point.
    shutdown(connection, SD_SEND);
}

std::string HttpServer::Decoded(const std::string& target) {
    std::string text;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(target[i + 1]) != 0 &&
            std::isxdigit(target[i + 2]) != 0) {
            // "%41" becomes 'A'; a '%' without two hex digits after it, such as "%4" at the end,
            // is copied as it stands.
            text += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += target[i];
        }
    }
    return text;
}

int PortOf(const std::string& baseUrl) {
    std::size_t colon = baseUrl.rfind(':');
    if (colon == std::string::npos || colon + 1 >= baseUrl.size()) {
        return 0;
    }
    return std::atoi(baseUrl.c_str() + colon + 1);
}

} // namespace instalio::test
