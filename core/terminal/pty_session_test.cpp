// The terminal session against a real pseudo-terminal, with the fake claude and codex programs of
// tests/support/fake_bin first on PATH.

#include "agent/agent_exit.h"
#include "agent/session_identity.h"
#include "base/file_io.h"
#include "base/output_gate.h"
#include "base/utf8.h"
#include "platform/process.h"
#include "support/test_env.h"
#include "support/whole_file.h"
#include "terminal/pty_handle.h"

#include <csignal>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::RecordedEvent;

// Joins the "data" text of the events with one name in the order they were recorded, skipping
// other events. Text that the session cut into several output events can then be searched or
// compared as one string.
std::string joined_output(std::vector<RecordedEvent> const& events, std::string_view event_name = "agent-output")
{
    std::string text;
    for (auto const& event : events)
        if (event.name == event_name)
            text += event.payload["data"].get<std::string>();
    return text;
}

// Each look joins the output again from the first event, so a needle split over two events is
// found. Output from before the call counts too: a needle that was printed earlier matches at
// once, so callers wait for text that is new at that point.
bool output_contains(test::RecordingHost& host, std::string const& needle, int timeout_ms = 20000)
{
    return host.wait_for([&](auto const& events) { return joined_output(events).find(needle) != std::string::npos; },
        timeout_ms);
}

// Waits for a condition that no event announces, looking every few milliseconds.
bool eventually(std::function<bool()> const& condition, std::chrono::milliseconds limit = 60s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero, and a condition that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Polls the channel, because exit notices do not appear among the host's events. Gives nullopt
// when the time is up, and looks at the clock first, so a limit of zero never reads the channel.
std::optional<AgentExitNotice> receive_within(AgentExitChannel& channel, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto notice = channel.try_receive())
            return notice;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// Reads a file that the started program writes while the test runs. A missing file or one that
// does not parse yet, such as a half-written one, is simply tried again 10 ms later.
Json read_json_file(std::filesystem::path const& path, int timeout_ms = 20000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto text = read_file(path))
            if (auto value = parse_json(*text))
                return *value;
        std::this_thread::sleep_for(10ms);
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and the caller goes on with a null value.
    ADD_FAILURE() << "no record at " << path;
    return Json();
}

// Reads a file with one JSON string per line. Lines that do not parse are skipped, and a missing
// file gives an empty list, so a comparison with the expected lines fails instead of throwing.
std::vector<std::string> input_lines(std::filesystem::path const& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (auto value = parse_json(line))
            lines.push_back(value->get<std::string>());
    return lines;
}

// Stands in for the page: acknowledges every output event the host has recorded, as the page does
// once it has written it.
class AcknowledgingPage {
public:
    // The thread holds the session by shared pointer but the host by reference, so the host must
    // outlive this object.
    AcknowledgingPage(test::RecordingHost& host, std::shared_ptr<PtySession> session, std::string event = "agent-output")
        : m_thread([this, &host, session = std::move(session), event = std::move(event)](std::stop_token stop) {
            // Position in the host's growing event list up to which events were counted. It lives
            // across rounds, so an output event is acknowledged once and not again on the next
            // look.
            size_t seen = 0;
            while (!stop.stop_requested()) {
                auto events = host.events();
                // Counted in UTF-16 units, as acknowledge_output() expects, not in bytes: an emoji
                // of four UTF-8 bytes counts as 2, a check mark of three bytes as 1.
                uint64_t characters = 0;
                for (; seen < events.size(); ++seen)
                    if (events[seen].name == event)
                        characters += utf16_length(events[seen].payload["data"].get<std::string>());
                if (characters)
                    session->acknowledge_output(characters);
                std::this_thread::sleep_for(2ms);
            }
        })
    {
    }

private:
    // A jthread asks for the stop and joins when it is destroyed, so a test ends this page just by
    // leaving its scope.
    std::jthread m_thread;
};

// The common ground of the session tests. Sessions are locals of the test bodies and go before
// these members do, which keeps the rule that the host outlives the session's thread.
class PtySessionTest : public ::testing::Test {
protected:
    // An agent session's request, with an exit notice and the trust answer on. Tests of shells
    // change these fields afterwards instead of building a request of their own.
    PtySpawnRequest request(std::string program = "claude", std::vector<std::string> arguments = {})
    {
        PtySpawnRequest r;
        // Comes before the exit notice is made below, because that one is given r.id.
        identify_session(r, SessionIdentity {"agent-1", "Agent One", AgentType::ClaudeCode, home.home(), std::nullopt, now_utc()});
        r.program = std::move(program);
        r.arguments = std::move(arguments);
        r.cwd = home.home();
        r.output_event = "agent-output";
        r.state_event = "agent-state-changed";
        r.exit_notice = exit_notice_to(exits, r.id);
        r.trust_answer = TrustAnswer::Answer;
        return r;
    }

    // Spawns with a state object that the test does not get to see; tests that look at the shared
    // state spawn by themselves or use a PtyHandle. A failed start is recorded but does not stop
    // the test: the caller gets null and has to check it before going on.
    std::shared_ptr<PtySession> start(PtySpawnRequest r)
    {
        auto session = PtySession::spawn(host, std::move(r), make_shared_pty_state());
        EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().shown());
        return session ? *session : nullptr;
    }

    std::filesystem::path file(std::string const& name) { return home.temp() / name; }

    test::IsolatedHome home;
    test::FakeBinOnPath fake_bin;
    test::RecordingHost host;
    std::shared_ptr<AgentExitChannel> exits = std::make_shared<AgentExitChannel>(agent_exit_channel_capacity);
};

