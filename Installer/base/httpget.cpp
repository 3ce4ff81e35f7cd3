#include "httpget.h"

#include "errors.h"
#include "owners.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <wininet.h>

namespace instalio {

namespace {

struct CloseInternet {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using ScopedInternet = ScopedResource<HINTERNET, CloseInternet>;

// Bounds every single wait of the request: the connection, sending, and each receive. Set on the
// request handle: WinINet under Wine takes no time-out from the session handle.
void SetTimeouts(HINTERNET request, DWORD milliseconds) {
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        InternetSetOptionA(request, option, &milliseconds, sizeof milliseconds);
    }
}

// A number of the reply's HTTP head into `value`; false when the head has none.
bool QueryNumber(HINTERNET request, DWORD query, DWORD& value) {
    DWORD size = sizeof value;
    return HttpQueryInfoA(request, query | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != 0;
}

// The reply's Content-Length, a decimal number of up to 64 bits (one beyond that reads as the
// largest); false when the head gives none, or no number (the platform then reads the body by
// its own rules).
bool QueryLength(HINTERNET request, ULONGLONG& length) {
    std::string text(32, '\0');
    DWORD size = static_cast<DWORD>(text.size());
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
        text.assign(size + 1, '\0');
        if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text.data(), &size, nullptr)) {
            return false;
        }
    }
    text.resize(size);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    length = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        const auto digit = static_cast<ULONGLONG>(text[i] - '0');
        length = length > (~0ULL - digit) / 10 ? ~0ULL : length * 10 + digit;
    }
    return true;
}

struct UrlParts {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::string host;
    INTERNET_PORT port = 0;
    std::string object; // the path and the query
};

bool CrackUrl(const std::string& url, UrlParts& parts) {
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    std::string path(url.size() + 1, '\0');
    std::string extra(url.size() + 1, '\0');
    URL_COMPONENTSA components = {};
    components.dwStructSize = sizeof components;
    components.lpszHostName = host;
    components.dwHostNameLength = sizeof host;
    components.lpszUrlPath = path.data();
    components.dwUrlPathLength = static_cast<DWORD>(path.size());
    components.lpszExtraInfo = extra.data();
    components.dwExtraInfoLength = static_cast<DWORD>(extra.size());
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &components) ||
        (components.nScheme != INTERNET_SCHEME_HTTP &&
         components.nScheme != INTERNET_SCHEME_HTTPS)) {
        return false;
    }
    parts.scheme = components.nScheme;
    parts.host = host;
    parts.port = components.nPort;
    // The request line cannot hold a blank: each one goes out as %20, as the platform's URL
    // requests send it.
    for (char c : path.substr(0, components.dwUrlPathLength) +
                      extra.substr(0, components.dwExtraInfoLength)) {
        parts.object += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    if (parts.object.empty()) {
        parts.object = "/";
    }
    return true;
}

// The low-speed limit: at least `bytes` of the body in every `window` ms since `start`.
class LowSpeedLimit {
public:
    LowSpeedLimit(ULONGLONG start, DWORD bytes, DWORD window)
        : start_(start), bytes_(bytes), window_(window) {}

    void Add(ULONGLONG now, DWORD size) {
        arrivals_.emplace_back(now, size);
        inArrivals_ += size;
        // Keeps the latest arrivals that make up `bytes_`: the first of them starts the window.
        while (arrivals_.size() > 1 && inArrivals_ - arrivals_.front().second >= bytes_) {
            inArrivals_ -= arrivals_.front().second;
            arrivals_.pop_front();
        }
    }

    // The tick count by which more of the body must have come.
    ULONGLONG Deadline() const {
        if (window_ == 0) {
            return ~0ULL;
        }
        return (inArrivals_ >= bytes_ && !arrivals_.empty() ? arrivals_.front().first : start_) +
               window_;
    }

private:
    ULONGLONG start_;
    ULONGLONG bytes_;
    ULONGLONG window_;
    std::deque<std::pair<ULONGLONG, ULONGLONG>> arrivals_; // tick count, bytes
    ULONGLONG inArrivals_ = 0;
};

// What the request's thread and the caller share. The thread hands the caller one step at a
// time: it fills the step's fields, signals `ready`, and goes on only once `taken` is signalled,
// so that the caller reads the fields while the thread waits. The caller signals `taken` also
// when it leaves the request behind (`abandoned`): from then on nobody reads them.
struct Exchange {
    enum class Step { Head, Data, End };

