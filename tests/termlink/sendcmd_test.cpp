// TERMPRO_SENDCMD through the scriptable transport: attempts, pauses, retries, code mapping,
// numbering, size limits and reply truncation.
#include "termlink_fixture.h"

#include <cstring>
#include <string>

using namespace scripted;

namespace {

// Marks a script entry for which no reply is sent, so that attempt runs into its time-out.
constexpr int kSilent = -1;
// Request code the cases treat as an ordinary, retryable command.
constexpr std::uint16_t kCommand = 1010;

// Answers each request but the connect with the next code of the list
// (the last one repeats); kSilent sends nothing.
void AnswerWith(Terminal& terminal, const std::vector<int>& codes, const Bytes& payload = {}) {
    // The lambda is copied into the responder, so the position in the list lives behind a shared
    // pointer that every copy and every call share.
    auto next = std::make_shared<std::size_t>(0);
    terminal.SetResponder([&terminal, codes, payload, next](const Packet& request) {
        // Connect requests and the REPLY_OK packets the library itself sends go to the default
        // handling, so they never use up a script entry.
        if (request.code() == CMD_CONNECT || request.code() == REPLY_OK) {
            terminal.DefaultRespond(request);
            return;
        }
        // The index sticks at the last entry: with {busy, REPLY_OK}, the first request is answered
        // busy and every later one OK.
        int code = codes[std::min(*next, codes.size() - 1)];
        ++*next;
        if (code != kSilent) {
            terminal.Reply(request, static_cast<std::uint16_t>(code), payload);
        }
    });
}

// Keeps the sequence numbers of all requests but the connect, so a case can see how many attempts
// went out and when the number moved on.
std::vector<int> NumbersOf(const std::vector<Packet>& packets) {
    std::vector<int> numbers;
    for (const Packet& p : packets) {
        if (p.code() != CMD_CONNECT) {
            numbers.push_back(p.number());
        }
    }
    return numbers;
}

// One call of TERMPRO_SENDCMD on a fresh connection, with the script of answers and what the call
// must produce.
struct SendCase {
    const char* what;
    std::uint16_t request;
    int capacity;
    int timeout;
    std::vector<int> answers;
    // The code is passed as uint16_t, and negative error codes come back in it, so it is compared
    // as int16_t.
    int expectedCode; // as int16_t
    int expectedResult;
    std::vector<int> expectedNumbers; // of the requests sent
    // Without a reader each attempt pauses 200 ms and then reads with the time-out; a busy
    // answer adds 200 ms. A call that ends in a retry case pauses 100 ms after it, the last
    // call too.
    int elapsedMs;
};

class SendCmdTest : public TermlinkTest {};

TEST_F(SendCmdTest, AttemptsRetriesAndCodesWithoutReader) {
    const int busy = REPLY_BUSY;
    // Worked time for "silent, capacity 0": each attempt is 200 ms of pause plus a 30 ms read, two
    // attempts per call and two calls make 4 * 230, plus 100 ms after each call. The numbers {1,
    // 1, 2, 2} show that attempts of one call repeat its number and the second call takes the next
    // one.
    const SendCase cases[] = {
        {"reply", kCommand, 16, 50, {REPLY_OK}, REPLY_OK, 0x12, {1}, 200},
        {"silent, capacity 0: 2 attempts, 2 calls",
         kCommand,
         0,
         30,
         {kSilent},
         ERR_NO_REPLY,
         -2,
         {1, 1, 2, 2},
         4 * 230 + 2 * 100},
        {"silent, capacity 16: 4 attempts, 2 calls",
         kCommand,
         16,
         10,
         {kSilent},
         ERR_NO_REPLY,
         -2,
         {1, 1, 1, 1, 2, 2, 2, 2},
         8 * 210 + 2 * 100},
        {"time-out 0: one attempt, one call",
         kCommand,
         16,
         0,
         {kSilent},
         ERR_NO_REPLY,
         -2,
         {1},
         200 + 100},
        {"disconnect always ends OK", CMD_DISCONNECT, 0, 30, {kSilent}, REPLY_OK, -2, {1}, 230},
        {"16 is never retried", 16, 0, 30, {kSilent}, ERR_NO_REPLY, -2, {1, 1}, 460},
        {"busy every time",
         kCommand,
         0,
         30,
         {busy},
         ERR_NO_REPLY,
         -2,
         {1, 1, 2, 2},
         4 * 400 + 2 * 100},
        {"busy, then reply", kCommand, 0, 30, {busy, REPLY_OK}, REPLY_OK, 0x12, {1, 1}, 600},
        {"no data without capacity reads OK",
         kCommand,
         0,
         30,
         {REPLY_OK_NO_DATA},
         REPLY_OK,
         0x12,
         {1},
         200},
        {"no data to a data request: retried once",
         kCommand,
         16,
         30,
         {REPLY_OK_NO_DATA},
         REPLY_OK_NO_DATA,
         0x12,
         {1, 2},
         2 * 200 + 2 * 100},
        {"no data to 17 stays", 17, 16, 30, {REPLY_OK_NO_DATA}, REPLY_OK_NO_DATA, 0x12, {1}, 200},
        {"error is final", kCommand, 16, 30, {REPLY_ERROR}, REPLY_ERROR, 0x12, {1}, 200},
        {"unsupported is final", kCommand, 16, 30, {REPLY_UNSUPPORTED}, -1, 0x12, {1}, 200},
    };
    // Each case resets the terminal and opens a new connection, so request numbering starts again
    // at 1.
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.what);
        terminal().Reset();
        TermConnection* connection = Open(false);
        ASSERT_NE(connection, nullptr);
        AnswerWith(terminal(), c.answers, {1, 2, 3, 4});