TEST_F(PtySessionTest, StartsWithItsCommandLineInA24By80ControllingTerminal)
{
    // The fake program inherits the test's environment, so such variables must be set before the
    // session starts. The same holds for the tests below.
    test::EnvVar record("FAKE_AGENT_RECORD", file("record.json").string());
    // With TERM and COLORTERM removed from the test's own environment, the values in the record
    // can only have been set for the program by the start.
    test::EnvVar term("TERM", std::nullopt);
    test::EnvVar colorterm("COLORTERM", std::nullopt);
    auto session = start(request("codex", {"--full-auto", "two words", "-p"}));
    ASSERT_TRUE(session);
    auto recorded = read_json_file(file("record.json"));
    EXPECT_EQ(recorded["program"], "codex");
    // "two words" has to arrive as one argument: the list is handed over as it is and not joined
    // into a command line that would be split at spaces.
    EXPECT_EQ(recorded["argv"], Json({"--full-auto", "two words", "-p"}));
    EXPECT_EQ(recorded["cwd"], home.home().string());
    EXPECT_EQ(recorded["TERM"], "xterm-256color");
    EXPECT_EQ(recorded["COLORTERM"], "truecolor");
    // The request leaves the size alone, so these are the defaults of PtySpawnRequest.
    EXPECT_EQ(recorded["rows"], 24);
    EXPECT_EQ(recorded["cols"], 80);
    // These three make keyboard signals and job control work: the program leads its own session,
    // the terminal is that session's controlling terminal, and its process group is in the
    // foreground.
    EXPECT_EQ(recorded["session_leader"], true);
    EXPECT_EQ(recorded["controlling_tty"], true);
    EXPECT_EQ(recorded["foreground"], true);
    // pid() is the program's own process id and not that of a shell or helper in between; signals
    // sent to its group depend on that.
    EXPECT_EQ(recorded["pid"], session->pid());
    session->kill();
}

TEST_F(PtySessionTest, TellsEveryProgramItRunsInXtermWhateverTheInheritedTermSays)
{
    test::EnvVar record("FAKE_AGENT_RECORD", file("record.json").string());
    // Here the variables are present with other values, so the session has to replace them;
    // filling in missing ones, as the test before could be satisfied with, is not enough.
    test::EnvVar term("TERM", "screen");
    test::EnvVar colorterm("COLORTERM", "24bit");
    auto session = start(request());
    auto recorded = read_json_file(file("record.json"));
    EXPECT_EQ(recorded["TERM"], "xterm-256color");
    EXPECT_EQ(recorded["COLORTERM"], "truecolor");
    session->kill();
}

TEST_F(PtySessionTest, TheTerminalHasUtf8InputAndTheUsualModes)
{
    test::EnvVar record("FAKE_AGENT_RECORD", file("record.json").string());
    auto session = start(request());
    auto modes = read_json_file(file("record.json"))["modes"];
    // UTF-8 input: the line editor's Backspace erases a whole character, not its last byte.
    EXPECT_EQ(modes["iutf8"], true);
    // Turns a typed CR into a line feed. In canonical mode that ends the line, so a lone CR works
    // as Enter.
    EXPECT_EQ(modes["icrnl"], true);
    EXPECT_EQ(modes["opost"], true);
    // Together with opost this turns the program's line feed into CR LF, which is why tests that
    // compare whole output first erase the CRs.
    EXPECT_EQ(modes["onlcr"], true);
    EXPECT_EQ(modes["echo"], true);
    EXPECT_EQ(modes["icanon"], true);
    EXPECT_EQ(modes["isig"], true);
    EXPECT_EQ(modes["cs8"], true);
    // The erase character is DEL, the byte that the Backspace test below types.
    EXPECT_EQ(modes["erase"], 0x7f);
    session->kill();
}

// The typed text is split before the c because C++ would otherwise read \x7fc as one longer
// hexadecimal escape.
TEST_F(PtySessionTest, BackspaceInTheLineEditorErasesAWholeCharacter)
{
    test::EnvVar input("FAKE_AGENT_INPUT", file("input.txt").string());
    PtyHandle handle;
    ASSERT_TRUE(handle.spawn(host, request()).has_value());
    // Typing starts only after the program has said it is ready, so the test does not depend on
    // how fast it starts.
    ASSERT_TRUE(output_contains(host, "READY"));
    // "é" and "漢" are two and three bytes; one DEL each erases them whole.
    ASSERT_TRUE(handle.write("ab\xc3\xa9\x7f\xe6\xbc\xa2\x7f"
                             "c\n")
                    .has_value());
    // The line goes ab, abé, ab, ab漢, ab, abc. If DEL took a single byte, the first byte of é and
    // the first two of 漢 would stay in the line, and this text would not appear.
    ASSERT_TRUE(output_contains(host, "got:abc"));
    handle.kill();
}

