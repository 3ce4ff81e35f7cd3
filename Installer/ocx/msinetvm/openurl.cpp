/*
 * Runs an HTTP GET through HttpGet with a whole-request bound of boundMs, collecting the body
 * chunk by chunk. A body over the length bound or a status outside 200 to 299 leaves response
 * empty with 0 returned; a failed request returns its error code.
 */
#include "openurl.h"

#include "httpget.h"
#include "msinetvm.h"

namespace instalio::msinetvm {

DWORD OpenURL(const std::string& url, std::string& response, DWORD boundMs) {
    response.clear();
    std::string body;
    bool tooLong = false;
    DWORD status = 0;
    HttpBounds bounds;
    bounds.totalMs = boundMs;
    DWORD error = HttpGet(
        url, bounds,
        [&](const char* data, DWORD size) {
            // Tested before appending, so a body of exactly MSINETVM_MAX_RESPONSE_BYTES is kept
            // whole, and one byte more marks it too long.
            tooLong = body.size() + size > MSINETVM_MAX_RESPONSE_BYTES;
            if (!tooLong) {
                body.append(data, size);
            }
            return !tooLong;
        },
        status);
    // Far longer than any answer: the server has no answer.
    if (tooLong) {
        // Tested ahead of error, so whatever HttpGet returns after the refused chunk, the caller
        // sees 0 with response left empty.
        return ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (status >= 200 && status <= 299) {
        response = std::move(body);
    }
    return ERROR_SUCCESS;
}

} // namespace instalio::msinetvm
