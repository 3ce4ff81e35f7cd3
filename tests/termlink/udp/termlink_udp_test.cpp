// termlink end to end: the library (through termlink.h only) talks over the UDP transport to
// the simulated terminal on 127.0.0.1.
#include "terminal_server.h"
#include "termlink.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using termsim::Event;
using termsim::TerminalModel;
using termsim::TerminalServer;

// Serves as the connection time-out in TERMPRO_INIT, the time-out of every command, and the
// longest the helpers wait for events or acknowledgements.
constexpr int kTimeoutMs = 2000;
constexpr std::uint32_t kPassword = 0x12345678;

// TERMPRO_SENDCMD writes its result code as an unsigned 16-bit value, so it is reinterpreted as
// signed before it is compared with negative errors such as ERR_SEND_FAILED.
std::int16_t Signed(std::uint16_t code) {
    return static_cast<std::int16_t>(code);
}

// Every event that reached a callback, from any connection.
struct EventLog {
    // value is the callbackValue given to Open, so tests can tell connections apart; payload keeps
    // exactly `length` bytes, including any NUL.
    struct Entry {
        int value;
        int id;
        std::string payload;
    };

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Entry> entries;

    // Waits at most kTimeoutMs and returns a copy of whatever has arrived by then, which may be
    // fewer than `count`, so callers check the size themselves.
    std::vector<Entry> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, std::chrono::milliseconds(kTimeoutMs),
                         [&] { return entries.size() >= count; });
        return entries;
    }
};

// Global because the callback is a plain function with no context pointer; SetUp clears it for
// each test.
EventLog g_events;

// Appends under the lock and notifies after releasing it, so WaitFor's predicate sees the new
// entry; the return value is always 0.
int TERMLINK_CALL OnEvent(int value, int id, int length, const unsigned char* payload) {
    {
        std::lock_guard<std::mutex> lock(g_events.mutex);
        g_events.entries.push_back({value, id,
                                    std::string(reinterpret_cast<const char*>(payload),
                                                static_cast<std::size_t>(length))});
    }
    g_events.arrived.notify_all();
    return 0;
}

// Copies the text into the event payload; `number` and `copies` go to the terminal model
// unchanged, and RepeatedEventAfterACommandIsDeliveredOnce uses copies = 2 to get the same event
// twice.
Event MakeEvent(std::uint16_t id, const std::string& text, std::optional<std::uint16_t> number,
                int copies = 1) {
    Event event;
    event.id = id;
    event.payload.assign(text.begin(), text.end());
    event.number = number;
    event.copies = copies;
    return event;
}

// Each test starts its own terminal server; open_ holds the connections the test has not closed,
// so TearDown can close them even after a failed assertion.
class UdpSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_events.mutex);
        g_events.entries.clear();
    }
    void TearDown() override {
        for (TermConnection* c : open_) {
            TERMPRO_CLOSE(c);
        }
    }

    // Sample commands are added through With before Start, so they are in place before any
    // connection exists.
    void StartTerminal(termsim::Settings settings = {}) {
        server_ = std::make_unique<TerminalServer>(settings);
        server_->With([](TerminalModel& model) { model.AddSampleCommands(); });
        ASSERT_TRUE(server_->Start());
    }

    // Only a successful open is recorded in open_; the password is passed as an int bit for bit,
    // and callbackValue comes back as EventLog::Entry::value.
    TermConnection* Open(bool withCallback, std::uint32_t password = 0, int callbackValue = 1) {
        TermConnection* c =
            TERMPRO_INIT(UDPTRANSPORT_FILE, server_->port(), 0, 0, withCallback ? OnEvent : nullptr,
                         callbackValue, static_cast<int>(password), kTimeoutMs);
        if (c != nullptr) {
            open_.push_back(c);
        }
        return c;
    }

    // Removes the connection from open_ before closing it, so TearDown does not close it a second
    // time.
    void Close(TermConnection* c) {
        std::erase(open_, c);
        TERMPRO_CLOSE(c);
    }

    // Takes the largest key of the model's sessions; the tests treat it as the session created by
    // the most recent Open.
    std::uint16_t LatestSession() {
        return server_->With([](TerminalModel& m) { return m.sessions().rbegin()->first; });
    }

    // Counts every acknowledgement the model has received from all connections since the server
    // started, not only those of one session.
    bool WaitForAcknowledgements(std::size_t count) {
        return server_->WaitUntil(
            [count](const TerminalModel& m) { return m.acknowledgements().size() >= count; },
            kTimeoutMs);
    }

    std::unique_ptr<TerminalServer> server_;
    std::vector<TermConnection*> open_;
};