// Follows one session through its whole life by way of the handle: output, both ways of sending
// input, a resize, a kill, and what handle and writer answer afterwards.
TEST_F(PtySessionTest, StreamsOutputTakesInputResizesAndStops)
{
    test::EnvVar input("FAKE_AGENT_INPUT", file("input.txt").string());
    PtyHandle handle;
    ASSERT_TRUE(handle.spawn(host, request()).has_value());
    ASSERT_TRUE(output_contains(host, "READY"));
    EXPECT_EQ(pty_state_of(handle.shared()), AgentState::init());

    ASSERT_TRUE(handle.write("hello there\n").has_value());
    ASSERT_TRUE(output_contains(host, "got:hello there"));
    auto writer = handle.writer();
    ASSERT_TRUE(writer.has_value());
    // write() above needed its own line feed; send_message() is given the bare text and submits it
    // as a line.
    ASSERT_TRUE(writer->send_message("second").has_value());
    ASSERT_TRUE(output_contains(host, "got:second"));

    // Columns come first here, while the program reports rows first. Swapped arguments would show
    // up as size:100x30.
    ASSERT_TRUE(handle.resize(100, 30).has_value());
    ASSERT_TRUE(handle.write("size\n").has_value());
    ASSERT_TRUE(output_contains(host, "size:30x100"));
    EXPECT_EQ(input_lines(file("input.txt")), (std::vector<std::string> {"hello there", "second", "size"}));

    auto pid = *handle.pid();
    handle.kill();
    EXPECT_EQ(pty_state_of(handle.shared()), AgentState::idle());
    // Signal 0 only asks whether the process exists. An ended program that nobody has waited for
    // still exists as a zombie, so -1 shows that it was reaped and not merely killed.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1) << "the program was reaped";
    auto notice = receive_within(*exits, 20s);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->agent_id, "agent-1");
    EXPECT_FALSE(notice->success) << "a killed session reports that it did not end by itself";

    // Exactly one state event: the kill and the thread's end sequence must not both report the
    // end.
    auto states = host.events_named("agent-state-changed");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].payload["state"], Json({{"type", "Idle"}}));
    EXPECT_EQ(states[0].payload["name"], "Agent One");

    // The handle has let go of its writer and terminal after the kill, so it refuses by itself.
    // The writer copied earlier still exists and finds its channel closed, hence the different
    // text two lines down.
    EXPECT_EQ(handle.write("late").error().shown(), "Pipe broken to agent process: No PTY writer channel available");
    EXPECT_EQ(handle.resize(80, 24).error().shown(), "Pipe broken to agent process: No PTY master available");
    EXPECT_EQ(writer->write("late").error().shown(), "Pipe broken to agent process: channel closed");
    handle.kill(); // a second kill only marks Idle again
    EXPECT_EQ(pty_state_of(handle.shared()), AgentState::idle());
}

TEST_F(PtySessionTest, ProgramThatExitsAtOnceDeliversOutputThenStateThenNotice)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "exit");
    test::EnvVar print("FAKE_AGENT_PRINT", "short life\r\n");
    test::EnvVar status("FAKE_AGENT_EXIT", "3");
    auto session = start(request());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->wait_ended(20s));
    // wait_ended() returns as soon as the state event is out, and the notice is sent after that,
    // so the notice needs a wait of its own.
    auto notice = receive_within(*exits, 20s);
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->success) << "a program that ends by itself reports success, whatever its status";

    auto events = host.events();
    ASSERT_FALSE(events.empty());
    // The exit notice travels through its channel and not as an event, so the state event is the
    // last one recorded.
    EXPECT_EQ(events.back().name, "agent-state-changed") << "the state event comes after every output event";
    EXPECT_NE(joined_output(events).find("short life"), std::string::npos);
    // The session object still exists here, but input is refused once the program has ended by
    // itself, without a kill.
    EXPECT_EQ(session->writer().write("x").error().shown(), "Pipe broken to agent process: channel closed");
}

TEST_F(PtySessionTest, FloodOfOutputArrivesWholeBeforeTheEnd)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "flood");
    test::EnvVar bytes("FAKE_AGENT_FLOOD_BYTES", std::to_string(4 << 20));
    auto session = start(request());
    ASSERT_TRUE(session);
    // Needed for the flood to finish: with nobody taking the output, the reader stops once 256 KiB
    // wait, the program blocks in its write, and wait_ended() below would run into its limit.
    AcknowledgingPage page(host, session);
    ASSERT_TRUE(session->wait_ended(120s));
    auto output = joined_output(host.events());
    // The terminal turns each line feed into CR LF; without the CRs the bytes are the program's.
    std::erase(output, '\r');
    // 4 MiB are 4,194,304 bytes, and the closing line adds 10, so 4,194,314 are expected. One lost
    // or repeated byte changes the sum.
    EXPECT_EQ(output.size(), static_cast<size_t>(4 << 20) + std::string("FLOOD-END\n").size());
    EXPECT_EQ(output.substr(output.size() - 10), "FLOOD-END\n");
    // What waited went out together, never more than the reader joins (512 KiB and one read of
    // 256 KiB) in one event.
    auto events = host.events_named("agent-output");
    // 4 MiB in pieces of 4096 bytes would be 1024 events, so a smaller number shows that reads
    // were joined.
    EXPECT_LT(events.size(), size_t {(4 << 20) / 4096});
    for (auto const& event : events)
        EXPECT_LE(event.payload["data"].get<std::string>().size(), 768u * 1024);
}

TEST_F(PtySessionTest, MergedReadsNeverSplitACharacter)
{
    // Two-, three- and four-byte characters, so reads end inside characters of every length.
    std::string line = "\xCE\xB1\xCE\xB2 \xE2\x9C\x93\xE2\x9C\x93 \xF0\x9F\x98\x80 x";
    test::EnvVar mode("FAKE_AGENT_MODE", "flood");
    test::EnvVar text("FAKE_AGENT_FLOOD_LINE", line);
    // The line is 18 bytes long: 4 for the Greek letters, 6 for the check marks, 4 for the emoji,
    // 3 spaces and the x. With its line feed that makes 19, and 19 times 40,000 asks for 760,000
    // bytes, exactly 40,000 whole lines.
    test::EnvVar bytes("FAKE_AGENT_FLOOD_BYTES", std::to_string((line.size() + 1) * 40000));
    auto session = start(request());
    ASSERT_TRUE(session);
    AcknowledgingPage page(host, session);
    ASSERT_TRUE(session->wait_ended(120s));
    auto events = host.events_named("agent-output");
    for (auto const& event : events) {
        auto data = event.payload["data"].get<std::string>();
        // Lossy decoding leaves valid UTF-8 as it is, so equality shows that each event is valid
        // on its own and none begins or ends inside a character.
        ASSERT_EQ(decode_utf8_lossy(data), data);
        // A cut character that had been turned into replacement characters would itself be valid
        // text and pass the check above, so those are looked for separately.
        ASSERT_EQ(data.find("\xEF\xBF\xBD"), std::string::npos);
    }
    auto output = joined_output(events);
    std::erase(output, '\r');
    std::string expected;
    for (int i = 0; i < 40000; ++i)
        expected += line + "\n";
    EXPECT_EQ(output, expected + "FLOOD-END\n");
}

