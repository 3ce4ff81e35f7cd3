// The Internet transfer library's OpenURL, through the program's side of it, against an HTTP
// server of the test on 127.0.0.1.
#include "msinetvm.h"
#include "openurl.h"
#include "transfer.h"

#include "fixture_support.h"
#include "http_server.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace instalio;
using namespace instalio::test;

namespace {

using Kind = HttpReply::Kind;

// Away from the ports of the update tests' servers.
constexpr int kPort = 18089;

// Each test gets a fresh server on kPort; SetUp stops the test before any request if the server is
// not listening or if registering the built library fails.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening()) << "port " << kPort << " is taken";
        ASSERT_TRUE(RegisterBuiltLibrary(MSINETVM_FILE_NAME));
    }
    static std::string Url(const std::string& target) {
        return "http://127.0.0.1:" + std::to_string(kPort) + target;
    }
    HttpServer server{{kPort}};
};

TEST_F(Transfer, OpenURL) {
    struct Case {
        const char* name;
        HttpReply reply;
        bool fails;
        std::string response;
    };
    // Exactly MSINETVM_MAX_RESPONSE_BYTES bytes; the case with one more '7' expects an empty
    // response with no error, so the bound is inclusive.
    const std::string longest(MSINETVM_MAX_RESPONSE_BYTES, '7');
    // HTTP error statuses such as 404 and 500 are not failures here: the call returns 0 and the
    // response comes back empty. The last case declares 4294967338 = 4294967296 + 42 bytes, 4 GiB
    // more than its 42-byte body, and must fail.
    const Case cases[] = {
        {"a body", {200, "20160524134210"}, false, "20160524134210"},
        {"an empty body", {200, ""}, false, ""},
        {"blanks, line ends and zero bytes kept",
         {200, std::string(" 12 \r\n\0x", 8)},
         false,
         std::string(" 12 \r\n\0x", 8)},
        {"no such page", {404, "20160524134210"}, false, ""},
        {"a server error", {500, "0"}, false, ""},
        {"a slow server, within the time-out", {200, "late", Kind::Full, 1500}, false, "late"},
        {"the longest body taken", {200, longest}, false, longest},
        {"a body over the bound", {200, longest + "7"}, false, ""},
        {"no answer", {200, "1", Kind::HangUp}, true, ""},
        {"the answer cut off", {200, std::string(4000, '1'), Kind::CutOff}, true, ""},
        {"a length 4 GiB longer than the body",
         {.body = std::string(42, '1'), .length = "4294967338"},
         true,
         ""},
    };
    // Each case serves its own reply at "/q" just before its request.
    for (const Case& c : cases) {
        server.Serve(kPort, "/q", c.reply);
        // The response starts as "before", so every case, failing ones included, shows that
        // OpenURL replaces it.
        std::string response = "before";
        DWORD error = ocx::OpenURL(Url("/q"), response);
        // Only whether an error code came back is checked here; the exact codes are checked in the
        // bounded test.
        EXPECT_EQ(error != 0, c.fails) << c.name << ": " << error;
        EXPECT_EQ(response, c.response) << c.name;
    }
}

// The milliseconds that `request` took.
template <typename Request> ULONGLONG Timed(Request request) {
    // GetTickCount64 counts in milliseconds and does not wrap, so the difference stays valid.
    const ULONGLONG started = GetTickCount64();
    request();
    return GetTickCount64() - started;
}

// A request whose whole reply has not come within the bound fails, whatever the server sends by
// then; a reply that has, however late or slowly, is taken. The request itself, run with a short
// bound.
TEST_F(Transfer, AReplyNotWholeWithinTheBoundFails) {
    // This short bound is passed to msinetvm::OpenURL directly, so these cases end within seconds.
    constexpr DWORD kBound = 2000;
    const std::string stamps(42, '7');
    auto trickling = [&](Kind kind, int everyMs) {
        return HttpReply{.body = stamps, .kind = kind, .everyMs = everyMs};
    };
    struct Case {
        const char* name;
        HttpReply reply;
        DWORD error;
        std::string response;
        ULONGLONG shortest; // ms
        ULONGLONG longest;
    };
    // kLate is 2000 * 19 / 20 = 1900 ms: a reply that is whole at 1900 ms must still be taken, and
    // the call cannot return before then.
    constexpr ULONGLONG kLate = kBound * 19 / 20;
    const Case cases[] = {
        {"silent", {200, stamps, Kind::Silent}, 12002, "", kBound - 100, kBound + 1000},
        {"stalls in its head",
         {200, stamps, Kind::StallsInHead},
         12002,
         "",
         kBound - 100,
         kBound + 1000},
        {"stalls in its body",
         {200, stamps, Kind::StallsInBody},
         12002,
         "",
         kBound - 100,
         kBound + 1000},
        {"trickles its whole reply", trickling(Kind::Trickles, 100), 12002, "", kBound - 100,
         kBound + 1000},
        {"trickles its body", trickling(Kind::TricklesBody, 100), 12002, "", kBound - 100,
         kBound + 1000},
        {"trickles chunks", trickling(Kind::TricklesChunks, 100), 12002, "", kBound - 100,
         kBound + 1000},
        {"a whole reply late, within the bound",
         {200, stamps, Kind::Full, int(kLate)},
         0,
         stamps,
         kLate,
         kBound + 1000},
        {"a whole reply trickled within the bound", trickling(Kind::Trickles, 5), 0, stamps, 500,
         kBound + 1000},
    };
    for (const Case& c : cases) {
        server.Serve(kPort, "/q", c.reply);
        std::string response = "before";
        // error starts at 1, so an expected 0 shows that the call set it.
        DWORD error = 1;
        ULONGLONG took = Timed([&] { error = msinetvm::OpenURL(Url("/q"), response, kBound); });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(response, c.response) << c.name;
        EXPECT_GE(took, c.shortest) << c.name;
        // Failing cases must end between kBound - 100 = 1900 and kBound + 1000 = 3000 ms.
        EXPECT_LE(took, c.longest) << c.name;
    }
}

// The library's own bound holds under the platform: a server that sends its whole reply, head
// included, one byte every 15 s.
TEST_F(Transfer, TheLibraryEndsARequestAtItsBound) {
    // At one byte every 15 s, even the head never completes within the library's own time-out.
    server.Serve(kPort, "/q", {.body = "1", .kind = Kind::Trickles, .everyMs = 15000});
    std::string response = "before";
    DWORD error = 0;
    // No bound is given here, so the library's default, MSINETVM_TIMEOUT_MILLISECONDS, applies.
    ULONGLONG took = Timed([&] { error = ocx::OpenURL(Url("/q"), response); });
    EXPECT_EQ(error, 12002u);
    EXPECT_EQ(response, "");
    EXPECT_GE(took, MSINETVM_TIMEOUT_MILLISECONDS - 100);
    EXPECT_LE(took, MSINETVM_TIMEOUT_MILLISECONDS + 3000);
}

TEST_F(Transfer, OpenURLOfAServerThatIsNotThere) {
    std::string response = "before";
    std::vector<ShownBox> boxes = BoxesShownBy([&] {
        EXPECT_EQ(ocx::OpenURL("http://127.0.0.1:1/q", response), 12029u); // cannot connect
    });
    // The failure is reported only through the return code and the empty response, never through a
    // message box.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(response, "");
}

} // namespace
