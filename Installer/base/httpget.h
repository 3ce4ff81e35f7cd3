// One HTTP GET on WinINet whose whole run is bounded, for the update query (in MSINETVM.OCX) and
// the cabinet downloads. The platform's calls block, and under Wine their own time-outs bound
// only each single wait, so the request runs on a thread of its own while the calling thread
// waits for it with a deadline, and leaves it behind when a bound has passed.
#pragma once

#include "win.h"

#include <functional>
#include <string>

namespace instalio {

// Takes each part of the response body as it comes; false stops the transfer.
using HttpBodySink = std::function<bool(const char* data, DWORD size)>;

// The bounds of one request. A bound of 0 does not apply; at least one of the two times must.
struct HttpBounds {
    // The whole reply, head and body, must have come within this many ms of the request.
    DWORD totalMs = 0;
    // A low-speed limit: in every `windowMs` from the request on, at least `windowBytes` of the
    // body must come (or the body must end), so the head too must come within `windowMs`.
    DWORD windowMs = 0;
    DWORD windowBytes = 0;
    // The longest body taken.
    ULONGLONG maxBytes = ~0ULL;
};

// Fetches `url` (http or https) afresh, without the cache, and hands its body to `sink`, on the
// calling thread and only until it returns. Returns:
// - 0 when the server answered in full, with its HTTP status in `status` (whatever it is; a body
//   that the head gives a length for, a 64-bit number, came in exactly that length);
// - ERROR_INTERNET_TIMEOUT when a bound of `bounds` has passed before that;
// - ERROR_INTERNET_CONNECTION_ABORTED when the connection ended before the body was whole;
// - ERROR_HTTP_INVALID_SERVER_RESPONSE when the server closed without an answer, gave no valid
//   status, or sent more than the length it gave;
// - ERROR_FILE_TOO_LARGE when the length that the head gives, or the body, is over
//   `bounds.maxBytes` (the body then stops there);
// - ERROR_CANCELLED when the sink stopped the transfer;
// - else the platform's error code (the server cannot be reached, the URL is no HTTP URL, ...).
// A request left behind ends by itself at its next return from the platform; it never calls
// the sink again and touches nothing of the caller's.
DWORD HttpGet(const std::string& url, const HttpBounds& bounds, const HttpBodySink& sink,
              DWORD& status);

} // namespace instalio