TEST_F(PtySessionTest, JoinsOutputUntilThePageTakesItAndStopsReadingWhenEnoughWaits)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "flood");
    test::EnvVar bytes("FAKE_AGENT_FLOOD_BYTES", std::to_string(4 << 20));
    // With false this host does not take the output by itself, so nothing is acknowledged until
    // the test does it.
    test::RecordingHost page(false);
    auto started = PtySession::spawn(page, request(), make_shared_pty_state());
    ASSERT_TRUE(started.has_value());
    auto session = *started;
    // The first reads go out (one large one, or small ones up to a small piece in all), then a
    // second piece once 256 KiB waited; what follows waits for the page, joined, until 256 KiB
    // waits.
    constexpr uint64_t piece = OutputGate::second_piece;
    // Both halves are needed: enough has been sent to close the gate, and enough waits behind it
    // to stop the reading.
    ASSERT_TRUE(eventually([&] { return session->unacknowledged_output() >= piece && session->unsent_output() >= piece; }));
    // Nothing more is read or sent: however long the program waits, at most the read that crossed
    // the limit was added, and the program, blocked in its write, has not finished.
    std::this_thread::sleep_for(300ms);
    auto sent = page.events_named("agent-output");
    auto sent_characters = utf16_length(joined_output(sent));
    // The first part is one read of at most 256 KiB or small reads adding up to a small piece. The
    // second goes once 256 KiB wait; the read that crosses this mark can add up to 256 KiB more,
    // which gives the 512.
    EXPECT_LE(sent_characters, 256u * 1024 + OutputGate::small_piece + 512u * 1024);
    // Nothing has been acknowledged yet, so what is outstanding must equal all that was sent, in
    // the same UTF-16 units.
    EXPECT_EQ(session->unacknowledged_output(), sent_characters);
    // The same sum as for the second piece: just under 256 KiB waiting, and one more read of 256
    // KiB.
    EXPECT_LE(session->unsent_output(), 512u * 1024);
    EXPECT_FALSE(session->ended());
    // Compared with the list taken above: no further event went out while the counters were
    // checked.
    EXPECT_EQ(page.events_named("agent-output").size(), sent.size());

    // Once the page took them, what waited goes as one event.
    page.output_gate().acknowledge("agent-1", sent_characters);
    // The acknowledgement went to the gate by the session's id, the way the page's own ones come
    // in, and must wake the session's thread. The wait is for one output event more than before.
    ASSERT_TRUE(page.wait_for([&](auto const& events) {
        return std::count_if(events.begin(), events.end(), [](auto const& e) { return e.name == "agent-output"; })
            > static_cast<std::ptrdiff_t>(sent.size());
    }));
    auto after = page.events_named("agent-output");
    // The list only grows at its end, so index sent.size() is the first event sent after the
    // acknowledgement.
    auto joined = after[sent.size()].payload["data"].get<std::string>();
    EXPECT_GE(joined.size(), piece);
    // What is on its way is what went since (a second piece may follow it meanwhile).
    EXPECT_TRUE(eventually([&] {
        // Fetched anew on each look, because a further piece may go out between reading the
        // counter and reading the events; the two sides agree once things have settled.
        auto since = page.events_named("agent-output");
        since.erase(since.begin(), since.begin() + static_cast<std::ptrdiff_t>(sent.size()));
        return session->unacknowledged_output() == utf16_length(joined_output(since));
    }));

    // A new page forgives what the old one never took; then the page keeps up to the end, and
    // everything arrives once, in order.
    page.output_gate().forgive();
    // Its count starts at the first recorded event, so its first acknowledgement also covers
    // pieces already taken or forgiven. The test relies on the session bearing an amount larger
    // than what is outstanding.
    AcknowledgingPage keeping_up(page, session);
    ASSERT_TRUE(session->wait_ended(120s));
    auto output = joined_output(page.events());
    std::erase(output, '\r');
    EXPECT_EQ(output.size(), static_cast<size_t>(4 << 20) + std::string("FLOOD-END\n").size());
    EXPECT_EQ(output.substr(output.size() - 10), "FLOOD-END\n");
}

TEST_F(PtySessionTest, OutputThatWaitsForThePageGoesBeforeTheEnd)
{
    // The page never takes anything: past the first reads the program's output waits, and goes
    // out, whole and before the state event, when the program ends.
    test::RecordingHost page(false);
    // The first pause lets "first" go out alone and leaves it unacknowledged, so the lines of the
    // loop have to wait. The second pause separates "last" from them, to show that late output
    // joins what already waits.
    auto r = request("sh", {"-c", "printf first; sleep 0.3; i=0; while [ $i -lt 3000 ]; do printf 'line %d\\n' $i; i=$((i+1)); done; sleep 0.3; printf last"});
    auto started = PtySession::spawn(page, std::move(r), make_shared_pty_state());
    ASSERT_TRUE(started.has_value());
    // The end must come although the page never acknowledges: a page that has stopped taking
    // output cannot hold a session open.
    ASSERT_TRUE((*started)->wait_ended(60s));
    auto events = page.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "agent-state-changed");
    std::string expected = "first";
    for (int i = 0; i < 3000; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(joined_output(events), expected + "last");
    // More than a small piece waited for the page; it went out together at the end.
    auto outputs = page.events_named("agent-output");
    // The lines are 8 to 11 bytes long with CR LF, 31,890 bytes in all, so 3000 times 9, or
    // 27,000, is a lower bound. A small piece is taken off because that much may have gone out
    // before the waiting began.
    EXPECT_GE(outputs.back().payload["data"].get<std::string>().size(), 3000u * 9 - OutputGate::small_piece);
}