// Each pass opens a fresh connection and checks its session id against the one the model recorded.
TEST_F(UdpSession, CommandsRunWithAndWithoutCallback) {
    StartTerminal();
    for (const bool withCallback : {false, true}) {
        SCOPED_TRACE(withCallback ? "with callback" : "without callback");
        TermConnection* c = Open(withCallback);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(TERMPRO_LASTERROR(), TERMPRO_INIT_OK);
        const std::uint16_t session = LatestSession();

        // The largest request a "UDP" transport carries, echoed back whole.
        std::vector<std::uint8_t> data(1024);
        // The byte pattern i * 13 wraps modulo 256, so every position holds a known value and an
        // echo can be checked against `sent` byte for byte.
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>(i * 13);
        }
        const std::vector<std::uint8_t> sent = data;
        std::uint16_t code = termsim::kCmdEcho;
        // From these calls, the fourth argument is the reply capacity and the fifth the request
        // length; success returns the session id, and failure returns 0.
        EXPECT_EQ(TERMPRO_SENDCMD(c, &code, data.data(), 1024, 1024, kTimeoutMs), session);
        EXPECT_EQ(code, REPLY_OK);
        EXPECT_EQ(data, sent);

        // One byte more does not go out at all.
        const int echoes =
            server_->With([](TerminalModel& m) { return m.Count(termsim::kCmdEcho); });
        // A 1025-byte request with no reply room is refused before sending, so the model's echo
        // count must stay unchanged.
        std::vector<std::uint8_t> tooLarge(1025);
        code = termsim::kCmdEcho;
        EXPECT_EQ(TERMPRO_SENDCMD(c, &code, tooLarge.data(), 0, 1025, kTimeoutMs), 0);
        EXPECT_EQ(Signed(code), ERR_SEND_FAILED);
        EXPECT_EQ(server_->With([](TerminalModel& m) { return m.Count(termsim::kCmdEcho); }),
                  echoes);

        // A reply is cut to the capacity.
        char text[16] = {};
        // No request bytes and a capacity of 7: the terminal name is cut to 7 bytes, and text
        // stays NUL-terminated because it was zero-filled.
        code = termsim::kCmdInfo;
        EXPECT_EQ(TERMPRO_SENDCMD(c, &code, text, 7, 0, kTimeoutMs), session);
        EXPECT_EQ(code, REPLY_OK);
        EXPECT_STREQ(text, std::string(termsim::kTerminalName, 7).c_str());

        // Command 77 is not among the sample commands, so the terminal answers REPLY_UNSUPPORTED;
        // the return value is not checked.
        code = 77;
        TERMPRO_SENDCMD(c, &code, nullptr, 0, 0, kTimeoutMs);
        EXPECT_EQ(code, REPLY_UNSUPPORTED);

        // The close must reach the terminal as a disconnect, which the model marks on the session.
        Close(c);
        EXPECT_TRUE(server_->WaitUntil(
            [session](const TerminalModel& m) { return m.FindSession(session)->disconnected; },
            kTimeoutMs));
    }
}