        std::uint16_t code = c.request;
        // Sixteen bytes cover the largest capacity among the cases.
        std::uint8_t data[16] = {};
        Stopwatch watch;
        // The arguments are the connection, the code (in and out), the buffer, the reply capacity,
        // the length of the payload to send (0 here) and the time-out.
        int result = TERMPRO_SENDCMD(connection, &code, data, c.capacity, 0, c.timeout);
        // On success the result is the session field of the reply, which is 0x12 after Reset.
        EXPECT_EQ(static_cast<std::int16_t>(code), static_cast<std::int16_t>(c.expectedCode));
        EXPECT_EQ(result, c.expectedResult);
        EXPECT_EQ(NumbersOf(terminal().Requests()), c.expectedNumbers);
        EXPECT_EQ(watch.ElapsedMs(), c.elapsedMs);
        Close(connection);
    }
}

// Open(true) starts the connection's reader thread, which changes the timing of the attempts.
TEST_F(SendCmdTest, WithReaderThread) {
    TermConnection* connection = Open(true);
    ASSERT_NE(connection, nullptr);

    AnswerWith(terminal(), {REPLY_BUSY, REPLY_OK}, {9, 8, 7});
    std::uint16_t code = kCommand;
    std::uint8_t data[4] = {};
    Stopwatch watch;
    // With the reader, only the 200 ms pause after the busy answer counts; the 200 ms before each
    // read seen without a reader does not occur.
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, data, sizeof data, 0, 500), 0x12);
    EXPECT_EQ(code, REPLY_OK);
    EXPECT_EQ(watch.ElapsedMs(), 200) << "busy pause";
    // The reply payload {9, 8, 7} is copied into the caller's buffer.
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[2], 7);

    // With a reader, a time-out of 0 still waits 5000 ms for the reply, once (and pauses 100 ms
    // after the call that ends without a reply).
    AnswerWith(terminal(), {kSilent});
    code = kCommand;
    Stopwatch silent;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, data, sizeof data, 0, 0), -2);
    EXPECT_EQ(static_cast<std::int16_t>(code), ERR_NO_REPLY);
    EXPECT_EQ(silent.ElapsedMs(), 5000 + 100);
    // Restores the default responder so that the disconnect at teardown gets its REPLY_OK.
    terminal().SetResponder(nullptr); // answer the disconnect
}