TEST_F(PtySessionTest, OutputKeepsFlowingWhileInputWaitsForAProgramThatDoesNotRead)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "raw-ticker");
    auto session = start(request());
    // The CR LF belongs to the needle: without it "tick 1" would also match "tick 10".
    ASSERT_TRUE(output_contains(host, "tick 1\r\n"));
    auto writer = session->writer();
    std::string block(4096, 'x');
    std::atomic<int> queued = 0;
    std::atomic<bool> refused = false;
    // Typing needs its own thread, because write() blocks once the terminal and the queue are
    // full, and this test has to watch the output meanwhile.
    std::thread typist([&] {
        // 1000 blocks of 4096 bytes are about 4 MB, while 64 queued blocks hold 256 KiB, so the
        // typist must come to a stop long before the end.
        for (int i = 0; i < 1000; ++i) {
            if (!writer.write(block)) {
                refused = true;
                return;
            }
            ++queued;
        }
    });
    // The terminal takes some tens of kilobytes and the queue 64 messages; then the typist waits.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    int seen = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        int now = queued.load();
        // The typist counts as stuck when two looks 200 ms apart show the same number. Zero does
        // not count, since the thread may not have written its first block yet.
        if (now == seen && now > 0)
            break;
        seen = now;
    }
    // Tells a typist that waits from one that has finished: in both cases the count stands still.
    ASSERT_LT(queued.load(), 1000);
    // Meanwhile the output is still read: more ticks arrive.
    auto ticks = joined_output(host.events());
    auto last = ticks.rfind("tick ");
    int last_tick = std::stoi(ticks.substr(last + 5));
    // Three ticks beyond the last one seen so far, so the match must come from output read while
    // the input was stuck.
    EXPECT_TRUE(output_contains(host, "tick " + std::to_string(last_tick + 3) + "\r\n"));
    // A kill releases the waiting typist with a failure.
    session->kill();
    // The join has to come after the kill; before it, the typist would still sit in its blocked
    // write and the join would not return.
    typist.join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(session->ended());
}

TEST_F(PtySessionTest, InputArrivesInOrderWhetherItGoesStraightInOrWaitsForAFullTerminal)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "keys");
    auto keys = file("keys");
    test::EnvVar keys_file("FAKE_AGENT_KEYS", keys.string());
    auto session = start(request());
    ASSERT_TRUE(output_contains(host, "KEYS-READY"));
    auto writer = session->writer();
    // Single keys, then pastes far beyond what the terminal holds (they queue behind the part the
    // terminal took), then keys again, which must wait behind the pastes' rest.
    std::vector<size_t> const sizes {1, 1, 3, 200000, 1, 70000, 2, 1, 4096, 1, 150000, 1, 1};
    std::string sent;
    for (size_t index = 0; index < sizes.size(); ++index) {
        std::string piece;
        // The letter changes every 7 bytes and starts one further for each piece: piece 0 begins
        // with a, piece 3 with seven d, then seven e. Swapped or shifted parts therefore show up
        // in the comparison.
        for (size_t i = 0; piece.size() < sizes[index]; ++i)
            piece += static_cast<char>('a' + (index + i / 7) % 26);
        piece.resize(sizes[index]);
        sent += piece;
        ASSERT_TRUE(writer.write(piece));
    }
    // Waits for at least the expected size, so that surplus bytes also end the wait and then fail
    // the exact comparison of sizes.
    ASSERT_TRUE(eventually([&] { return read_file(keys).value_or("").size() >= sent.size(); }));
    auto received = read_file(keys).value_or("");
    // Must be fatal: std::mismatch below walks the received text over the full length of the sent
    // one and would run past the end of a shorter one.
    ASSERT_EQ(received.size(), sent.size());
    // Compared inside EXPECT_TRUE so that a failure prints the first differing position and not
    // two texts of 400 KB.
    EXPECT_TRUE(received == sent) << "first difference at byte "
                                  << std::mismatch(sent.begin(), sent.end(), received.begin()).first - sent.begin();
    session->kill();
}

TEST_F(PtySessionTest, KillEndsAProgramThatIgnoresTerm)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "ignore-term");
    auto session = start(request());
    // The kill has to wait for this word. Sent earlier, SIGTERM could end the program before it
    // ignores the signal, and the SIGKILL step would go untested.
    ASSERT_TRUE(output_contains(host, "IGNORING"));
    auto pid = static_cast<pid_t>(session->pid());
    // SIGTERM has no effect here, so the kill makes its 20 looks 100 ms apart, about 2 s, before
    // it sends SIGKILL.
    session->kill();
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_TRUE(session->ended());
    auto notice = receive_within(*exits, 20s);
    ASSERT_TRUE(notice.has_value());
    EXPECT_FALSE(notice->success);
}