    UrlParts parts;
    DWORD platformTimeoutMs = 0;
    ScopedHandle ready{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    ScopedHandle taken{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<bool> abandoned{false};

    Step step = Step::End;
    DWORD error = ERROR_SUCCESS; // End
    DWORD status = 0;            // Head
    bool hasLength = false;      // Head
    ULONGLONG length = 0;        // Head
    std::vector<char> data;      // Data
    DWORD size = 0;              // Data
};

// Hands `step` to the caller and waits until it has taken it; false when the caller has left
// the request behind.
bool HandOver(Exchange& exchange, Exchange::Step step) {
    exchange.step = step;
    SetEvent(exchange.ready.get());
    WaitForSingleObject(exchange.taken.get(), INFINITE);
    return !exchange.abandoned;
}

// The request itself, on its own thread: the head, then each part of the body, handed over as
// they come. Returns the error code of its end (ERROR_CANCELLED once left behind).
DWORD Fetch(Exchange& exchange) {
    const UrlParts& parts = exchange.parts;
    ScopedInternet session(
        InternetOpenA("Installer", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.valid()) {
        return LastErrorOr(ERROR_INTERNET_INTERNAL_ERROR);
    }
    ScopedInternet connection(InternetConnectA(session.get(), parts.host.c_str(), parts.port,
                                               nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.valid()) {
        return LastErrorOr(ERROR_INTERNET_CANNOT_CONNECT);
    }
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                  INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
    if (parts.scheme == INTERNET_SCHEME_HTTPS) {
        flags |= INTERNET_FLAG_SECURE;
    }
    ScopedInternet request(HttpOpenRequestA(connection.get(), "GET", parts.object.c_str(), nullptr,
                                            nullptr, nullptr, flags, 0));
    if (!request.valid()) {
        return LastErrorOr(ERROR_INTERNET_INTERNAL_ERROR);
    }
    SetTimeouts(request.get(), exchange.platformTimeoutMs);
    if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) {
        return LastErrorOr(ERROR_INTERNET_CANNOT_CONNECT);
    }
    // A reply without a status never came.
    DWORD status = 0;
    if (!QueryNumber(request.get(), HTTP_QUERY_STATUS_CODE, status) || status < 100 ||
        status > 599) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    }
    exchange.status = status;
    exchange.hasLength = QueryLength(request.get(), exchange.length);
    if (!HandOver(exchange, Exchange::Step::Head)) {
        return ERROR_CANCELLED;
    }
    exchange.data.resize(65536);
    for (;;) {
        // Waits for the next part of the body, then reads only what has come, so that a part is
        // handed over as soon as it is there.
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request.get(), &available, 0, 0)) {
            return LastErrorOr(ERROR_INTERNET_CONNECTION_ABORTED);
        }
        DWORD got = 0;
        if (available > 0 &&
            !InternetReadFile(request.get(), exchange.data.data(),
                              std::min(available, static_cast<DWORD>(exchange.data.size())),
                              &got)) {
            return LastErrorOr(ERROR_INTERNET_CONNECTION_ABORTED);
        }
        if (got == 0) {
            return ERROR_SUCCESS;
        }
        exchange.size = got;
        if (!HandOver(exchange, Exchange::Step::Data)) {
            return ERROR_CANCELLED;
        }
    }
}

struct RequestStart {
    std::shared_ptr<Exchange> exchange;
    HMODULE module = nullptr; // the module of this code, held while the thread runs it
};

// Runs the request and hands over its end. Returns the module to release.
HMODULE RunRequest(RequestStart* parameter) noexcept {
    std::unique_ptr<RequestStart> start(parameter);
    Exchange& exchange = *start->exchange;
    DWORD error = ERROR_NOT_ENOUGH_MEMORY;
    try {
        error = Fetch(exchange);
    } catch (...) { // out of memory: the request fails
    }
    exchange.error = error;
    exchange.step = Exchange::Step::End;
    SetEvent(exchange.ready.get());
    return start->module;
}

DWORD WINAPI RequestThread(void* parameter) {
    HMODULE module = RunRequest(static_cast<RequestStart*>(parameter));
    if (module != nullptr) {
        FreeLibraryAndExitThread(module, 0);
    }
    return 0;
}

// Starts the request's thread. It holds its own reference to the exchange, and one to the module
// whose code it runs (a control library may be unloaded while a request left behind still runs).
DWORD StartRequest(const std::shared_ptr<Exchange>& exchange) {
    auto start = std::make_unique<RequestStart>();
    start->exchange = exchange;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCSTR>(&RequestThread), &start->module);
    ScopedHandle thread(CreateThread(nullptr, 0, RequestThread, start.get(), 0, nullptr));
    if (!thread.valid()) {
        const DWORD error = LastErrorOr(ERROR_NOT_ENOUGH_MEMORY);
        if (start->module != nullptr) {
            FreeLibrary(start->module);
        }
        return error;
    }
    static_cast<void>(start.release()); // the thread's now
    return ERROR_SUCCESS;
}