// While Send returns 0, the connection keeps the request number instead of moving on.
TEST_F(SendCmdTest, FailedSendsLeaveTheNumberUnchanged) {
    TermConnection* connection = Open(false);
    ASSERT_NE(connection, nullptr);
    terminal().SetSendResult(0);
    std::uint16_t code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, nullptr, 0, 0, 30), -2);
    EXPECT_EQ(static_cast<std::int16_t>(code), ERR_NO_REPLY);

    terminal().SetSendResult(1);
    AnswerWith(terminal(), {REPLY_OK});
    code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, nullptr, 0, 0, 30), 0x12);
    // The failed sends and the following good request all carry number 1.
    EXPECT_EQ(NumbersOf(terminal().Requests()), (std::vector<int>{1, 1, 1, 1, 1}));
}

// A reply whose number is below the request's is dropped; equal or higher numbers are taken, and
// the result is the reply's session field 0x33.
TEST_F(SendCmdTest, ReplyNumbersBelowTheRequestAreIgnored) {
    TermConnection* connection = Open(false);
    ASSERT_NE(connection, nullptr);
    for (int delta : {-1, 0, 5}) {
        SCOPED_TRACE(delta);
        // DeliverPacket is used instead of Reply so the reply can carry any number.
        terminal().SetResponder([&](const Packet& request) {
            auto number = static_cast<std::uint16_t>(request.number() + delta);
            terminal().DeliverPacket(REPLY_OK, 0x33, number);
        });
        std::uint16_t code = kCommand;
        // A time-out of 0 gives one attempt, so a dropped reply ends the call with -2.
        int result = TERMPRO_SENDCMD(connection, &code, nullptr, 0, 0, 0);
        EXPECT_EQ(result, delta < 0 ? -2 : 0x33);
    }
}

// Without a reader, an attempt reads and drops what is not its reply until its time is up: a
// late copy of a reply, or an event (acknowledged), left in the transport costs nothing lasting.
TEST_F(SendCmdTest, StrayPacketsCostNoAttemptWithoutReader) {
    // Two ways of leaving extra packets in the transport while 40 requests run one after another.
    struct {
        const char* what;
        bool copyOfReply5;
        bool events; // after the replies to 3 of every 20 requests
    } cases[] = {{"a late copy of reply 5", true, false}, {"events at 15 %", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        terminal().Reset();
        TermConnection* connection = Open(false);
        ASSERT_NE(connection, nullptr);
        int events = 0;
        // Each reply carries the low byte of its request's number, so the test can tell which
        // request a reply belongs to.
        terminal().SetResponder([&](const Packet& p) {
            if (p.code() != kCommand) {
                terminal().DefaultRespond(p);
                return;
            }
            const auto number = static_cast<std::uint8_t>(p.number());
            terminal().Reply(p, REPLY_OK, {number});
            // The second copy of reply 5 stays queued and is met by the next call, which has to
            // drop it.
            if (c.copyOfReply5 && number == 5) {
                terminal().Reply(p, REPLY_OK, {number});
            }
            // Numbers 2, 9 and 15 of every 20 get an event, which makes six events over 40
            // requests.
            if (c.events && (number % 20 == 2 || number % 20 == 9 || number % 20 == 15)) {
                terminal().DeliverPacket(EVENT_PACKET, 7, number);
                ++events;
            }
        });
        for (int i = 1; i <= 40; ++i) {
            const std::size_t before = terminal().Requests().size();
            std::uint16_t code = kCommand;
            std::uint8_t reply = 0;
            EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, &reply, 1, 0, 30), 0x12) << i;
            EXPECT_EQ(code, REPLY_OK) << i;
            EXPECT_EQ(reply, i) << i;
            // Exactly one request per call: no stray packet caused another attempt.
            EXPECT_EQ(terminal().Requests().size(), before + 1) << "attempts of " << i;
        }
        // Sent packets that are not requests are the library's REPLY_OK packets, one for each
        // event it acknowledged.
        EXPECT_EQ(terminal().Sent().size() - terminal().Requests().size(),
                  static_cast<std::size_t>(events))
            << "every event acknowledged";
        Close(connection);
    }
}