// Starts `sleep` as the leader of a process group of its own, trying to have it get `wanted` as its
// process id (through the kernel's last-pid setting, where we may write it): a stranger whose group
// number is the one an ended program's group had. Answers the pid it got, or -1.
pid_t start_stranger_as(pid_t wanted)
{
    std::vector<std::string> texts {"sleep", "60"};
    // posix_spawnp takes pointers to writable characters and a null at the end; the strings in
    // texts own the characters and must live as long as this list.
    std::vector<char*> argv {texts[0].data(), texts[1].data(), nullptr};
    // Another process may take the number between the write below and the spawn, hence the many
    // attempts.
    for (int attempt = 0; attempt < 200; ++attempt) {
        {
            // The inner scope closes the file, which flushes the number to the kernel before the
            // spawn.
            std::ofstream last_pid("/proc/sys/kernel/ns_last_pid");
            if (!last_pid)
                return -1;
            // The kernel hands out the next free number after the last one, so to get 4321 the
            // test writes 4320. A number still in use is passed over.
            last_pid << wanted - 1;
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Group 0 means that the child leads a new group whose number is its own process id.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        int failed = ::posix_spawnp(&pid, "sleep", nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (failed)
            return -1;
        // The 200th process is kept whatever its number. In the test below the number is expected
        // to stay taken, and the caller still needs a living stranger.
        if (pid == wanted || attempt == 199)
            return pid;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return -1;
}

TEST_F(PtySessionTest, KillAfterANaturalEndSignalsNothingOutsideTheSession)
{
    if (::access("/proc/sys/kernel/ns_last_pid", W_OK) != 0)
        GTEST_SKIP() << "needs to choose the next process id";
    test::EnvVar mode("FAKE_AGENT_MODE", "exit");
    auto session = start(request());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->wait_ended(20s));
    auto ended_pid = static_cast<pid_t>(session->pid());

    // While the session lives its ended program's id stays reserved, so no stranger can lead a
    // group of that number; were it free, the kill below would signal that stranger's group.
    pid_t stranger = start_stranger_as(ended_pid);
    ASSERT_GT(stranger, 0);
    EXPECT_NE(stranger, ended_pid);
    // The program has already ended by itself; this kill still has its process group to clear and
    // the program to reap.
    session->kill();
    // With WNOHANG, 0 means that the child exists and has not ended. Had the kill reached it,
    // waitpid would answer its process id.
    EXPECT_EQ(::waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger was signalled";
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, nullptr, 0);
}

// One way for a program to end, with the state and the notice expected from it.
struct EndCase {
    // Becomes the last part of the test's name, where googletest takes only letters, digits and
    // underscores.
    char const* name;
    std::vector<std::pair<std::string, std::string>> environment;
    bool agent;  // an agent session (with an exit sender) or a shell's
    bool killed; // stopped by us before it ended
    Json state;
    // Not looked at for a shell's case, which has no exit notice.
    bool notice_success;
};

class EndStateTest : public PtySessionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndStateTest, AnAgentProgramThatFailsByItselfEndsInTheErrorState)
{
    auto const& c = GetParam();
    std::deque<test::EnvVar> variables; // never moved: each restores its variable when it goes
    for (auto const& [name, value] : c.environment)
        variables.emplace_back(name, value);
    auto r = request();
    // The absent exit notice is what makes this a shell's session: a failed status then does not
    // lead to the error state.
    if (!c.agent) {
        r.exit_notice = nullptr;
        r.state_event = "shell-exited";
    }
    // Kept here so that the shared state can be compared with the event after the end.
    auto shared = make_shared_pty_state();
    auto started = PtySession::spawn(host, std::move(r), shared);
    ASSERT_TRUE(started.has_value());
    auto session = *started;
    if (c.killed) {
        ASSERT_TRUE(output_contains(host, "SLEEPING"));
        session->kill();
    }
    ASSERT_TRUE(session->wait_ended(20s));
    auto ended = host.events_named(c.agent ? "agent-state-changed" : "shell-exited");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].payload["state"], c.state);
    // The same state read through the shared object must agree with the one the event carried,
    // message included.
    EXPECT_EQ(agent_info_to_json(session_exit_info({}, pty_state_of(shared))).value()["state"], c.state);
    if (c.agent) {
        auto notice = receive_within(*exits, 20s);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->success, c.notice_success) << "successors follow only a program that ended by itself";
    }
    session->kill();
}

// Status 127 and signal 9 lead to Error, yet their notices say true, because success only means
// that no kill of ours ended the program. StoppedByUs is the reverse: Idle, but false. A shell's
// status 3 stays Idle.
INSTANTIATE_TEST_SUITE_P(Ends, EndStateTest,
    ::testing::Values(
        EndCase {"CleanExit", {{"FAKE_AGENT_MODE", "exit"}}, true, false, {{"type", "Idle"}}, true},
        EndCase {"NonZeroStatus", {{"FAKE_AGENT_MODE", "exit"}, {"FAKE_AGENT_EXIT", "127"}}, true, false,
            {{"type", "Error"}, {"message", "exited with status 127"}}, true},
        EndCase {"SignalFromElsewhere", {{"FAKE_AGENT_MODE", "exit"}, {"FAKE_AGENT_SIGNAL", "9"}}, true, false,
            {{"type", "Error"}, {"message", "terminated by signal SIGKILL"}}, true},
        EndCase {"StoppedByUs", {{"FAKE_AGENT_MODE", "sleep"}}, true, true, {{"type", "Idle"}}, false},
        EndCase {"ShellWithAStatus", {{"FAKE_AGENT_MODE", "exit"}, {"FAKE_AGENT_EXIT", "3"}}, false, false,
            {{"type", "Idle"}}, true}),
    [](auto const& info) { return std::string(info.param.name); });

struct OrphanCase {
    char const* mode;
    bool child_survives_kill; // a child that left the process group is out of a kill's reach
};

class OrphanTest : public PtySessionTest, public ::testing::WithParamInterface<OrphanCase> {};

