// The reader thread: events to the callback, their acknowledgement, repeats, damaged packets,
// the paused reader of transports without EMBUDP_TERMINALREAD, a late copy of a reply, a wake
// that comes just before a read, the cost of a close, a close from the callback, and a stuck
// reader's restart.
#include "process_probe.h"

#include "termlink_fixture.h"
#include <algorithm>
#include <atomic>

using namespace scripted;

namespace {

constexpr std::uint16_t kCommand = 1010;

class ReaderTest : public TermlinkTest {
protected:
    std::vector<Packet> Acks() const {
        std::vector<Packet> acks;
        for (const Packet& p : TheTerminal().Sent()) {
            if (p.code() == REPLY_OK) {
                acks.push_back(p);
            }
        }
        return acks;
    }

    // Waits until `count` acknowledgements were sent.
    std::vector<Packet> WaitForAcks(std::size_t count, int ms = 3000) {
        TheClock().AwaitFor(ms, [&] { return Acks().size() >= count; });
        return Acks();
    }
};

TEST_F(ReaderTest, EventReachesTheCallbackAndIsAcknowledged) {
    TermConnection* connection = Open(true, "scripttransport", 0, 1000, 4242);
    ASSERT_NE(connection, nullptr);
    terminal().Deliver(MakePacket(EVENT_PACKET, 0x0007, 5, {0xA1, 0xA2, 0xA3}));

    auto events = Recorder().WaitFor(1, 3000);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].callbackValue, 4242);
    EXPECT_EQ(events[0].id, 7);
    EXPECT_EQ(events[0].payload, (Bytes{0xA1, 0xA2, 0xA3}));

    auto acks = WaitForAcks(1);
    ASSERT_EQ(acks.size(), 1U);
    EXPECT_EQ(acks[0].bytes(), (Bytes{0xD0, 0x07, 0x18, 0xF8, 0x12, 0x00, 0x05, 0x00}));
    EXPECT_NE(acks[0].sender, CurrentThreadId()) << "sent by the reader";
}

TEST_F(ReaderTest, EventWithoutCallbackIsAcknowledgedOnTheCallersThread) {
    TermConnection* connection = Open(false);
    ASSERT_NE(connection, nullptr);
    terminal().Deliver(MakePacket(EVENT_PACKET, 0x0007, 5));
    terminal().SetResponder([&](const Packet& p) {
        if (p.code() != REPLY_OK) {
            terminal().Reply(p, REPLY_OK);
        }
    });
    std::uint16_t code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, nullptr, 0, 0, 30), 0x12);
    auto acks = Acks();
    ASSERT_EQ(acks.size(), 1U);
    EXPECT_EQ(acks[0].bytes(), (Bytes{0xD0, 0x07, 0x18, 0xF8, 0x12, 0x00, 0x05, 0x00}));
    EXPECT_EQ(acks[0].sender, CurrentThreadId());
}

TEST_F(ReaderTest, RepeatsAreDeliveredOnceButAcknowledgedEachTime) {
    TermConnection* connection = Open(true);
    ASSERT_NE(connection, nullptr);
    // Numbers 9, 9, 0, 0, 10: the second 9 is a repeat; 0 is never taken for one.
    for (std::uint16_t number : {9, 9, 0, 0, 10}) {
        terminal().Deliver(MakePacket(EVENT_PACKET, number, number));
    }
    WaitForAcks(5);
    auto events = Recorder().WaitFor(4, 3000);
    std::vector<int> ids(events.size());
    std::transform(events.begin(), events.end(), ids.begin(), [](const Event& e) { return e.id; });
    EXPECT_EQ(ids, (std::vector<int>{9, 0, 0, 10}));
    EXPECT_EQ(Acks().size(), 5U);
}