// The case table covers both callback modes, a password one bit off (kPassword ^ 0x100), and an
// unrelated one.
TEST_F(UdpSession, AuthenticationChecksThePassword) {
    termsim::Settings settings;
    settings.requireAuthentication = true;
    settings.password = kPassword;
    StartTerminal(settings);
    struct Case {
        std::uint32_t password;
        bool withCallback;
        bool opens;
    };
    const Case cases[] = {
        {kPassword, true, true},
        {kPassword, false, true},
        {kPassword ^ 0x100, true, false},
        {0x87654321, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << k.password << " callback " << k.withCallback);
        TermConnection* c = Open(k.withCallback, k.password);
        EXPECT_EQ(c != nullptr, k.opens);
        // TERMPRO_LASTERROR tells a rejected password apart from other init failures.
        EXPECT_EQ(TERMPRO_LASTERROR(), k.opens ? TERMPRO_INIT_OK : TERMPRO_INIT_AUTHENTICATION);
        // A rejected open still leaves a session in the model, which must show authenticated as
        // false.
        const std::uint16_t session = LatestSession();
        EXPECT_EQ(
            server_->With([&](TerminalModel& m) { return m.FindSession(session)->authenticated; }),
            k.opens);
        if (c != nullptr) {
            std::uint16_t code = termsim::kCmdInfo;
            TERMPRO_SENDCMD(c, &code, nullptr, 0, 0, kTimeoutMs);
            EXPECT_EQ(code, REPLY_OK);
            Close(c);
        }
    }
}

// The first session id is fixed so the acknowledgement can be compared with a constant byte array.
TEST_F(UdpSession, EventReachesTheCallbackAndIsAcknowledged) {
    termsim::Settings settings;
    settings.firstSessionId = 0x0012;
    StartTerminal(settings);
    ASSERT_NE(Open(true, 0, 5), nullptr);
    ASSERT_EQ(LatestSession(), 0x0012);

    ASSERT_TRUE(server_->SendEvent(0x0012, MakeEvent(7, "badge 0042 in", 5)));
    const auto events = g_events.WaitFor(1);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].value, 5);
    EXPECT_EQ(events[0].id, 7);
    EXPECT_EQ(events[0].payload, "badge 0042 in");

    ASSERT_TRUE(WaitForAcknowledgements(1));
    const auto ack = server_->With([](TerminalModel& m) { return m.acknowledgements()[0]; });
    // The acknowledgement is compared whole, so its header must carry the fixed session and the
    // event's number exactly.
    const std::array<std::uint8_t, 8> expected = {0xD0, 0x07, 0x18, 0xF8, 0x12, 0x00, 0x05, 0x00};
    EXPECT_EQ(ack.bytes, expected);
}

TEST_F(UdpSession, RepeatedEventAfterACommandIsDeliveredOnce) {
    StartTerminal();
    // The terminal sends the same event twice after its reply, as after a lost acknowledgement.
    server_->With([](TerminalModel& m) {
        // Command 60 replies and then has the terminal send the same event twice.
        m.SetCommand(60, [](termsim::Responder& r) {
            r.Reply(REPLY_OK);
            r.SendEvent(MakeEvent(3, "door open", std::nullopt, 2));
        });
    });
    TermConnection* c = Open(true);
    ASSERT_NE(c, nullptr);
    std::uint16_t code = 60;
    TERMPRO_SENDCMD(c, &code, nullptr, 0, 0, kTimeoutMs);
    EXPECT_EQ(code, REPLY_OK);

    // Both copies are acknowledged alike; the callback runs for the first only.
    ASSERT_TRUE(WaitForAcknowledgements(2));
    const auto acks = server_->With([](TerminalModel& m) { return m.acknowledgements(); });
    EXPECT_EQ(acks[0].bytes, acks[1].bytes);
    EXPECT_EQ(acks[0].session, LatestSession());
    EXPECT_EQ(g_events.WaitFor(1).size(), 1U);

    // The next event, with its own number, is delivered.
    ASSERT_TRUE(server_->SendEvent(LatestSession(), MakeEvent(4, "door closed", std::nullopt)));
    const auto events = g_events.WaitFor(2);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].payload, "door open");
    EXPECT_EQ(events[1].payload, "door closed");
}