// The child keeps its end of the terminal open, so reading never reaches an end of output. The
// session has to finish because its program has exited and the terminal went quiet.
TEST_P(OrphanTest, ChildrenThatKeepTheTerminalOpenDoNotKeepTheSessionAlive)
{
    test::EnvVar mode("FAKE_AGENT_MODE", GetParam().mode);
    test::EnvVar pid_file("FAKE_AGENT_PID_FILE", file("orphan.pid").string());
    auto session = start(request());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->wait_ended(30s)) << "the program exited; its child must not hold the session open";
    ASSERT_TRUE(receive_within(*exits, 20s).has_value());
    auto orphan = static_cast<pid_t>(std::stoi(*read_file(file("orphan.pid"))));
    // The child must still be alive at this point; had it died, the session could have ended for
    // the ordinary reason and the test would show nothing.
    EXPECT_EQ(::kill(orphan, 0), 0);
    // Killing a session that has already ended still signals the program's process group, which
    // reaches a child that stayed in it. A child with a session of its own has left that group, so
    // the test removes it itself.
    session->kill();
    if (GetParam().child_survives_kill) {
        ::kill(orphan, SIGKILL);
    } else {
        // The orphan is not our child, so it is gone once init has reaped it.
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (::kill(orphan, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(::kill(orphan, 0), -1) << "killing the session ends what is left of its process group";
    }
}

INSTANTIATE_TEST_SUITE_P(Children, OrphanTest,
    ::testing::Values(OrphanCase {"orphan", false}, OrphanCase {"orphan-setsid", true}),
    [](auto const& info) { return std::string(info.param.child_survives_kill ? "OwnSession" : "SameGroup"); });

struct TrustCase {
    char const* name;
    TrustAnswer answer;
    std::vector<std::string> expected_input; // the CR arrives as an empty line
};

class TrustTest : public PtySessionTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustTest, FolderTrustQuestionIsAnsweredOnceAndOnlyInAgentSessions)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "trust");
    test::EnvVar input("FAKE_AGENT_INPUT", file("input.txt").string());
    auto r = request();
    r.trust_answer = GetParam().answer;
    auto session = start(std::move(r));
    // The question is on the screen a second time by now, so an answer given to each showing would
    // leave two empty lines in the recorded input.
    ASSERT_TRUE(output_contains(host, "again: Yes, I trust this folder"));
    ASSERT_TRUE(output_contains(host, "READY"));
    // The answer is typed just after the output that asked is sent on; the fake echoes it as an
    // empty line (the terminal turns the fake's CR LF into CR CR LF). Without an answer the marker is the first thing the program reads.
    if (GetParam().answer == TrustAnswer::Answer) {
        ASSERT_TRUE(output_contains(host, "got:\r\r\n")) << testing::PrintToString(joined_output(host.events()));
    }
    // Sent after the answer's echo was seen, which fixes the order of the two inputs in the file.
    ASSERT_TRUE(session->writer().send_message("marker").has_value());
    ASSERT_TRUE(output_contains(host, "got:marker"));
    EXPECT_EQ(input_lines(file("input.txt")), GetParam().expected_input);
    session->kill();
}