// One terminal's event never passes for a repeat of another connection's last event.
TEST_F(ReaderTest, RepeatsAreJudgedPerConnection) {
    TermConnection* first = Open(true, "scripttransport", 0, 1000, 1);
    ASSERT_NE(first, nullptr);
    terminal().Deliver(MakePacket(EVENT_PACKET, 1, 31));
    ASSERT_EQ(Recorder().WaitFor(1, 3000).size(), 1U);
    Close(first);

    TermConnection* second = Open(true, "scripttransport", 0, 1000, 2);
    ASSERT_NE(second, nullptr);
    terminal().Deliver(MakePacket(EVENT_PACKET, 2, 31));
    auto events = Recorder().WaitFor(2, 3000);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].callbackValue, 2);
}

TEST_F(ReaderTest, DamagedPacketsAreDroppedUnanswered) {
    TermConnection* connection = Open(true);
    ASSERT_NE(connection, nullptr);
    Bytes shortEvent = MakePacket(EVENT_PACKET, 3, 3);
    shortEvent.resize(6);
    terminal().Deliver(MakePacket(EVENT_PACKET, 1, 1, {1, 2}, /*badChecksum=*/true));
    terminal().Deliver(shortEvent);
    terminal().Deliver(Bytes{0xF4, 0x01});
    terminal().Deliver(MakePacket(EVENT_PACKET, 4, 4));

    auto events = Recorder().WaitFor(1, 3000);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].id, 4);
    auto acks = WaitForAcks(1);
    ASSERT_EQ(acks.size(), 1U);
    EXPECT_EQ(acks[0].number(), 4);
}

// Transports without EMBUDP_TERMINALREAD: the reader is paused around each send instead.
TEST_F(ReaderTest, TransportWithoutTerminalReadCarriesCommandsAndEvents) {
    TermConnection* connection = Open(true, "scripttransport_nowake");
    ASSERT_NE(connection, nullptr);
    terminal().SetResponder([&](const Packet& p) {
        if (p.code() != REPLY_OK) {
            terminal().Reply(p, REPLY_OK, {static_cast<std::uint8_t>(p.number())}, 20);
        }
    });
    for (int i = 0; i < 20; ++i) {
        std::uint16_t code = kCommand;
        std::uint8_t reply = 0;
        EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, &reply, 1, 0, 500), 0x12);
        EXPECT_EQ(code, REPLY_OK);
        EXPECT_EQ(reply, i + 1);
        terminal().Deliver(MakePacket(EVENT_PACKET, static_cast<std::uint16_t>(i),
                                      static_cast<std::uint16_t>(i + 1)));
    }
    EXPECT_EQ(Recorder().WaitFor(20, 3000).size(), 20U);
}

// The test program's clock, which holds the thread that took the watched packet (Terminal::
// DeliverWatched) for a while at its next use of termlink's clock outside the transport: the
// reader, as it marks itself idle after that read and before it looks at the packet.
class HoldingClock final : public termlink::Clock {
public:
    explicit HoldingClock(int holdMs) : holdMs_(holdMs) {}
    bool Held() const { return held_; }

    std::uint32_t TickCount() override { return TheClock().TickCount(); }
    void Sleep(int milliseconds) override { TheClock().Sleep(milliseconds); }
    bool WaitUntil(bool (*ready)(const void* argument), const void* argument,
                   int milliseconds) override {
        return TheClock().WaitUntil(ready, argument, milliseconds);
    }
    void Changed() override {
        TheClock().Changed();
        if (!held_ && !InsideTransport() && CurrentThreadId() == TheTerminal().WatchedTakenBy()) {
            held_ = true;
            TheClock().Changed();
            TheClock().Sleep(holdMs_);
        }
    }
    void ThreadStarting() override { TheClock().ThreadStarting(); }
    void ThreadEnded() override { TheClock().ThreadEnded(); }

private:
    int holdMs_;
    std::atomic<bool> held_{false};
};

class LateReplyTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        UseClockInTermlink(&holding);
    }

    HoldingClock holding{5};
};