// Connections get callback values 1 and 2, and both events use id 1 and number 9, so only
// per-session bookkeeping keeps the second event from being dropped as a repeat.
TEST_F(UdpSession, EventsOfTwoConnectionsAreKeptApart) {
    StartTerminal();
    ASSERT_NE(Open(true, 0, 1), nullptr);
    const std::uint16_t first = LatestSession();
    ASSERT_NE(Open(true, 0, 2), nullptr);
    const std::uint16_t second = LatestSession();

    // The same event number from two terminals' sessions is two events, not a repeat.
    ASSERT_TRUE(server_->SendEvent(first, MakeEvent(1, "badge 1", 9)));
    // Waiting for the first acknowledgement before the second event keeps the order of events in
    // g_events fixed.
    ASSERT_TRUE(WaitForAcknowledgements(1));
    ASSERT_TRUE(server_->SendEvent(second, MakeEvent(1, "badge 2", 9)));
    ASSERT_TRUE(WaitForAcknowledgements(2));
    const auto events = g_events.WaitFor(2);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[0].payload, "badge 1");
    EXPECT_EQ(events[1].value, 2);
    EXPECT_EQ(events[1].payload, "badge 2");
}

// Under load, against a terminal that repeats its replies, sends copies of them late and events
// between them: every transaction gets its own reply (a copy of an earlier one is never taken,
// nor is the reply overwritten while it is copied out).
TEST_F(UdpSession, LateCopiesOfRepliesAndEventsUnderLoad) {
    // Four connections each run 1500 echoed transactions on their own thread.
    constexpr std::uint16_t kCmdCounted = 61;
    constexpr int kConnections = 4;
    constexpr int kTransactions = 1500;
    StartTerminal();
    // Of every 20 requests (by number): one reply goes out twice, one comes after a late copy of
    // the reply before it, and one is followed by an event.
    auto lastReplies = std::make_shared<std::map<std::uint16_t, std::vector<std::uint8_t>>>();
    // lastReplies is shared through a shared_ptr that the command lambda holds, keyed by session
    // id, so each connection's late copy repeats its own previous reply.
    server_->With([lastReplies](TerminalModel& m) {
        m.SetCommand(kCmdCounted, [lastReplies](termsim::Responder& r) {
            const std::uint16_t number = r.request.header.number;
            std::vector<std::uint8_t>& last = (*lastReplies)[r.session.id];
            // For numbers ending in 13, a copy of the previous reply goes out first with number -
            // 1; it is skipped while that session has no previous reply.
            if (number % 20 == 13 && !last.empty()) {
                r.SendPacket(REPLY_OK, r.session.id, static_cast<std::uint16_t>(number - 1), last);
            }
            r.Reply(REPLY_OK, r.request.payload);
            if (number % 20 == 7) {
                r.Reply(REPLY_OK, r.request.payload);
            }
            if (number % 20 == 17) {
                r.SendEvent(MakeEvent(9, "event", std::nullopt));
            }
            last.assign(r.request.payload.begin(), r.request.payload.end());
        });
    });
    std::vector<TermConnection*> connections;
    for (int k = 0; k < kConnections; ++k) {
        connections.push_back(Open(true, 0, k));
        ASSERT_NE(connections.back(), nullptr);
    }

    std::array<int, kConnections> wrong{};
    std::vector<std::thread> threads;
    threads.reserve(kConnections);
    for (int k = 0; k < kConnections; ++k) {
        threads.emplace_back([&, k] {
            for (std::uint32_t i = 0; i < kTransactions; ++i) {
                // The connection index sits in the top byte and the counter in the rest, e.g. k =
                // 2, i = 5 gives 0x02000005, so a reply that belongs to another connection or
                // transaction cannot match.
                const std::uint32_t sent = (static_cast<std::uint32_t>(k) << 24) | i;
                std::uint32_t data = sent;
                std::uint16_t code = kCmdCounted;
                TERMPRO_SENDCMD(connections[k], &code, &data, sizeof data, sizeof data, kTimeoutMs);
                // Each thread counts only in its own slot of wrong, so the threads share no
                // counter.
                if (code != REPLY_OK || data != sent) {
                    ++wrong[k];
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int k = 0; k < kConnections; ++k) {
        EXPECT_EQ(wrong[k], 0) << "connection " << k;
    }
    // Requests 1 to 1500 of each connection: 75 of them end in 17.
    constexpr std::size_t kEvents = std::size_t{kConnections} * 75;
    EXPECT_EQ(g_events.WaitFor(kEvents).size(), kEvents);
}

// A callback may close its own connection, as on a "terminal going away" event: the close ends
// the session from the reader thread and returns, and the record goes after the callback.
std::atomic<TermConnection*> g_closing{nullptr};
// -1 means the callback has not finished its close yet.
std::atomic<std::int64_t> g_closeMs{-1};

// The exchange clears g_closing, so only the first event closes the connection; the time measured
// covers just the close made from the reader thread.
int TERMLINK_CALL CloseOnEvent(int, int, int, const unsigned char*) {
    const auto start = std::chrono::steady_clock::now();
    TERMPRO_CLOSE(g_closing.exchange(nullptr));
    g_closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    return 0;
}

TEST_F(UdpSession, CallbackClosesItsOwnConnection) {
    StartTerminal();
    // Three rounds show that closing from the callback works repeatedly on the same server.
    for (int round = 0; round < 3; ++round) {
        g_closeMs = -1;
        g_closing =
            TERMPRO_INIT(UDPTRANSPORT_FILE, server_->port(), 0, 0, CloseOnEvent, 0, 0, kTimeoutMs);
        ASSERT_NE(g_closing.load(), nullptr);
        const std::uint16_t session = LatestSession();
        ASSERT_TRUE(server_->SendEvent(session, MakeEvent(1, "going away", std::nullopt)));
        EXPECT_TRUE(server_->WaitUntil(
            [session](const TerminalModel& m) { return m.FindSession(session)->disconnected; },
            kTimeoutMs));
        // The 8 s polling limit is longer than the 5010 ms bound, so a slow close is measured and
        // reported instead of cut off.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (g_closeMs < 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(g_closeMs, 0);
        EXPECT_LT(g_closeMs, 5010) << "within the disconnect's own wait";
        // Acknowledgements build up over the rounds on one server, so after round r there are r +
        // 1.
        EXPECT_EQ(server_->With([](TerminalModel& m) { return m.acknowledgements().size(); }),
                  static_cast<std::size_t>(round + 1))
            << "the event was acknowledged";
    }
}

// A close costs the disconnect's exchange and no more: it never waits out a read of the reader,
// also when many connections close at once.
TEST_F(UdpSession, EveryCloseIsQuick) {
    constexpr int kRounds = 6;
    constexpr int kConnections = 8;
    StartTerminal();
    for (int round = 0; round < kRounds; ++round) {
        std::vector<TermConnection*> connections;
        for (int k = 0; k < kConnections; ++k) {
            connections.push_back(Open(true));
            ASSERT_NE(connections.back(), nullptr);
        }
        // The threads close every connection themselves, so open_ is emptied to keep TearDown from
        // closing them again.
        open_.clear();
        // Each thread writes only its own element, and the values are read after join.
        std::array<std::int64_t, kConnections> closeMs{};
        std::vector<std::thread> threads;
        threads.reserve(kConnections);
        for (int k = 0; k < kConnections; ++k) {
            threads.emplace_back([&, k] {
                const auto start = std::chrono::steady_clock::now();
                TERMPRO_CLOSE(connections[k]);
                closeMs[k] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (int k = 0; k < kConnections; ++k) {
            // 500 ms is the bound for one disconnect exchange, including with eight closes running
            // at once.
            EXPECT_LT(closeMs[k], 500) << "round " << round << ", connection " << k;
        }
    }
}

} // namespace