INSTANTIATE_TEST_SUITE_P(Sessions, TrustTest,
    ::testing::Values(TrustCase {"Agent", TrustAnswer::Answer, {"", "marker"}},
        TrustCase {"ShellOrRun", TrustAnswer::Off, {"marker"}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(PtySessionTest, CharacterSplitAcrossReadsArrivesWhole)
{
    test::EnvVar mode("FAKE_AGENT_MODE", "utf8-split");
    auto session = start(request());
    ASSERT_TRUE(output_contains(host, ":done"));
    auto output = joined_output(host.events());
    EXPECT_NE(output.find("split:\xF0\x9F\x98\x80:done"), std::string::npos);
    // If each read were decoded by itself, the two parts of the emoji would come out as
    // replacement characters.
    EXPECT_EQ(output.find("\xEF\xBF\xBD"), std::string::npos);
    session->kill();
}

TEST_F(PtySessionTest, AnalyserEventsFollowTheirOutput)
{
    struct WordSpotter : OutputAnalyzer {
        std::vector<PtyEvent> analyze(std::string_view text) override
        {
            if (text.find("READY") != std::string_view::npos)
                return {SkillInvoked {"ready"}};
            return {};
        }
    };
    auto r = request();
    r.analyzer = std::make_unique<WordSpotter>();
    auto session = start(std::move(r));
    // Also makes the search below sure to find an event, so its result can be dereferenced.
    ASSERT_TRUE(host.wait_for_event("agent-event", 20000));
    auto events = host.events();
    auto found = std::find_if(events.begin(), events.end(), [](auto const& e) { return e.name == "agent-event"; });
    EXPECT_EQ(found->payload, Json({{"agent_id", "agent-1"}, {"event", {{"type", "SkillInvoked"}, {"skill", "ready"}}}}));
    // Joins only the events before the analyser's one: the page must already have been sent the
    // text that the event is about.
    EXPECT_NE(joined_output({events.begin(), found}).find("READY"), std::string::npos);
    session->kill();
}

TEST_F(PtySessionTest, PageGetsValidTextAndAnalysersTheSameTextWithoutEscapes)
{
    // The analyser is moved into the session, so it writes to a shared string that the test keeps.
    // It appends on the session's thread; the test reads only after wait_ended().
    struct Recorder : OutputAnalyzer {
        explicit Recorder(std::shared_ptr<std::string> seen)
            : seen(std::move(seen)) {}
        std::vector<PtyEvent> analyze(std::string_view text) override
        {
            seen->append(text);
            return {};
        }
        std::shared_ptr<std::string> seen;
    };
    struct Case {
        std::string printed; // printf format
        std::string page;
        std::string analysed;
    };
    // The doubled backslashes leave the octal escapes for the shell's printf: \342\234\223 are the
    // bytes E2 9C 93, a check mark. \377 is FF, which cannot occur in UTF-8 and becomes one
    // replacement character. In the last case the escape takes E2, and 9C and 93 become one
    // replacement each.
    std::vector<Case> cases {
        {"plain \\342\\234\\223", "plain \xE2\x9C\x93", "plain \xE2\x9C\x93"},
        {"a\\377b", "a\xEF\xBF\xBD"
                    "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"\\033[31mred\\033[0m \\342\\234\\223", "\x1b[31mred\x1b[0m \xE2\x9C\x93", "red \xE2\x9C\x93"},
        {"bad\\377\\033]0;t\\007ok", "bad\xEF\xBF\xBD\x1b]0;t\x07ok", "bad\xEF\xBF\xBDok"},
        // The escape takes the first byte of a character with it; what is left of the character
        // reaches the analyser as replacement characters, the page gets it all.
        {"x\\033\\342\\234\\223y", "x\x1b\xE2\x9C\x93y", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
    };
    for (auto const& c : cases) {
        // A host for each case, because joined_output() would otherwise also return the text of
        // the cases before.
        test::RecordingHost recording;
        auto seen = std::make_shared<std::string>();
        // Single quotes keep the shell from touching the backslashes, so printf sees them as they
        // stand in the table.
        auto r = request("sh", {"-c", "printf '" + c.printed + "'"});
        r.analyzer = std::make_unique<Recorder>(seen);
        auto session = PtySession::spawn(recording, std::move(r), make_shared_pty_state());
        ASSERT_TRUE(session.has_value());
        ASSERT_TRUE((*session)->wait_ended(20s));
        EXPECT_EQ(joined_output(recording.events()), c.page) << c.printed;
        EXPECT_EQ(*seen, c.analysed) << c.printed;
    }
}

TEST_F(PtySessionTest, StartFailuresNameTheirCause)
{
    auto not_executable = home.temp() / "bin" / "claude";
    std::filesystem::create_directories(not_executable.parent_path());
    ASSERT_TRUE(write_file_atomic(not_executable, "#!/bin/sh\n").has_value());
    // Without any execute bit the start is refused even to root, so the case does not depend on
    // the user who runs the tests.
    std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    struct Case {
        std::string program;
        std::filesystem::path cwd;
        std::string path_front;
        std::string shown;
    };
    // The last case uses a regular file as the folder. It exists, so it is not an invalid path;
    // the start itself fails when it tries to enter it, with the system's error 20.
    std::vector<Case> cases {
        {"vorn-no-such-program", home.home(), "", "Agent binary not found: vorn-no-such-program CLI not found in PATH"},
        {"claude", home.home(), not_executable.parent_path().string(), "Permission denied: Cannot execute claude binary"},
        {"claude", home.home() / "missing", "", "Invalid path: " + (home.home() / "missing").string()},
        {"claude", not_executable, "", "Failed to spawn agent process: Not a directory (os error 20)"},
    };
    for (auto const& c : cases) {
        // Only the folder with the unusable program: the search would otherwise go on to the fake.
        std::optional<test::EnvVar> path;
        if (!c.path_front.empty())
            path.emplace("PATH", c.path_front);
        auto r = request(c.program);
        r.cwd = c.cwd;
        auto session = PtySession::spawn(host, std::move(r), make_shared_pty_state());
        ASSERT_FALSE(session.has_value()) << c.program;
        EXPECT_EQ(session.error().shown(), c.shown);
    }
}

TEST_F(PtySessionTest, HandleBeforeAnySessionOnlyMarksIdleOnKill)
{
    PtyHandle handle;
    EXPECT_FALSE(handle.pid().has_value());
    EXPECT_EQ(pty_state_of(handle.shared()), AgentState::init());
    EXPECT_EQ(handle.write("x").error().shown(), "Pipe broken to agent process: No PTY writer channel available");
    // There is no program to stop, so the kill only moves the state from Init to Idle.
    handle.kill();
    EXPECT_EQ(pty_state_of(handle.shared()), AgentState::idle());
}

TEST_F(PtySessionTest, ShellSessionUsesItsOwnEventNamesAndIdentity)
{
    auto r = request();
    // Replaces the agent identity that request() has set; the payload checked below must carry the
    // new id and name.
    identify_session(r, SessionIdentity {"shell-7", "Shell", AgentType::ClaudeCode, std::nullopt, std::nullopt, now_utc()});
    r.output_event = "shell-output";
    r.state_event = "shell-exited";
    r.exit_notice = nullptr;
    r.trust_answer = TrustAnswer::Off;
    auto session = start(std::move(r));
    ASSERT_TRUE(host.wait_for([](auto const& events) { return joined_output(events, "shell-output").find("READY") != std::string::npos; }));
    // The program ends by itself on this word, so the end sequence is tested here without a kill.
    ASSERT_TRUE(session->writer().send_message("exit").has_value());
    ASSERT_TRUE(session->wait_ended(20s));
    auto exited = host.events_named("shell-exited");
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_EQ(exited[0].payload["id"], "shell-7");
    EXPECT_EQ(exited[0].payload["name"], "Shell");
    EXPECT_EQ(exited[0].payload["agent_type"], "ClaudeCode");
    // The identity was given no workspace, which must appear as null in the payload.
    EXPECT_TRUE(exited[0].payload["workspace_path"].is_null());
    EXPECT_EQ(exited[0].payload["files_changed"], 0);
    EXPECT_TRUE(host.events_named("agent-output").empty());
    // The fixture's channel stays empty because this request dropped its exit notice.
    EXPECT_EQ(exits->size(), 0u);
}

}
}