// A late copy of a reply that the reader reads just as the next transaction begins, and looks at
// while that transaction's request goes out, is no reply to it. Nor does the reader read on into
// the receive buffer while the transaction copies its reply out of it.
TEST_F(LateReplyTest, LateCopyOfAReplyIsNotTheNextTransactionsReply) {
    TermConnection* connection = Open(true);
    ASSERT_NE(connection, nullptr);
    // Each command is answered with its number. The second one's send takes 10 ms, and its
    // reply comes 20 ms after it.
    terminal().SetResponder([&](const Packet& p) {
        if (p.code() != kCommand) {
            terminal().DefaultRespond(p);
            return;
        }
        const auto number = static_cast<std::uint8_t>(p.number());
        terminal().Reply(p, REPLY_OK, {number}, number == 2 ? 20 : 0);
        if (number == 2) {
            TheClock().Sleep(10);
        }
    });
    std::uint16_t code = kCommand;
    std::uint8_t reply = 0;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, &reply, 1, 0, 1000), 0x12);
    EXPECT_EQ(reply, 1);

    // A copy of reply 1 comes late; the reader that takes it is held 5 ms before it looks at it.
    terminal().DeliverWatched(MakePacket(REPLY_OK, 0x12, 1, {1}));
    ASSERT_TRUE(TheClock().AwaitFor(3000, [&] { return holding.Held(); }));
    code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, &reply, 1, 0, 1000), 0x12);
    EXPECT_EQ(code, REPLY_OK);
    EXPECT_EQ(reply, 2) << "the late copy of reply 1 was taken for reply 2";
    EXPECT_EQ(terminal().Requests().size(), 3U) << "connect and two commands, each sent once";
}

// The reader marks itself busy before it goes into a transport read, so a command or a close
// may wake it just before that read begins to wait. The wake must still end the read: else the
// command waits out the reader's whole 1000 ms read before it sends, and a close, which wakes
// the reader three times, takes seconds.
TEST_F(ReaderTest, WakeJustBeforeTheReaderReadsEndsThatRead) {
    terminal().SetResponder([&](const Packet& p) {
        if (p.code() != REPLY_OK) {
            terminal().Reply(p, REPLY_OK);
        }
    });
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "command");
        TermConnection* connection = Open(true);
        ASSERT_NE(connection, nullptr);
        terminal().HoldNextRead(); // the read after the one under way, if any
        TheClock().AwaitFor(3000, [&] { return terminal().ReadHeld(); });
        ASSERT_TRUE(terminal().ReadHeld());

        Stopwatch watch;
        if (closing) {
            Close(connection);
        } else {
            std::uint16_t code = kCommand;
            TERMPRO_SENDCMD(connection, &code, nullptr, 0, 0, 1000);
            EXPECT_EQ(code, REPLY_OK);
        }
        EXPECT_LT(watch.ElapsedMs(), 500);
        CloseAll();
    }
}