// The platform's own time-out of each single wait: twice the shortest bound, so that it never
// ends a wait before a bound does (a head cut short by it would be taken as whole); it only ends
// the last wait of a request left behind.
DWORD PlatformTimeout(const HttpBounds& bounds) {
    DWORD shortest = 0;
    for (DWORD bound : {bounds.totalMs, bounds.windowMs}) {
        if (bound != 0 && (shortest == 0 || bound < shortest)) {
            shortest = bound;
        }
    }
    return shortest == 0 ? 60000 : std::min<DWORD>(shortest, MAXDWORD / 2) * 2;
}

// How long to wait from the tick count `now` until `deadline` (the largest value: no deadline).
DWORD WaitLength(ULONGLONG now, ULONGLONG deadline) {
    if (deadline == ~0ULL) {
        return INFINITE;
    }
    return now >= deadline ? 0
                           : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, MAXDWORD - 1));
}

// Signals a request left behind: its thread ends at its next return from the platform.
class LeaveBehind {
public:
    explicit LeaveBehind(Exchange& exchange) : exchange_(exchange) {}
    ~LeaveBehind() {
        if (!ended_) {
            exchange_.abandoned = true;
            SetEvent(exchange_.taken.get());
        }
    }
    LeaveBehind(const LeaveBehind&) = delete;
    LeaveBehind& operator=(const LeaveBehind&) = delete;
    void Ended() { ended_ = true; }

private:
    Exchange& exchange_;
    bool ended_ = false;
};

} // namespace

DWORD HttpGet(const std::string& url, const HttpBounds& bounds, const HttpBodySink& sink,
              DWORD& status) {
    status = 0;
    auto exchange = std::make_shared<Exchange>();
    if (!CrackUrl(url, exchange->parts)) {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    if (!exchange->ready.valid() || !exchange->taken.valid()) {
        return LastErrorOr(ERROR_NOT_ENOUGH_MEMORY);
    }
    exchange->platformTimeoutMs = PlatformTimeout(bounds);
    const ULONGLONG started = GetTickCount64();
    const ULONGLONG until = bounds.totalMs != 0 ? started + bounds.totalMs : ~0ULL;
    if (DWORD error = StartRequest(exchange); error != ERROR_SUCCESS) {
        return error;
    }
    LeaveBehind leave(*exchange);
    LowSpeedLimit lowSpeed(started, bounds.windowBytes, bounds.windowMs);
    bool hasLength = false;
    ULONGLONG length = 0;
    ULONGLONG received = 0;
    for (;;) {
        const ULONGLONG deadline = std::min(until, lowSpeed.Deadline());
        const ULONGLONG now = GetTickCount64();
        const bool passed = now >= deadline;
        const DWORD waited = WaitForSingleObject(exchange->ready.get(), WaitLength(now, deadline));
        if (waited == WAIT_TIMEOUT) {
            if (passed) {
                return ERROR_INTERNET_TIMEOUT;
            }
            continue;
        }
        if (waited != WAIT_OBJECT_0) {
            return LastErrorOr(ERROR_INTERNET_INTERNAL_ERROR);
        }
        // Once a bound has passed, only the end of a reply that had come whole by then counts.
        if (passed && exchange->step != Exchange::Step::End) {
            return ERROR_INTERNET_TIMEOUT;
        }
        switch (exchange->step) {
        case Exchange::Step::End:
            leave.Ended();
            if (exchange->error != ERROR_SUCCESS) {
                return exchange->error;
            }
            // The server ended the body before the length it gave.
            if (hasLength && received < length) {
                return ERROR_INTERNET_CONNECTION_ABORTED;
            }
            return ERROR_SUCCESS;
        case Exchange::Step::Head:
            status = exchange->status;
            hasLength = exchange->hasLength;
            length = exchange->length;
            if (hasLength && length > bounds.maxBytes) {
                return ERROR_FILE_TOO_LARGE;
            }
            break;
        case Exchange::Step::Data:
            received += exchange->size;
            if (hasLength && received > length) {
                return ERROR_HTTP_INVALID_SERVER_RESPONSE;
            }
            if (received > bounds.maxBytes) {
                return ERROR_FILE_TOO_LARGE;
            }
            lowSpeed.Add(GetTickCount64(), exchange->size);
            if (!sink(exchange->data.data(), exchange->size)) {
                return ERROR_CANCELLED;
            }
            break;
        }
        SetEvent(exchange->taken.get());
    }
}

} // namespace instalio
