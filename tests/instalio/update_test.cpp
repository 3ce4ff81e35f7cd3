// The update check and the cabinet download against HTTP servers of the test on 127.0.0.1, at
// the ports of the build's five server settings.
#include "config.h"
#include "failure.h"
#include "files.h"
#include "folders.h"
#include "language.h"
#include "openurl.h"
#include "resources.h"
#include "transfer.h"
#include "update.h"

#include "cabinets.h"
#include "fixture_support.h"
#include "http_server.h"
#include "links.h"
#include "recording_clock.h"
#include "recording_surface.h"
#include "support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace instalio;
using namespace instalio::test;

namespace {

using Kind = HttpReply::Kind;

// `server` counts from 1: server 1 is UpdateServers[0].
int UpdatePort(int server) {
    return PortOf(UpdateServers[server - 1]);
}
int DownloadPort(int server) {
    return PortOf(DownloadServers[server - 1]);
}

// A whole cabinet of one member that holds `contents`.
std::string Cabinet(const std::string& contents) {
    // Different contents make different bytes, so a test can tell from the file which server's
    // cabinet was kept.
    return StoredCabinet({{"member.txt", contents}});
}

// Several cases send this page with status 200, so a successful status alone must never pass for a
// cabinet or an answer.
const std::string kErrorPage = "<html><body>Service unavailable</body></html>";

// The files of a folder, by name.
std::vector<std::string> SortedFilesIn(const std::string& folder) {
    // Sorted, so the comparison does not depend on the order in which the folder is listed.
    std::vector<std::string> names = FilesIn(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// The download's low-speed window in these tests (the program's own is 20 s), and its cap
// (the program's own is 256 MiB unless the build sets another).
constexpr DWORD kWindow = 1000;
// 256 KiB.
constexpr unsigned long long kCap = 256 * 1024ULL;

// Every test has a temporary folder, and so a work folder, of its own, and the five servers.
class Update : public ::testing::Test {
protected:
    // Each of these settings is global; TearDown restores them from the values saved when the
    // fixture was built.
    void SetUp() override {
        ResetEngineState();
        DownloadWindowMilliseconds = kWindow;
        DownloadCapBytes = kCap;
        char old[MAX_PATH] = {};
        // A result of 0 means TMP is unset or empty, which TearDown restores by deleting the
        // variable rather than setting it.
        hadTmp_ = GetEnvironmentVariableA("TMP", old, sizeof old) > 0;
        oldTmp_ = old;
        // Points TMP at this test's scratch folder, so the program's temporary folder and work
        // folder are new for each test.
        SetEnvironmentVariableA("TMP", scratch_.path().c_str());
        // Confirms that the program's TempFolder follows TMP, so nothing lands in a folder that
        // other tests share.
        ASSERT_EQ(TempFolder(), scratch_.path());
        // The server member opened its five ports when the fixture was constructed, before SetUp
        // ran.
        ASSERT_TRUE(server.listening()) << "a port of the server settings is taken";
    }
    void TearDown() override {
        // A null value deletes TMP, which matches a run where it was unset.
        SetEnvironmentVariableA("TMP", hadTmp_ ? oldTmp_.c_str() : nullptr);
        ResetEngineState();
        DownloadWindowMilliseconds = shippedWindow_;
        DownloadCapBytes = shippedCap_;
    }

    // The requests that came after the first `seen`; `seen` becomes the number of all.
    std::vector<HttpRequest> RequestsSince(std::size_t& seen) {
        // Example: with 5 requests recorded and seen at 3, the last 2 are returned and seen
        // becomes 5; seen must not exceed the count.
        std::vector<HttpRequest> all = server.Requests();
        std::vector<HttpRequest> recent(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return recent;
    }

    const std::string& temp() const { return scratch_.path(); }
    // A folder named Ostrevant inside the temporary folder; several tests put a file or a link at
    // exactly this path.
    std::string work() const { return scratch_.path() + "Ostrevant\\"; }

    // The order is update servers 1 to 3, then download servers 1 and 2.
    static std::vector<int> AllPorts() {
        return {UpdatePort(1), UpdatePort(2), UpdatePort(3), DownloadPort(1), DownloadPort(2)};
    }

    // Listens on all five ports for the whole test.
    HttpServer server{AllPorts()};

private:
    // Captured at construction, before SetUp changes the globals, so TearDown restores the
    // program's own values.
    const unsigned long shippedWindow_ = DownloadWindowMilliseconds;
    const unsigned long long shippedCap_ = DownloadCapBytes;
    ScratchFolder scratch_;
    bool hadTmp_ = false;
    std::string oldTmp_;
};

TEST_F(Update, ServersAreOnLoopbackAtPortsOfTheirOwn) {
    std::vector<int> ports = AllPorts();
    for (const char* url : UpdateServers) {
        // rfind with position 0 only tests whether the URL starts with the loopback prefix.
        EXPECT_EQ(std::string(url).rfind("http://127.0.0.1:", 0), 0u) << url;
    }
    for (const char* url : DownloadServers) {
        EXPECT_EQ(std::string(url).rfind("http://127.0.0.1:", 0), 0u) << url;
    }
    std::sort(ports.begin(), ports.end());
    // After sorting, unique reaches the end only if no two ports are equal.
    EXPECT_EQ(std::unique(ports.begin(), ports.end()), ports.end());
}

// The milliseconds that `run` took.
template <typename Run> ULONGLONG Timed(Run run) {
    // GetTickCount64 has a resolution of roughly 10 to 16 ms, so the time bounds in these tests
    // leave a margin.
    const ULONGLONG started = GetTickCount64();
    run();
    return GetTickCount64() - started;
}

TEST_F(Update, DownloadCabReplacesTheCabinetOnlyByAWholeOne) {
    const std::string builtIn = Cabinet("built-in");
    const std::string first = Cabinet("from the first server");
    const std::string second = Cabinet("from the second server");
    // The first cabinet without its last 3 bytes.
    const std::string cutShort = first.substr(0, first.size() - 3);
    const std::string bareHeader = std::string("MSCF\0\0\0\0\x0c\0\0\0", 12);
    // Cabinets as the build makes them (compressed, with checksums), and two that only look
    // whole: a damaged data block, and a header that claims 65535 members.
    std::string made;
    // ReadResource returns 0 when the resource was read.
    ASSERT_EQ(ReadResource("PROGRAMA", "ARCHIVOS", made), 0u);
    std::string devices;
    ASSERT_EQ(ReadResource("LIBRERIAS_VM", "ARCHIVOS", devices), 0u);
    const std::string damaged = WithDamagedDataBlock(devices);
    ASSERT_FALSE(damaged.empty());
    const std::string tooMany = WithMemberCount(made, 65535);
    // The first server's cabinet with a damaged data block, used for the case named for a stored
    // block.
    const std::string stampDamaged = WithDamagedDataBlock(first);
    // Whole, but not a cabinet that extraction writes in full.
    const std::string empty = StoredCabinet({});
    // A member whose name climbs out of the folder with "..\\", placed between two good members.
    const std::string climbing =
        StoredCabinet({{"member.txt", "good"}, {"..\\escaped.txt", "out"}, {"last.txt", "good"}});
    // 6 KiB that do not compress, sent 512 bytes every 200 ms: slower than a window in all, but
    // more than 1 KiB in each.
    std::string noise(std::size_t{6} * 1024, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // The bytes are derived from each index by a multiply and a shift, so the data has no
        // short repeats to compress.
        noise[i] = static_cast<char>((i * 2654435761U) >> 13);
    }
    const std::string slow = Cabinet(noise);
    // 512 bytes every 200 ms is about 2.5 KiB a second, above 1 KiB a window, yet the more than 6
    // KiB take over 2 s, longer than the 1000 ms window. This download must not be given up.
    const HttpReply slowButSteady{
        .body = slow, .kind = Kind::TricklesBody, .everyMs = 200, .piece = 512};
    // A server that brings less than 1 KiB a window, or more than the cap, is given up after
    // kWindow, or as soon as the download passes the cap.
    auto trickling = [](Kind kind, const std::string& body) {
        // Only the kind and the body vary; the server sends one piece every 100 ms.
        return HttpReply{.body = body, .kind = kind, .everyMs = 100};
    };
    // With no end to the body, only the cap or the window can stop this download.
    const HttpReply endless{.body = std::string(16384, 'x'), .kind = Kind::Endless, .everyMs = 10};
    // The stated length is the real size plus 2^32, which a length kept in 32 bits would read as
    // the real size: for a 100-byte cabinet it is 4294967396.
    const HttpReply longLength{.body = first,
                               .length = std::to_string((1ULL << 32) + first.size())};

    const HttpReply missing{404, kErrorPage};
    struct Case {
        const char* name;
        HttpReply server1;
        HttpReply server2;
        std::string expected;
        // How many download requests the case makes: 1 means the second server is never asked.
        int requests;
        // A bound in ms for each case; cases that must wait out a window get more time.
        ULONGLONG longest = 3000; // ms
    };
    // Up to "first slow but steady", server 1 or 2 supplies the kept cabinet. From "both missing"
    // on, neither server gives an acceptable one, and the built-in cabinet must stay unchanged.
    const Case cases[] = {
        {"first server", {200, first}, {200, second}, first, 1},
        {"a cabinet the build made", {200, made}, {200, second}, made, 1},
        {"first missing", missing, {200, second}, second, 2},
        {"first hangs up", {200, first, Kind::HangUp}, {200, second}, second, 2},
        {"first sends an error page", {200, kErrorPage}, {200, second}, second, 2},
        {"first cut off", {200, first, Kind::CutOff}, {200, second}, second, 2},
        {"first sends a cabinet cut short", {200, cutShort}, {200, second}, second, 2},
        {"first damaged in a data block", {200, damaged}, {200, second}, second, 2},
        {"first damaged in a stored block", {200, stampDamaged}, {200, second}, second, 2},
        {"first claims 65535 members", {200, tooMany}, {200, second}, second, 2},
        {"first holds no member", {200, empty}, {200, second}, second, 2},
        {"first has a member that climbs out", {200, climbing}, {200, second}, second, 2},
        {"first silent", {200, first, Kind::Silent}, {200, second}, second, 2, 4000},
        {"first stalls in its head",
         {200, first, Kind::StallsInHead},
         {200, second},
         second,
         2,
         5000},
        {"first stalls in its body",
         {200, first, Kind::StallsInBody},
         {200, second},
         second,
         2,
         4000},
        {"first trickles its whole reply",
         trickling(Kind::Trickles, first),
         {200, second},
         second,
         2},
        {"first trickles its body", trickling(Kind::TricklesBody, first), {200, second}, second, 2},
        {"first trickles chunks", trickling(Kind::TricklesChunks, first), {200, second}, second, 2},
        {"first never ends", endless, {200, second}, second, 2},
        {"first gives a length 4 GiB longer", longLength, {200, second}, second, 2},
        {"first slow but steady", slowButSteady, {200, second}, slow, 1, 6000},
        {"both missing", missing, missing, builtIn, 2},
        {"both send error pages", {200, kErrorPage}, {200, kErrorPage}, builtIn, 2},
        {"both hang up", {200, first, Kind::HangUp}, {200, second, Kind::HangUp}, builtIn, 2},
        {"cut off, then missing", {200, first, Kind::CutOff}, missing, builtIn, 2},
        {"an empty file", {200, ""}, {200, ""}, builtIn, 2},
        {"a signature and a length only", {200, bareHeader}, {200, bareHeader}, builtIn, 2},
        {"damaged, then too many members", {200, damaged}, {200, tooMany}, builtIn, 2},
        {"both silent",
         {200, first, Kind::Silent},
         {200, second, Kind::StallsInBody},
         builtIn,
         2,
         5000},
        {"trickles, then never ends", trickling(Kind::TricklesBody, first), endless, builtIn, 2},
    };
    const std::string path = "/downloads/cabs/program.cab";
    ASSERT_TRUE(CreateDirectory(work()));
    std::size_t seen = 0;
    for (const Case& c : cases) {
        // The built-in cabinet is written again before each case, so one case's result never
        // carries into the next.
        ASSERT_TRUE(WriteFileBytes(work() + "103.cab", builtIn));
        server.Serve(DownloadPort(1), path, c.server1);
        server.Serve(DownloadPort(2), path, c.server2);
        // DownloadCab fetches program.cab from the download servers in order, to take the place of
        // 103.cab in the work folder.
        ULONGLONG took = Timed([] { DownloadCab("program.cab", "103.cab"); });
        EXPECT_TRUE(ReadFileBytes(work() + "103.cab") == c.expected) << c.name;
        // Whatever the outcome, no partial or temporary file may stay beside 103.cab.
        EXPECT_EQ(SortedFilesIn(work()), std::vector<std::string>{"103.cab"}) << c.name;
        EXPECT_LE(took, c.longest) << c.name;

        // Server 1 is always asked first; when a case makes 1 request, the resize drops the second
        // one, so server 2 must not have been asked.
        std::vector<HttpRequest> expected = {{DownloadPort(1), path}, {DownloadPort(2), path}};
        expected.resize(static_cast<std::size_t>(c.requests));
        // RequestsSince limits each case to its own requests.
        EXPECT_EQ(RequestsSince(seen), expected) << c.name;
    }
}

// The download is checked by the extraction tool of the system folder, where the installation
// runs it: nothing is written into the work folder for the check, so a folder in the tool's
// place there changes nothing.
TEST_F(Update, TheCheckRunsTheToolOfTheSystemFolder) {
    // A folder, not a program, under the tool's name.
    ASSERT_TRUE(CreateDirectory(work() + "extract32.exe\\"));
    ASSERT_TRUE(WriteFileBytes(work() + "103.cab", Cabinet("built-in")));
    server.Serve(DownloadPort(1), "/downloads/cabs/program.cab", {200, Cabinet("downloaded")});
    DownloadCab("program.cab", "103.cab");
    EXPECT_EQ(ReadFileBytes(work() + "103.cab"), Cabinet("downloaded"));
    std::string tool;
    ASSERT_EQ(ReadResource("EXTRACT", "DLLS", tool), 0u);
    // The tool in the system folder must be the copy held in the EXTRACT resource.
    EXPECT_TRUE(ReadFileBytes(SystemFolder() + "extract32.exe") == tool);
}

// A download whose head gives a length beyond the cap, or beyond the free space of the work
// folder's volume, is given up at once, without waiting for its body.
TEST_F(Update, DownloadCabGivesUpAtOnceOnALengthBeyondTheCapOrTheDisk) {
    // A 10 s window, so only the check of the stated length can end the download within the 3000
    // ms bound below.
    DownloadWindowMilliseconds = 10000;
    const std::string builtIn = Cabinet("built-in");
    struct Case {
        const char* name;
        unsigned long long cap;
        std::string length;
    };
    // The cap case is one byte over a 65536-byte cap; the free-space case lifts the cap to the
    // largest value, so only the disk check can refuse it.
    const Case cases[] = {
        {"beyond the cap", 65536, "65537"},
        {"beyond the free space", ~0ULL, "1125899906842624"}, // 1 PiB
    };
    const std::string path = "/downloads/cabs/program.cab";
    ASSERT_TRUE(CreateDirectory(work()));
    for (const Case& c : cases) {
        DownloadCapBytes = c.cap;
        ASSERT_TRUE(WriteFileBytes(work() + "103.cab", builtIn));
        // The body stalls, so waiting for it would take the whole window; only the length in the
        // head can end the download early.
        const HttpReply stalls{
            .body = Cabinet("newer"), .kind = Kind::StallsInBody, .length = c.length};
        server.Serve(DownloadPort(1), path, stalls);
        server.Serve(DownloadPort(2), path, stalls);
        ULONGLONG took = Timed([] { DownloadCab("program.cab", "103.cab"); });
        EXPECT_LE(took, 3000u) << c.name;
        EXPECT_TRUE(ReadFileBytes(work() + "103.cab") == builtIn) << c.name;
        EXPECT_EQ(SortedFilesIn(work()), std::vector<std::string>{"103.cab"}) << c.name;
    }
    // Two cases times two servers: each server is asked once per case, and the head alone was
    // enough to give up.
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(Update, DownloadCabFetchesAfreshIntoANewWorkFolder) {
    const std::string path = "/downloads/cabs/devices.cab";
    server.Serve(DownloadPort(1), path, {200, Cabinet("one")});
    // The work folder does not exist yet, and the download still lands in it.
    DownloadCab("devices.cab", "101.cab");
    EXPECT_EQ(ReadFileBytes(work() + "101.cab"), Cabinet("one"));

    // A second download with different content must be fetched again, not kept from the first.
    server.Serve(DownloadPort(1), path, {200, Cabinet("two")});
    DownloadCab("devices.cab", "101.cab");
    EXPECT_EQ(ReadFileBytes(work() + "101.cab"), Cabinet("two"));
    // Two requests, both to download server 1, since it answered each time.
    EXPECT_EQ(server.Requests().size(), 2u);
}

// A clock that writes its event pumps into the log as well.
class PumpLoggingClock : public RecordingClock {
public:
    // log_ is the same vector that the base class writes, so pumps appear in order among the
    // recorded calls.
    explicit PumpLoggingClock(std::vector<std::string>& log) : RecordingClock(log), log_(log) {}
    void DoEvents() override {
        RecordingClock::DoEvents();
        // The pump is logged after the base class has handled it.
        log_.emplace_back("DoEvents");
    }

private:
    std::vector<std::string>& log_;
};

// The log entry for showing section 6, the step after the check.
const std::string kSection6 = "DibujarSeccion(6)";

// The built-in stamps of cabinets 1 to 3, 14 digits each; the server's answer is the three stamps
// run together.
constexpr const char* kStamp1 = "20160524134210";
constexpr const char* kStamp2 = "20111102091737";
constexpr const char* kStamp3 = "20160902124320";

// The update check as the wizard runs it: a recording wizard window whose WebTransfer makes
// the real request, a clock that logs its pumps and pauses instead of waiting, and the English
// texts.
class UpdateCheck : public Update {
protected:
    void SetUp() override {
        Update::SetUp();
        SetupConfig.Name = "Tavrin Lite";
        SetupConfig.Product = "Vessmark";
        // ParseNumber fills in the built-in stamps that the replies are compared with.
        ASSERT_TRUE(ParseNumber(kStamp1, SetupConfig.VersionCab1));
        ASSERT_TRUE(ParseNumber(kStamp2, SetupConfig.VersionCab2));
        ASSERT_TRUE(ParseNumber(kStamp3, SetupConfig.VersionCab3));
        SetupConfig.NameCab1 = "devices.cab";
        SetupConfig.NameCab2 = "shared.cab";
        SetupConfig.NameCab3 = "program.cab";
        ASSERT_TRUE(LoadLanguage("EN"));
        // frmMain is the program's wizard window; the recording surface takes its place.
        frmMain = &surface;
        // The wizard's WebTransfer element: the request of the Internet transfer library.
        ASSERT_TRUE(RegisterBuiltLibrary("MSINETVM.OCX"));
        // An OpenURL result of 0 counts as success.
        surface.transfer.answer = [](const std::string& url, std::string& response) {
            return ocx::OpenURL(url, response) == 0;
        };
        // In the order of cabinets 101, 102 and 103, so builtIn[i] lines up with Cabinets().
        const char* resources[3] = {"LIBRERIAS_VM", "LIBRERIAS", "PROGRAMA"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(ReadResource(resources[i], "ARCHIVOS", builtIn[i]), 0u) << resources[i];
        }
    }

    // Server 1 (or `server`) answers the update query with `reply`.
    void Reply(const std::string& reply, int server = 1) { Answer(server, {200, reply}); }
    // Serves `reply` at the query target of that update server.
    void Answer(int server, HttpReply reply) {
        this->server.Serve(UpdatePort(server), QueryTarget(server), std::move(reply));
    }
    void Offer(int server, const std::string& name, HttpReply reply) {
        this->server.Serve(DownloadPort(server), "/downloads/cabs/" + name, std::move(reply));
    }

    // Update server 2 takes the query at the root, and servers 1 and 3 take it under /serial/. For
    // the product Vessmark, server 1 is asked for /serial/check_update.php?p=Vessmark.
    std::string QueryTarget(int server) const {
        return (server == 2 ? "/check_update.php?p=" : "/serial/check_update.php?p=") +
               SetupConfig.Product;
    }
    HttpRequest Query(int server) const { return {UpdatePort(server), QueryTarget(server)}; }
    HttpRequest Download(int server, const std::string& name) const {
        return {DownloadPort(server), "/downloads/cabs/" + name};
    }

    // An empty key gives an empty caption without looking up a text.
    static std::string Caption(const std::string& label, const std::string& key) {
        return label + ".Caption=" + (key.empty() ? "" : GetText(key));
    }
    // What every check shows first, up to the box's reading.
    static std::vector<std::string> Beginning() {
        // Two rounds of captions, with four pumps and the reading of the check box between them.
        return {Caption("lblSeccion5", "section_6"),
                Caption("lblUpdateInfo", ""),
                Caption("lblTooltip", "tooltip_wait"),
                "DoEvents",
                "DoEvents",
                "DoEvents",
                "DoEvents",
                "chkUpdate.Checked",
                Caption("lblSeccion5", "update_search"),
                Caption("lblUpdateInfo", ""),
                Caption("lblTooltip", "tooltip_wait")};
    }
    // The log line for a query to update server `server`: its URL from the build settings followed
    // by the query target.
    std::string Asked(int server) const {
        return "WebTransfer.OpenURL(" + std::string(UpdateServers[server - 1]) +
               QueryTarget(server) + ")";
    }
    // `log` is taken by value, so the caller's vector is left as it was.
    static std::vector<std::string> Then(std::vector<std::string> log,
                                         const std::vector<std::string>& more) {
        log.insert(log.end(), more.begin(), more.end());
        return log;
    }

    // The endings of a check that found nothing newer, and of one that got no answer.
    static std::vector<std::string> NothingNewer() {
        // Two pauses of 2000 ms, the four seconds of the test name below.
        return {Caption("lblSeccion5", "update_nodownload"),
                "DoEvents",
                "Sleep(2000)",
                "DoEvents",
                "Sleep(2000)",
                kSection6};
    }
    // A single 2000 ms pause before section 6.
    static std::vector<std::string> NoConnection() {
        return {Caption("lblSeccion5", "update_noconnection"), "DoEvents", "Sleep(2000)",
                kSection6};
    }

    // Expects the log of a check that asked update servers 1 to `asked`, then showed `ending`,
    // and exactly those requests since `seen`.
    void ExpectAsked(int asked, const std::vector<std::string>& ending, std::size_t& seen,
                     const char* name) {
        // Servers are always asked in order, so asking `asked` servers means servers 1 up to
        // `asked`.
        std::vector<std::string> expected = Beginning();
        std::vector<HttpRequest> requests;
        for (int i = 1; i <= asked; ++i) {
            expected.push_back(Asked(i));
            requests.push_back(Query(i));
        }
        EXPECT_EQ(surface.log, Then(expected, ending)) << name;
        EXPECT_EQ(RequestsSince(seen), requests) << name;
    }

    // The cabinets in the work folder, 101 to 103.
    std::vector<std::string> Cabinets() const {
        // In the order 101, 102 and 103, as in BuiltIn() and the resource list in SetUp.
        return {ReadFileBytes(work() + "101.cab"), ReadFileBytes(work() + "102.cab"),
                ReadFileBytes(work() + "103.cab")};
    }
    std::vector<std::string> BuiltIn() const { return {builtIn[0], builtIn[1], builtIn[2]}; }

    // surface is declared before clock, so its log exists when clock is built with a reference to
    // it.
    RecordingSurface surface;
    PumpLoggingClock clock{surface.log};
    // The cabinets the program holds built in, read in SetUp.
    std::string builtIn[3];
};

TEST_F(UpdateCheck, BoxNotTickedWritesTheCabinetsAndGoesOn) {
    surface.updateCheck.checked = false;
    CheckForUpdates();
    const std::vector<std::string> beginning = Beginning();
    // The first eight entries of Beginning, which end with the reading of the box; when the box is
    // not ticked, section 6 follows at once.
    const std::vector<std::string> started(beginning.begin(), beginning.begin() + 8);
    EXPECT_EQ(surface.log, Then(started, {kSection6}));
    EXPECT_TRUE(server.Requests().empty());
    // Even with the box not ticked, the three built-in cabinets are written into the work folder.
    EXPECT_EQ(Cabinets(), BuiltIn());
    // SeccionActual holds the section shown last.
    EXPECT_EQ(SeccionActual, 6);
}

TEST_F(UpdateCheck, WithoutAWizardWindowNothingHappens) {
    // Compared with the built-in stamps, this reply would make cabinet 3 newer if anyone asked for
    // it.
    Reply("201605241342092011110209173720160902124321");
    frmMain = nullptr;
    // BoxesShownBy runs CheckForUpdates and collects the message boxes it shows; none may appear.
    EXPECT_TRUE(BoxesShownBy(CheckForUpdates).empty());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(surface.log.empty());
    EXPECT_TRUE(FilesIn(work()).empty()) << "no cabinet is written";
    // The section stays 0: the check neither ran nor moved on.
    EXPECT_EQ(SeccionActual, 0);
}

TEST_F(UpdateCheck, NothingNewerShowsSoForFourSeconds) {
    const char* replies[] = {
        "201605241342102011110209173720160902124320", // the built-in stamps
        "201605241342092011110209173620160902124319", // each one smaller
        "201001010000002011110209173720160902124320", // smaller, equal, equal
    };
    std::size_t seen = 0;
    for (const char* reply : replies) {
        surface.log.clear();
        Reply(reply);
        CheckForUpdates();
        // Each reply is a number, so only server 1 is asked.
        ExpectAsked(1, NothingNewer(), seen, reply);
        EXPECT_EQ(Cabinets(), BuiltIn()) << reply;
    }
}

TEST_F(UpdateCheck, OnlyTheNewerThirdCabinetIsDownloaded) {
    // Against the built-in stamps, 20160524134209 is one smaller, 20111102091737 is equal and
    // 20160902124321 is one greater, so only cabinet 3 is newer.
    Reply("201605241342092011110209173720160902124321");
    const std::string newer = Cabinet("program, newer");
    Offer(1, "program.cab", {200, newer});
    // Offered but never requested, as the request list below shows.
    Offer(1, "devices.cab", {200, Cabinet("devices, never asked for")});
    Offer(1, "shared.cab", {200, Cabinet("shared, never asked for")});
    const std::vector<std::string> downloading = {
        Caption("lblSeccion5", "update_download"),
        Caption("lblUpdateInfo", "update_downloadfile"),
        "barUpdate.Start(True)",
        "imgUpdate.Visible=True",
        "lblUpdateInfo.Visible=True",
        "barUpdate.Visible=True",
        "DoEvents",
        "Sleep(2000)",
        "DoEvents", // cabinet 1
        "DoEvents", // cabinet 2
        "DoEvents", // cabinet 3, after its download
        Caption("lblUpdateInfo", ""),
        Caption("lblSeccion5", "update_download_complete"),
        "barUpdate.Start(False)",
        "DoEvents",
        "Sleep(20000)",
        "DoEvents",
        "Sleep(2000)",
        kSection6,
    };
    // Runs as section 6 is shown, so the newer cabinet must already be in place by then.
    surface.sectionShown = [&](std::int16_t) {
        EXPECT_EQ(Cabinets(), (std::vector<std::string>{builtIn[0], builtIn[1], newer}));
    };
    CheckForUpdates();
    EXPECT_EQ(surface.log, Then(Then(Beginning(), {Asked(1)}), downloading));
    EXPECT_EQ(server.Requests(), (std::vector<HttpRequest>{Query(1), Download(1, "program.cab")}));
    // After the check, the update image, text and bar stay visible, with the bar stopped.
    EXPECT_TRUE(surface.updateImage.visible && surface.updateInfo.visible &&
                surface.updateBar.visible && !surface.updateBar.running);

    // The built-in stamps never change: a second check downloads the same cabinet again.
    surface.sectionShown = nullptr;
    // A second check asks again and downloads the changed cabinet: a query plus a download, twice,
    // makes 4 requests.
    Offer(1, "program.cab", {200, Cabinet("program, newer still")});
    CheckForUpdates();
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(ReadFileBytes(work() + "103.cab"), Cabinet("program, newer still"));
}

TEST_F(UpdateCheck, NextServerOnlyAfterAReplyThatIsNoNumber) {
    // The three built-in stamps, so a valid answer finds nothing newer.
    const std::string stamps = std::string(kStamp1) + kStamp2 + kStamp3;
    const HttpReply empty{200, ""};
    const HttpReply text{200, "<html>maintenance</html>"};
    // Status 404 with the right stamps: the stamps count only with a successful status.
    const HttpReply missing{404, stamps};
    // Blanks around the stamps still make a number.
    const HttpReply answer{200, " " + stamps + " "};
    struct Case {
        const char* name;
        std::vector<HttpReply> replies; // of servers 1, 2, 3
        int asked;
        bool answered;
    };
    // An empty reply, a text reply or a 404 moves the check on to the next server; after all three
    // fail, it ends with NoConnection.
    const Case cases[] = {
        {"empty, then an answer", {empty, answer, answer}, 2, true},
        {"text, missing, then an answer", {text, missing, answer}, 3, true},
        {"no answer anywhere", {empty, text, missing}, 3, false},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        surface.log.clear();
        for (int i = 0; i < 3; ++i) {
            Answer(i + 1, c.replies[static_cast<std::size_t>(i)]);
        }
        CheckForUpdates();
        ExpectAsked(c.asked, c.answered ? NothingNewer() : NoConnection(), seen, c.name);
    }
}

// A request whose reply has not come whole within its bound fails, whatever the server sends
// by then: section 6 follows at once, without a text, the other servers not asked and nothing
// downloaded. The Internet transfer library's request, run with a short bound.
TEST_F(UpdateCheck, ReplyNotWholeWithinTheBoundFailsAndEndsTheCheck) {
    // The bound in ms passed to msinetvm::OpenURL.
    constexpr DWORD kBound = 1500;
    surface.transfer.answer = [](const std::string& url, std::string& response) {
        return msinetvm::OpenURL(url, response, kBound) == 0;
    };
    const std::string stamps = std::string(kStamp1) + kStamp2 + kStamp3;
    auto trickling = [&](Kind kind) {
        return HttpReply{.body = stamps, .kind = kind, .everyMs = 100};
    };
    const std::pair<const char*, HttpReply> cases[] = {
        {"silent", {200, stamps, Kind::Silent}},
        {"stalls in its head", {200, stamps, Kind::StallsInHead}},
        {"stalls in its body", {200, stamps, Kind::StallsInBody}},
        {"trickles its whole reply", trickling(Kind::Trickles)},
        {"trickles its body", trickling(Kind::TricklesBody)},
        {"trickles chunks", trickling(Kind::TricklesChunks)},
    };
    // Servers 2 and 3 would offer newer cabinets.
    Answer(2, {200, "209912312359592099123123595920991231235959"});
    Answer(3, {200, "209912312359592099123123595920991231235959"});
    // Offered in case a reply from server 1 led to a download; the cabinets stay built-in, so none
    // is made.
    Offer(1, "program.cab", {200, Cabinet("program, newer")});
    std::size_t seen = 0;
    for (const auto& [name, reply] : cases) {
        surface.log.clear();
        Answer(1, reply);
        ULONGLONG took = Timed(CheckForUpdates);
        // Only server 1 was asked, and the log goes straight to section 6 with no text in between.
        ExpectAsked(1, {kSection6}, seen, name);
        // With the 1500 ms bound, each case must take between 1400 and 3000 ms: the check waited
        // for the bound and then gave up.
        EXPECT_GE(took, kBound - 100) << name;
        EXPECT_LE(took, kBound + 1500) << name;
        EXPECT_EQ(Cabinets(), BuiltIn()) << name;
    }
}

TEST_F(UpdateCheck, FailureGoesStraightToSection6) {
    struct Case {
        const char* name;
        HttpReply server1;
        HttpReply server2;
        int asked;
    };
    // A hang-up fails the request and ends the check, while an empty reply moves on to the next
    // server, as the last case shows. A reply of "0", or a single stamp, also ends the check after
    // server 1. The long length is 4294967296 + 42, where 42 is the length of the three 14-digit
    // stamps sent.
    const Case cases[] = {
        {"first request fails", {200, "", Kind::HangUp}, {200, "1"}, 1},
        {"a reply of 0", {200, "0"}, {200, "1"}, 1},
        {"one stamp only", {200, "20991231235959"}, {200, "1"}, 1},
        {"a length 4 GiB longer than the reply",
         {.body = std::string(kStamp1) + kStamp2 + kStamp3, .length = "4294967338"},
         {200, "1"},
         1},
        {"second request fails", {200, ""}, {200, "", Kind::HangUp}, 2},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        surface.log.clear();
        Answer(1, c.server1);
        Answer(2, c.server2);
        CheckForUpdates();
        ExpectAsked(c.asked, {kSection6}, seen, c.name);
        EXPECT_EQ(Cabinets(), BuiltIn()) << c.name;
    }
}

TEST_F(UpdateCheck, ProductIsSentAsItIs) {
    SetupConfig.Product = "Vessmark .NET";
    Reply(std::string(kStamp1) + kStamp2 + kStamp3);
    CheckForUpdates();
    // The entry right after Beginning is the query, and the product goes into the URL with its
    // blank as it is.
    EXPECT_EQ(surface.log.at(Beginning().size()), "WebTransfer.OpenURL(" +
                                                      std::string(UpdateServers[0]) +
                                                      "/serial/check_update.php?p=Vessmark .NET)");
    // WinINet writes the blank as %20 in the request line, which the server reads as the blank.
    ASSERT_EQ(server.Requests().size(), 1u);
    // Decoded turns the %20 back into a blank before the comparison.
    EXPECT_EQ(HttpServer::Decoded(server.Requests()[0].target),
              "/serial/check_update.php?p=Vessmark .NET");
}

TEST_F(UpdateCheck, SecondDownloadServerStandsInForTheFirst) {
    // Three far-future stamps, so all three cabinets are downloaded.
    Reply("209912312359592099123123595920991231235959");
    Offer(1, "devices.cab", {200, Cabinet("devices from 1")});
    Offer(2, "shared.cab", {200, Cabinet("shared from 2")});
    Offer(2, "program.cab", {200, Cabinet("program from 2")});
    // The 503 from server 1 sends the download of program.cab on to server 2; shared.cab, which
    // server 1 does not offer, fails there and goes to server 2 as well.
    Offer(1, "program.cab", {503, kErrorPage});
    CheckForUpdates();
    EXPECT_EQ(Cabinets(),
              (std::vector<std::string>{Cabinet("devices from 1"), Cabinet("shared from 2"),
                                        Cabinet("program from 2")}));
    // devices.cab needs only server 1.
    EXPECT_EQ(server.Requests(),
              (std::vector<HttpRequest>{Query(1), Download(1, "devices.cab"),
                                        Download(1, "shared.cab"), Download(2, "shared.cab"),
                                        Download(1, "program.cab"), Download(2, "program.cab")}));
}

TEST_F(UpdateCheck, FailedDownloadsLeaveTheBuiltInCabinets) {
    Reply("209912312359592099123123595920991231235959");
    Offer(1, "devices.cab", {200, kErrorPage});
    Offer(1, "shared.cab", {200, Cabinet("shared, cut off"), Kind::CutOff});
    Offer(1, "program.cab", {200, Cabinet("program").substr(0, 20)});
    Offer(2, "shared.cab", {200, "", Kind::HangUp});
    Offer(2, "program.cab", {200, kErrorPage});
    CheckForUpdates();
    EXPECT_EQ(surface.log.back(), kSection6);
    // The query, then each cabinet asked of both download servers: 1 + 3 × 2 = 7.
    EXPECT_EQ(server.Requests().size(), 7u);
    EXPECT_EQ(Cabinets(), BuiltIn());
    // Nothing but the three built-in cabinets stays in the work folder.
    EXPECT_EQ(SortedFilesIn(work()), (std::vector<std::string>{"101.cab", "102.cab", "103.cab"}));
}

TEST_F(UpdateCheck, FailedInstallationRunsOnceMore) {
    surface.updateCheck.checked = false;
    int shown = 0;
    int failing = 1;
    // Throws for the first `failing` showings of section 6, then returns normally.
    surface.sectionShown = [&](std::int16_t section) {
        ASSERT_EQ(section, 6);
        if (++shown <= failing) {
            throw RunTimeFailure{ERROR_ACCESS_DENIED, "Access denied"};
        }
    };
    // With one failure, section 6 is shown a second time and succeeds, so there are 2 showings.
    CheckForUpdates();
    EXPECT_EQ(shown, 2);

    shown = 0;
    failing = 2;
    // With two failures, the retry fails too, and its exception leaves CheckForUpdates.
    EXPECT_THROW(CheckForUpdates(), RunTimeFailure) << "a second failure passes to the caller";
    EXPECT_EQ(shown, 2);

    // After a failure of the check itself, section 6 is shown once, and its failure passes on.
    surface.updateCheck.checked = true;
    // A reply of 0 makes the check itself fail, and after that section 6 gets no retry.
    Answer(1, {200, "0"});
    shown = 0;
    failing = 1;
    EXPECT_THROW(CheckForUpdates(), RunTimeFailure);
    EXPECT_EQ(shown, 1);
}

TEST_F(UpdateCheck, CabinetsThatCannotBeWrittenAreReportedAndTheCheckGoesOn) {
    // A file at the work folder's path makes CreateDirectory fail, and every cabinet write after
    // it.
    ASSERT_TRUE(WriteFileBytes(temp() + "Ostrevant", "a file where the work folder belongs"));
    surface.updateCheck.checked = false;
    std::vector<ShownBox> boxes = BoxesShownBy(CheckForUpdates);
    std::vector<std::string> messages;
    messages.reserve(boxes.size());
    for (const ShownBox& box : boxes) {
        // Only the first line of each box is compared; a text without CRLF is kept whole, since
        // find returns npos.
        messages.push_back(box.text.substr(0, box.text.find("\r\n")));
    }
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Error in CreateDirectory():" + work(),
                                        "Could not save resource file: " + work() + "101.cab",
                                        "Could not save resource file: " + work() + "102.cab",
                                        "Could not save resource file: " + work() + "103.cab"}));
    EXPECT_EQ(surface.log.back(), kSection6);
}

// A link where the work folder belongs: the cabinets are not written into the folder it points
// at. Windows replaces the link by a real folder; Wine cannot remove a link (links.h), so there
// the removal fails with its box and nothing is written.
TEST_F(UpdateCheck, ALinkWhereTheWorkFolderBelongsIsNotWrittenThrough) {
    const std::string elsewhere = temp() + "elsewhere\\";
    ASSERT_TRUE(CreateDirectory(elsewhere));
    // The work folder's path without its trailing backslash, the name the link takes.
    const std::string workFolder = work().substr(0, work().size() - 1);
    TestLink link(workFolder, elsewhere);
    ASSERT_TRUE(link.made());
    Offer(1, "devices.cab", {200, Cabinet("downloaded")});
    surface.updateCheck.checked = false;
    // Runs the check with the box not ticked, then a download; both need the work folder.
    std::vector<ShownBox> boxes = BoxesShownBy([] {
        CheckForUpdates();
        DownloadCab("devices.cab", "101.cab");
    });
    // In either case, the folder the link points at stays empty.
    EXPECT_EQ(SortedFilesIn(elsewhere), std::vector<std::string>{});
    EXPECT_EQ(surface.log.back(), kSection6);
    if (PlatformOpensLinks()) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Cabinets(),
                  (std::vector<std::string>{Cabinet("downloaded"), builtIn[1], builtIn[2]}));
    } else {
        // One box for each of the two attempts to replace the link.
        ASSERT_EQ(boxes.size(), 2u);
        for (const ShownBox& box : boxes) {
            EXPECT_EQ(box.text.substr(0, box.text.find("\r\n")),
                      "Could not remove directory: " + workFolder);
        }
        // The link is left in place.
        EXPECT_TRUE(IsFolderLink(workFolder));
    }
}

} // namespace