// A close stops the reader before it wakes it, so that it never waits out a read the reader
// began meanwhile: not when the closing thread comes back late from its wake (preempted there),
// and not on a transport without EMBUDP_TERMINALREAD, whose reads cannot be woken.
TEST_F(ReaderTest, CloseNeverWaitsOutARead) {
    struct {
        const char* variant;
        int wakeDelayMs;
    } cases[] = {{"scripttransport", 1}, {"scripttransport_nowake", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        for (int cycle = 0; cycle < 25; ++cycle) {
            terminal().Reset();
            terminal().SetWakeDelay(c.wakeDelayMs);
            TermConnection* connection = Open(true, c.variant);
            ASSERT_NE(connection, nullptr);
            Stopwatch watch;
            Close(connection);
            ASSERT_LT(watch.ElapsedMs(), 100) << "cycle " << cycle;
            EXPECT_EQ(terminal().Requests().back().code(), CMD_DISCONNECT);
        }
    }
}

// A callback may close its own connection (on a "terminal going away" event, say). The close
// runs on the reader thread: it reads the disconnect's reply itself and does not wait for its
// own thread; the record goes once the callback has returned and the reader has ended.
TermConnection* g_closing = nullptr;
std::atomic<int> g_closeMs{-1};

int TERMLINK_CALL CloseInCallback(int, int, int, const unsigned char*) {
    Stopwatch watch;
    TERMPRO_CLOSE(g_closing);
    g_closeMs = watch.ElapsedMs();
    return 0;
}

TEST_F(ReaderTest, CallbackClosesItsOwnConnection) {
    for (const char* variant : {"scripttransport", "scripttransport_nowake"}) {
        SCOPED_TRACE(variant);
        terminal().Reset();
        g_closeMs = -1;
        const int threads = probe::ThreadCount();
        g_closing =
            TERMPRO_INIT(TransportPath(variant).c_str(), 1, 2, 3, CloseInCallback, 0, 0, 1000);
        ASSERT_NE(g_closing, nullptr);
        terminal().Deliver(MakePacket(EVENT_PACKET, 0x0007, 5));
        ASSERT_TRUE(TheClock().AwaitFor(10000, [&] { return terminal().OpenHandles() == 0; }));
        EXPECT_GE(g_closeMs, 0);
        EXPECT_LT(g_closeMs, 5010) << "within the disconnect's own wait";
        EXPECT_TRUE(probe::ThreadCountBecomes(threads));
        EXPECT_FALSE(probe::IsLoaded(TransportPath(variant)));

        // The event was acknowledged, then the session ended.
        const std::vector<Packet> sent = terminal().Sent();
        ASSERT_GE(sent.size(), 3U);
        EXPECT_EQ(sent[sent.size() - 2].bytes(),
                  (Bytes{0xD0, 0x07, 0x18, 0xF8, 0x12, 0x00, 0x05, 0x00}));
        EXPECT_EQ(sent.back().code(), CMD_DISCONNECT);
    }
}

// A reader stuck in a transport read that ignores EMBUDP_TERMINALREAD is replaced; when its read
// returns at last, it hands nothing over and ends.
TEST_F(ReaderTest, StuckReaderIsReplacedAndNeverTouchesTheConnectionAgain) {
    TermConnection* connection = Open(true);
    ASSERT_NE(connection, nullptr);
    const int threads = probe::ThreadCount();
    // Let the reader enter its next read, which sticks and then returns a reply that any
    // number would accept.
    terminal().StickNextRead(8000, MakePacket(REPLY_ERROR, 0x6666, 0xFFFF, {0xBA, 0xD0}));
    ASSERT_TRUE(TheClock().AwaitFor(3000, [&] { return terminal().StuckReadBegun(); }));
    terminal().SetResponder([&](const Packet& p) {
        if (p.code() != REPLY_OK) {
            terminal().Reply(p, REPLY_OK, {0x11});
        }
    });

    std::uint16_t code = kCommand;
    std::uint8_t reply[2] = {};
    Stopwatch watch;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, reply, 2, 0, 0), 0x12);
    EXPECT_EQ(code, REPLY_OK);
    EXPECT_EQ(reply[0], 0x11);
    EXPECT_EQ(watch.ElapsedMs(), 5000) << "waited for the reader to become idle";
    EXPECT_EQ(probe::ThreadCount(), threads + 1) << "the new reader runs beside the stuck one";

    // The stuck read returns its packet now; it must not be taken as the next reply.
    ASSERT_TRUE(TheClock().AwaitFor(8000, [&] { return terminal().StuckReadOver(); }));
    terminal().SetResponder([&](const Packet& p) {
        if (p.code() != REPLY_OK) {
            terminal().Reply(p, REPLY_OK, {0x22}, 300);
        }
    });
    code = kCommand;
    EXPECT_EQ(TERMPRO_SENDCMD(connection, &code, reply, 2, 0, 1000), 0x12);
    EXPECT_EQ(code, REPLY_OK);
    EXPECT_EQ(reply[0], 0x22);
    EXPECT_TRUE(probe::ThreadCountBecomes(threads)) << "the stuck reader has ended";

    terminal().Deliver(MakePacket(EVENT_PACKET, 8, 8));
    EXPECT_EQ(Recorder().WaitFor(1, 3000).size(), 1U) << "events flow through the new reader";
}

} // namespace