// Only the exact names "TCP/IP" and "TCP" allow 65528 payload bytes; "tcp", "TC" and UDP allow
// 1024.
TEST_F(SendCmdTest, PayloadLimitFollowsTheTransportName) {
    struct {
        const char* name;
        int largest;
    } cases[] = {{"UDP", 1024}, {"TCP/IP", 65528}, {"TCP", 65528}, {"tcp", 1024}, {"TC", 1024}};
    // Large enough for one byte past the biggest limit.
    std::vector<std::uint8_t> payload(65536, 0xAB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal().Reset();
        terminal().SetName(c.name);
        TermConnection* connection = Open(false);
        ASSERT_NE(connection, nullptr);
        AnswerWith(terminal(), {REPLY_OK});

        std::uint16_t code = kCommand;
        EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, payload.data(), 0, c.largest, 30), 0x12);
        EXPECT_EQ(code, REPLY_OK);
        // The connect and this request.
        ASSERT_EQ(terminal().Requests().size(), 2U);
        // A packet is the 8-byte header plus the payload.
        EXPECT_EQ(terminal().Requests().back().bytes().size(),
                  static_cast<std::size_t>(c.largest + 8));

        code = kCommand;
        // One byte over the limit: result 0 with ERR_SEND_FAILED in the code, and no request goes
        // out.
        EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, payload.data(), 0, c.largest + 1, 30), 0);
        EXPECT_EQ(static_cast<std::int16_t>(code), ERR_SEND_FAILED);
        EXPECT_EQ(terminal().Requests().size(), 2U) << "nothing goes out";
        Close(connection);
    }
}

// A 100-byte reply read with capacity 16 fills data[0..15] with 1..16; data[16] keeps its 0xEE
// fill, showing nothing is written past the capacity.
TEST_F(SendCmdTest, ReplyIsCutToTheCapacity) {
    TermConnection* connection = Open(false);
    ASSERT_NE(connection, nullptr);
    Bytes payload(100);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i + 1);
    }
    AnswerWith(terminal(), {REPLY_OK}, payload);
    std::uint8_t data[32];
    std::memset(data, 0xEE, sizeof data);
    std::uint16_t code = kCommand;
    TERMPRO_SENDCMD(connection, &code, data, 16, 0, 30);
    EXPECT_EQ(code, REPLY_OK);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[15], 16);
    EXPECT_EQ(data[16], 0xEE);
}

// A CMD_DATA_CHUNK request with data prints a trace line only when the terminal answers
// REPLY_ERROR.
TEST_F(SendCmdTest, TraceLineForARefusedChunkWithData) {
    TermConnection* connection = Open(false);
    ASSERT_NE(connection, nullptr);
    for (int answer : {REPLY_ERROR, REPLY_OK}) {
        AnswerWith(terminal(), {answer}, {1, 2});
        std::uint16_t code = CMD_DATA_CHUNK;
        std::uint8_t data[8] = {};
        testing::internal::CaptureStdout();
        TERMPRO_SENDCMD(connection, &code, data, sizeof data, 0, 30);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, answer == REPLY_ERROR ? "haha\n" : "") << answer;
    }
}

// A null connection gives ERR_SEND_FAILED as result and in the code; a null code pointer gives the
// same result; a payload length with null data returns 0 and leaves ERR_SEND_FAILED in the code.
TEST_F(SendCmdTest, NullArgumentsAreRefused) {
    std::uint16_t code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(nullptr, &code, nullptr, 0, 0, 10), ERR_SEND_FAILED);
    EXPECT_EQ(static_cast<std::int16_t>(code), ERR_SEND_FAILED);
    TermConnection* connection = Open(false);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(TERMPRO_SENDCMD(connection, nullptr, nullptr, 0, 0, 10), ERR_SEND_FAILED);
    code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, nullptr, 0, 4, 10), 0) << "payload without data";
    EXPECT_EQ(static_cast<std::int16_t>(code), ERR_SEND_FAILED);
}

} // namespace
