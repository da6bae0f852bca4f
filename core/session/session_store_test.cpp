/*
 * Exercises the session file on two levels. The first group of tests turns records into text and
 * back without a store, against golden files and literal strings. The second group drives a real
 * store inside an isolated home, often writing session.json directly behind the store's back to
 * set up what the next load, save or clear finds. Several tests depend on order: the store
 * remembers the last state of the file and the highest snapshot applied, so each call is judged by
 * the ones before it. The last two tests add threads and a killed child process to check that a
 * whole file is left behind.
 */
#include "base/file_io.h"
#include "base/ignore_error.h"
#include "session/session_file.h"
#include "session/session_manager.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;

fs::path golden(std::string const& name) { return fs::path(VORN_SOURCE_DIR) / "core/session/testdata" / name; }

// A failed read gives a marker text instead of an error, so a comparison with the real content
// fails and shows what was missing.
std::string read_text(fs::path const& path) { return read_file(path).value_or(std::string("<missing>")); }

// The parse result is dereferenced without a check, so callers pass only well-formed RFC 3339
// literals.
Timestamp at(std::string const& text) { return *parse_rfc3339(text); }

// Two agents (a committed workspace agent with a session id, title and screen; a free Codex agent
// in error with nothing optional) and one chain link.
SessionData sample_session()
{
    // The values set here also stand in the golden file two_agents_one_chain.json, which is
    // compared as exact text. A change to any of them has to be made in both places.
    AgentInfo workspace_agent;
    workspace_agent.id = "0b6c7d2e-1111-4a4a-9b9b-000000000001";
    workspace_agent.name = "Agent Brave Otter";
    workspace_agent.state = AgentState::idle();
    workspace_agent.workspace_path = "/home/dev/project";
    workspace_agent.worktree_path = "/home/dev/project/.worktrees/vorn/brave-otter";
    workspace_agent.started_at = at("2026-03-01T09:15:02.123Z");
    workspace_agent.files_changed = 3;
    workspace_agent.source_branch = "main";
    workspace_agent.worktree_branch = "vorn/brave-otter";
    workspace_agent.git_status = GitStatus::Committed;
    workspace_agent.commit_hash = "4f2a9c1";

    AgentInfo free_agent;
    free_agent.id = "0b6c7d2e-2222-4a4a-9b9b-000000000002";
    free_agent.name = "Free Agent";
    free_agent.state = AgentState::error("Process exited with code 1");
    free_agent.agent_type = AgentType::Codex;
    free_agent.started_at = at("2026-03-01T09:16:00Z");
    free_agent.merge_timestamp = 1772356560;

    ChainLink link;
    link.chain_id = "c-1";
    link.predecessor_id = workspace_agent.id;
    link.successor_config = {"/home/dev/project", "write the tests", "Tester", AgentType::ClaudeCode};

    SessionData session;
    // The chunks hold escape characters, a line ending and a character outside ASCII, so the round
    // trip covers both JSON escaping and UTF-8.
    session.agents.push_back({workspace_agent, 4242, "5e0c1b7a-aaaa-bbbb-cccc-ddddeeeeffff", "Fix the parser",
        {"\x1b[1mhello\x1b[0m\r\n", "world ✓"}});
    session.agents.push_back({free_agent, std::nullopt, std::nullopt, std::nullopt, {}});
    session.chains.push_back(link);
    // One fraction digit is a form session_time_text does not write. It comes back unchanged
    // because saved_at is carried as plain text and is not normalised on reading or writing.
    session.saved_at = "2026-03-01T10:00:00.5+00:00";
    return session;
}

TEST(SessionFile, WritesTheGoldenFilesAndReadsThemBack)
{
    // Writing and reading are each checked against the stored text rather than only against each
    // other. A change made to both sides at once would still round-trip, but would no longer match
    // the files that exist.
    auto session = sample_session();
    EXPECT_EQ(session_file_text(session).value(), read_text(golden("two_agents_one_chain.json")));
    auto read = parse_session_file(read_text(golden("two_agents_one_chain.json")));
    ASSERT_TRUE(read) << read.error().detail;
    EXPECT_EQ(*read, session);

    SessionData empty;
    empty.saved_at = "2026-03-01T10:00:00+00:00";
    EXPECT_EQ(session_file_text(empty).value(), read_text(golden("empty.json")));
    EXPECT_EQ(parse_session_file(read_text(golden("empty.json"))).value(), empty);
}

TEST(SessionFile, SavedAtIsUtcWithTheShortestExactFractionAndANumericOffset)
{
    EXPECT_EQ(session_time_text(at("2026-03-01T09:15:02Z")), "2026-03-01T09:15:02+00:00");
    // Fraction digits come in groups of three, so the trailing zero of .120 stays. The next two
    // lines need six and nine digits, because 120 microseconds do not fit in three digits and 120
    // nanoseconds do not fit in six.
    EXPECT_EQ(session_time_text(at("2026-03-01T09:15:02.120Z")), "2026-03-01T09:15:02.120+00:00");
    EXPECT_EQ(session_time_text(at("2026-03-01T09:15:02.000120Z")), "2026-03-01T09:15:02.000120+00:00");
    EXPECT_EQ(session_time_text(at("2026-03-01T09:15:02.000000120Z")), "2026-03-01T09:15:02.000000120+00:00");
    // The offset is applied before writing: 11:15:02 at +02:00 is 09:15:02 in UTC.
    EXPECT_EQ(session_time_text(at("2026-03-01T11:15:02+02:00")), "2026-03-01T09:15:02+00:00");
}

// The strict reading rules, one text each: what reads (and how) and what fails (and with what).
TEST(SessionFile, ReadingRules)
{
    // This object and the link below it are valid as they stand, so a failing text built from them
    // fails because of the part added around them.
    std::string const info = R"({"id":"a","name":"n","state":{"type":"Idle"},"started_at":"2026-03-01T09:15:02Z","files_changed":0})";
    std::string const link = R"({"chain_id":"c","predecessor_id":"a","successor_config":{"workspace":"/w","instruction":"i","name":"s","agent_type":"Codex"},"status":"Pending"})";
    // The default tail completes the document. Its saved_at is just "x", which is accepted because
    // the reader asks for a string there and not for a time.
    auto document = [](std::string const& agents, std::string const& rest = R"("chains":[],"saved_at":"x")") {
        return "{\"agents\":[" + agents + "]," + rest + "}";
    };

    // Only info is required of an agent; unknown keys are skipped.
    auto minimal = parse_session_file(document("{\"info\":" + info + ",\"future\":[1,{\"x\":2}]}", R"("chains":[)" + link + R"(],"saved_at":"x","version":1)"));
    ASSERT_TRUE(minimal) << minimal.error().detail;
    ASSERT_EQ(minimal->agents.size(), 1u);
    // Members left out of an agent read as absent values, and a missing terminal_buffer reads as
    // an empty list.
    EXPECT_EQ(minimal->agents[0].pid, std::nullopt);
    EXPECT_EQ(minimal->agents[0].session_id, std::nullopt);
    EXPECT_EQ(minimal->agents[0].title, std::nullopt);
    EXPECT_TRUE(minimal->agents[0].terminal_buffer.empty());
    ASSERT_EQ(minimal->chains.size(), 1u);
    EXPECT_EQ(minimal->chains[0].successor_config.agent_type, AgentType::Codex);

    struct Failure {
        std::string text;
        std::string error;
    };
    std::vector<Failure> const failures {
        {R"({"agents":[],"chains":[]})", "missing field `saved_at`"},
        {R"({"chains":[],"saved_at":"x"})", "missing field `agents`"},
        {R"({"agents":[],"saved_at":"x"})", "missing field `chains`"},
        {document(R"({"pid":1})"), "agents[0]: missing field `info`"},
        {document(R"({"info":{"id":"a"}})"), "agents[0]: info: missing field `name`"},
        {document("{\"info\":" + info + ",\"pid\":-1}"), "agents[0]: pid: invalid value: integer `-1`, expected u32"},
        {document("{\"info\":" + info + ",\"pid\":4294967296}"), "agents[0]: pid: invalid value: integer `4294967296`, expected u32"},
        {document("{\"info\":" + info + ",\"terminal_buffer\":[1]}"), "agents[0]: terminal_buffer: invalid type: integer `1`, expected a string"},
        {document("{\"info\":" + info + ",\"title\":\"a\",\"title\":\"b\"}"), "duplicate field `title`"},
        {R"({"agents":[],"chains":[],"saved_at":"x","agents":[]})", "duplicate field `agents`"},
        {document("{\"info\":{\"id\":\"a\",\"id\":\"a\"}}"), "duplicate field `id`"},
        {document("5"), "agents[0]: invalid type: integer `5`, expected struct PersistedAgent"},
        {R"({"agents":[],"chains":[{"chain_id":"c"}],"saved_at":"x"})", "chains[0]: missing field `predecessor_id`"},
        {R"({"agents":[],"chains":[],"saved_at":1})", "saved_at: invalid type: integer `1`, expected a string"},
        {"[]", "invalid type: sequence, expected struct SessionData"},
        {"{\"agents\":[],\n \"chains\": [,", "parse error at line 2, column 13"},
        {"", "parse error at line 1, column 1"},
        // A newer format may have changed anything: it is not read at all.
        {R"({"agents":[],"chains":[],"saved_at":"x","version":2})", "written by a newer version of Vorn (format 2; this version reads format 1)"},
        {R"({"agents":{"a":1},"version":18446744073709551615})", "written by a newer version of Vorn (format 18446744073709551615; this version reads format 1)"},
        {R"({"agents":[],"chains":[],"saved_at":"x","version":"1"})", "version: invalid type: string \"1\", expected an integer"},
        {"{\"agents\":" + std::string(100000, '[') + std::string(100000, ']') + R"(,"chains":[],"saved_at":"x"})",
            "arrays and objects nested deeper than 256 levels"},
    };
    for (auto const& failure : failures) {
        auto read = parse_session_file(failure.text);
        ASSERT_FALSE(read) << failure.text;
        // The expected text only has to occur in the message, so the message may have more words
        // before or after it.
        EXPECT_NE(read.error().detail.find(failure.error), std::string::npos) << failure.text << "\n -> " << read.error().detail;
    }
}

TEST(SessionFile, RepeatedAgentIdsKeepTheFirstInOrder)
{
    auto session = sample_session();
    auto first = session.agents[0];
    auto repeat = first;
    repeat.title = "later copy";
    // The repeat has a different title but the same id, which shows that only info.id decides.
    // From first, second, repeat, second the outcome is first, second, with the title of the first
    // copy.
    session.agents = {first, session.agents[1], repeat, session.agents[1]};
    dedupe_agents_by_id(session.agents);
    ASSERT_EQ(session.agents.size(), 2u);
    EXPECT_EQ(session.agents[0], first);
    EXPECT_EQ(session.agents[1].info.name, "Free Agent");
}

// The home is declared before the manager because members are built in that order: create()
// resolves and makes the data folder, and must find the isolated home already in place.
// Destruction runs the other way, so the manager goes first.
struct Store {
    IsolatedHome home;
    SessionManager manager = SessionManager::create().value();
    fs::path file() const { return manager.session_file(); }
};

// Id and name are the same string and everything else keeps its default, so tests can tell from
// the id alone which save a file came from.
std::vector<PersistedAgent> agents_named(std::vector<std::string> const& names)
{
    std::vector<PersistedAgent> agents;
    for (auto const& name : names) {
        PersistedAgent agent;
        agent.info.id = name;
        agent.info.name = name;
        agents.push_back(agent);
    }
    return agents;
}

TEST(SessionStore, SavesLoadsAndClears)
{
    Store store;
    EXPECT_EQ(store.manager.data_dir(), store.home.data() / "vorn");
    auto missing = store.manager.load();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().shown(), "Session data is stale: No session file found");
    // Clearing with no file present succeeds, since the wanted state is already reached.
    EXPECT_TRUE(store.manager.clear());

    auto sample = sample_session();
    ASSERT_TRUE(store.manager.save(sample.agents, sample.chains));
    auto text = read_text(store.file());
    // Pins the two-space indentation and that agents, info and id come first, in that order, which
    // a comparison of parsed records would not notice.
    EXPECT_TRUE(text.starts_with("{\n  \"agents\": [\n    {\n      \"info\": {\n        \"id\": "));
    EXPECT_FALSE(text.ends_with("\n"));
    auto loaded = store.manager.load();
    ASSERT_TRUE(loaded) << loaded.error().shown();
    EXPECT_EQ(loaded->agents, sample.agents);
    EXPECT_EQ(loaded->chains, sample.chains);
    // The time is set by save itself and is not known here, so only its offset is checked.
    EXPECT_TRUE(loaded->saved_at.ends_with("+00:00")) << loaded->saved_at;
    // Loading changes nothing, and repeated ids in the file stay in the file.
    ASSERT_TRUE(write_file_atomic(store.file(), session_file_text({{sample.agents[0], sample.agents[0]}, {}, "t"}).value()));
    auto before = read_text(store.file());
    // The file holds the same agent twice. The load drops the copy in its result only, and the
    // text compared below shows that the file keeps both.
    EXPECT_EQ(store.manager.load().value().agents.size(), 1u);
    EXPECT_EQ(read_text(store.file()), before);

    // Saving nothing still leaves a file with an empty agents list, whereas the clear after it
    // removes the file.
    ASSERT_TRUE(store.manager.save({}, {}));
    EXPECT_NE(read_text(store.file()).find("\"agents\": [],"), std::string::npos);
    EXPECT_TRUE(store.manager.clear());
    EXPECT_FALSE(fs::exists(store.file()));
}

TEST(SessionStore, LoadFailuresNameTheirCause)
{
    Store store;
    // The byte 0xff cannot occur in UTF-8. The text is not valid JSON either, but the encoding is
    // checked before parsing, so that is the error reported.
    ASSERT_TRUE(write_file_atomic(store.file(), "{\"agents\": [\xff]}"));
    EXPECT_EQ(store.manager.load().error().shown(),
        "Corrupt session data: Failed to read session file: stream did not contain valid UTF-8");
    ASSERT_TRUE(write_file_atomic(store.file(), R"({"agents":[],"chains":[]})"));
    EXPECT_EQ(store.manager.load().error().shown(),
        "Corrupt session data: Failed to parse session file: missing field `saved_at`");
    fs::remove(store.file());
    // A directory under the file's name counts as present, so the load answers with a read failure
    // and not with "No session file found". Only the start is compared, as the rest comes from the
    // file reader.
    fs::create_directory(store.file());
    EXPECT_TRUE(store.manager.load().error().shown().starts_with("Corrupt session data: Failed to read session file: "));
}

TEST(SessionStore, TheFileSaysItsFormat)
{
    Store store;
    ASSERT_TRUE(store.manager.save(agents_named({"a"}), {}));
    // Parsed as plain JSON because SessionData has no member for the version, so
    // parse_session_file could not show it.
    auto written = parse_json(read_text(store.file())).value();
    EXPECT_EQ(written["version"], session_format_version);
    // A file from before the format was written down reads as format 1.
    written.erase("version");
    ASSERT_TRUE(write_file_atomic(store.file(), dump_json(written)));
    EXPECT_EQ(store.manager.load().value().agents.size(), 1u);
}

TEST(SessionStore, FilesThatCannotBeReadAnswerAtOnce)
{
    struct Case {
        char const* what;
        std::function<void(fs::path const&)> make;
        std::string error;
    };
    // The entries are ones where a careless read would hang, run on or use up memory: opening a
    // FIFO can wait for a writer, /dev/zero has no end, and deep nesting can exhaust the stack of
    // a recursive parser. Both kinds that are not regular files are refused with the same message,
    // the second one through its link.
    std::vector<Case> const cases {
        {"100 MB", [](fs::path const& file) {
             std::ofstream(file) << "{";
             // The stream above is a temporary and is already closed here, so the new size is
             // final. It is 104857600 bytes, against the limit of 67108864.
             fs::resize_file(file, 100u << 20);
         },
            "Corrupt session data: Failed to read session file: larger than 67108864 bytes"},
        {"a FIFO", [](fs::path const& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "Corrupt session data: Failed to read session file: not a regular file"},
        {"a link to /dev/zero", [](fs::path const& file) { fs::create_symlink("/dev/zero", file); }, "Corrupt session data: Failed to read session file: not a regular file"},
        {"100,000 levels deep", [](fs::path const& file) {
             std::ofstream(file) << std::string(100000, '[') << std::string(100000, ']');
         },
            "Corrupt session data: Failed to parse session file: arrays and objects nested deeper than 256 levels"},
        {"a newer format", [](fs::path const& file) {
             std::ofstream(file) << R"({"agents":[],"chains":[],"saved_at":"x","version":7})";
         },
            "Corrupt session data: Failed to parse session file: written by a newer version of Vorn (format 7; this version reads format 1)"},
    };
    for (auto const& c : cases) {
        // A new store for each case starts with an unknown file state and an empty folder, so
        // exactly one file set aside is expected every time.
        Store store;
        c.make(store.file());
        auto loaded = store.manager.load();
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.error().shown(), c.error) << c.what;
        // The load above already marked the file unreadable. The save below moves it away and
        // writes a new one, which turns this answer back to true.
        EXPECT_FALSE(store.manager.file_readable()) << c.what;
        // The next save sets it aside; it is never overwritten.
        ASSERT_TRUE(store.manager.save(agents_named({"a"}), {})) << c.what;
        EXPECT_TRUE(store.manager.file_readable()) << c.what;
        EXPECT_EQ(store.manager.load().value().agents.size(), 1u) << c.what;
        size_t aside = 0;
        for (auto const& entry : fs::directory_iterator(store.manager.data_dir()))
            aside += entry.path().filename().string().starts_with("session.unreadable-");
        EXPECT_EQ(aside, 1u) << c.what;
    }
}

// Saves stay within what a load reads: the oldest terminal contents of the agent that saved the
// most give way first.
TEST(SessionStore, SavesStayWithinTheSizeThatIsRead)
{
    Store store;
    auto agents = agents_named({"small", "large"});
    agents[0].terminal_buffer = {"kept"};
    // Each chunk is 1 MiB plus its number, about 80 MiB in all against a limit of 64 MiB. The
    // first pass drops (80 + 1) / 2 = 40 chunks from the front, leaving 40 to 79, which fits. The
    // small agent is never the largest and loses nothing.
    for (int i = 0; i < 80; ++i)
        agents[1].terminal_buffer.push_back(std::to_string(i) + std::string(1 << 20, 'x'));
    ASSERT_TRUE(store.manager.save(agents, {}));
    EXPECT_LE(fs::file_size(store.file()), max_session_file_bytes);
    auto loaded = store.manager.load();
    ASSERT_TRUE(loaded) << loaded.error().shown();
    EXPECT_EQ(loaded->agents[0].terminal_buffer, std::vector<std::string> {"kept"});
    auto const& large = loaded->agents[1].terminal_buffer;
    ASSERT_FALSE(large.empty());
    EXPECT_LT(large.size(), 80u);
    EXPECT_TRUE(large.back().starts_with("79")); // the newest output stays
}

// A saved agent whose resume failed stays in the file as it was saved (terminal contents
// included) whatever later saves list, until it runs again, is removed, or the session is cleared.
TEST(SessionStore, FailedResumesAreKeptUntilForgotten)
{
    Store store;
    auto sample = sample_session();
    ASSERT_TRUE(write_file_atomic(store.file(), session_file_text(sample).value()));
    auto const& failing = sample.agents[0];
    // Holds the agent as loaded, terminal contents included. Had it been kept only through
    // note_failed_resume, it would come from the remembered records, which have no contents, and
    // the comparison with the full agent below would fail.
    store.manager.hold_saved_agents({store.manager.load().value().agents[0]});
    EXPECT_EQ(store.manager.failed_resumes()[0].reason, not_resumed_yet);
    store.manager.note_failed_resume(failing.info.id, "Agent binary not found: claude");
    // This id is neither kept nor in the file's records, so the call adds nothing and the count
    // stays at one.
    store.manager.note_failed_resume("not-in-the-file", "x");
    ASSERT_EQ(store.manager.failed_resumes().size(), 1u);
    EXPECT_EQ(store.manager.failed_resumes()[0].reason, "Agent binary not found: claude");

    // Two rounds show that a save copies the kept agents and does not use them up. They are
    // appended after the listed ones, hence index 1.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(store.manager.save(agents_named({"other"}), {}));
        auto loaded = store.manager.load().value();
        ASSERT_EQ(loaded.agents.size(), 2u);
        EXPECT_EQ(loaded.agents[0].info.id, "other");
        EXPECT_EQ(loaded.agents[1], failing);
    }
    auto ids = [&] {
        std::vector<std::string> found;
        for (auto const& info : store.manager.saved_agents())
            found.push_back(info.id);
        return found;
    };
    // The file's records come first and the kept agents after them, without removing repeats. The
    // failing agent is in both, so its id appears twice.
    EXPECT_EQ(ids(), (std::vector<std::string> {"other", failing.info.id, failing.info.id}));

    // Listed again (resumed): saved as listed, once.
    ASSERT_TRUE(store.manager.save(agents_named({failing.info.id}), {}));
    // A listed id suppresses the kept copy in the file, but the agent is still held until it is
    // forgotten, as the next two lines show.
    EXPECT_EQ(store.manager.load().value().agents.size(), 1u);

    EXPECT_TRUE(store.manager.forget_failed_resume(failing.info.id));
    EXPECT_FALSE(store.manager.forget_failed_resume(failing.info.id));
    ASSERT_TRUE(store.manager.save(agents_named({"other"}), {}));
    EXPECT_EQ(store.manager.load().value().agents.size(), 1u);

    // One the file holds but that was never kept is kept from its record when its resume fails.
    store.manager.note_failed_resume("other", "gone");
    ASSERT_EQ(store.manager.failed_resumes().size(), 1u);

    // Clearing the session (closing with "Kill and Exit") forgets the listed agents, not the kept
    // one: the next start lists it again, as nothing older does.
    auto before_clear = store.manager.next_snapshot();
    // With an agent still kept, clear writes a file instead of deleting it, under a snapshot
    // number of its own. Four saves came before, so before_clear is 5 and the clear takes 6. The
    // save numbered 5 is then skipped, yet reports success.
    ASSERT_TRUE(store.manager.clear());
    ASSERT_TRUE(store.manager.save(agents_named({"stale"}), {}, before_clear));
    EXPECT_EQ(store.manager.failed_resumes().size(), 1u);
    auto after_clear = store.manager.load().value();
    ASSERT_EQ(after_clear.agents.size(), 1u);
    EXPECT_EQ(after_clear.agents[0].info.id, "other");
    EXPECT_TRUE(after_clear.chains.empty());
    // Once nothing is kept, the same clear call deletes the file.
    EXPECT_TRUE(store.manager.forget_failed_resume("other"));
    ASSERT_TRUE(store.manager.clear());
    EXPECT_FALSE(fs::exists(store.file()));
}

TEST(SessionStore, AFileItCannotReadIsSetAsideNeverOverwrittenOrDeleted)
{
    for (bool clear : {false, true}) {
        Store store;
        // There is no "version" member, so this counts as format 1, and the unknown "format" key
        // is skipped. It is rejected because agents is an object where a list is needed.
        std::string const newer = R"({"format":2,"agents":{"a":{}},"chains":[],"saved_at":"x"})";
        ASSERT_TRUE(write_file_atomic(store.file(), newer));
        // Saving without a load first still looks before it writes.
        ASSERT_TRUE(clear ? store.manager.clear() : store.manager.save(agents_named({"a"}), {}));
        std::vector<fs::path> aside;
        for (auto const& entry : fs::directory_iterator(store.manager.data_dir())) {
            if (entry.path().filename().string().starts_with("session.unreadable-"))
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_text(aside[0]), newer);
        // Either way the old text survives under its new name. Only the save puts a new
        // session.json in its place.
        EXPECT_EQ(fs::exists(store.file()), !clear);
        // Once set aside, later saves replace the new file as usual.
        ASSERT_TRUE(store.manager.save(agents_named({"b"}), {}));
        ASSERT_TRUE(store.manager.save(agents_named({"c"}), {}));
        EXPECT_EQ(store.manager.load().value().agents[0].info.id, "c");
    }
}

TEST(SessionStore, AnOlderSnapshotNeverReplacesANewerOneOrComesBackAfterAClear)
{
    Store store;
    auto older = store.manager.next_snapshot();
    auto newer = store.manager.next_snapshot();
    ASSERT_TRUE(store.manager.save(agents_named({"new"}), {}, newer));
    // Number 1 arrives after number 2 was applied. The skipped save still returns success, so only
    // the file's content tells the two apart.
    ASSERT_TRUE(store.manager.save(agents_named({"old"}), {}, older));
    EXPECT_EQ(store.manager.load().value().agents[0].info.id, "new");

    auto before_clear = store.manager.next_snapshot();
    // Nothing is kept here, so clear deletes the file and marks all numbers issued so far as
    // applied. That is 3, the same as before_clear, and a number equal to the applied one is
    // skipped too. The later save takes 4 and is written.
    ASSERT_TRUE(store.manager.clear());
    ASSERT_TRUE(store.manager.save(agents_named({"stale"}), {}, before_clear));
    EXPECT_FALSE(fs::exists(store.file()));
    ASSERT_TRUE(store.manager.save(agents_named({"after"}), {}));
    EXPECT_EQ(store.manager.load().value().agents[0].info.id, "after");
}

TEST(SessionStore, ADeletedDataFolderIsNotMadeAgain)
{
    Store store;
    fs::remove_all(store.manager.data_dir());
    // The folder check runs before anything is written, so the save fails without creating the
    // folder.
    auto saved = store.manager.save({}, {});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().shown().starts_with("Session data is stale: Failed to write session file: "));
    EXPECT_FALSE(fs::exists(store.manager.data_dir()));
}

TEST(SessionStore, RemembersTheRecordsItLastReadOrWrote)
{
    Store store;
    auto sample = sample_session();
    ASSERT_TRUE(write_file_atomic(store.file(), session_file_text(sample).value()));
    // Nothing has been read or written through this store yet, so this first question loads the
    // file. Later ones are answered from the remembered records, which a save replaces and a clear
    // empties.
    EXPECT_EQ(store.manager.recorded_agent(sample.agents[0].info.id), sample.agents[0].info);
    EXPECT_EQ(store.manager.recorded_agent("nobody"), std::nullopt);
    ASSERT_TRUE(store.manager.save(agents_named({"x"}), {}));
    EXPECT_EQ(store.manager.recorded_agent(sample.agents[0].info.id), std::nullopt);
    EXPECT_TRUE(store.manager.recorded_agent("x"));
    ASSERT_TRUE(store.manager.clear());
    EXPECT_EQ(store.manager.recorded_agent("x"), std::nullopt);
}

// Many saves at once: each leaves a whole file, and the last one standing is the newest snapshot.
TEST(SessionStore, ConcurrentSavesLeaveTheNewestWholeFile)
{
    Store store;
    std::vector<std::thread> savers;
    // A large screen makes each write take longer, so the saves are more likely to overlap.
    std::string const screen(200000, 'x');
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it. Everything else is
        // captured by reference and outlives the threads, which are joined below.
        savers.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                auto number = store.manager.next_snapshot();
                auto agents = agents_named({std::to_string(number)});
                agents[0].terminal_buffer = {screen + std::to_string(i)};
                EXPECT_TRUE(store.manager.save(agents, {}, number));
            }
        });
    }
    for (auto& saver : savers)
        saver.join();
    auto loaded = store.manager.load();
    ASSERT_TRUE(loaded) << loaded.error().shown();
    // Eight threads with five rounds each take the numbers 1 to 40. Whatever order the saves run
    // in, none can replace number 40 once it is written, so its id is the one left.
    EXPECT_EQ(loaded->agents[0].info.id, "40");
}

// A process killed in the middle of its saves leaves the last whole file behind.
TEST(SessionStore, ASaveKilledMidwayLeavesTheOldFileWhole)
{
    Store store;
    ASSERT_TRUE(store.manager.save(agents_named({"before"}), {}));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child gets its own copy of the store, with the counter at 1 after the save above. Its
    // saves are numbered 2, 3 and so on, and none is skipped as older.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto agents = agents_named({"during"});
        // About 6.4 MB, well below the size limit, so nothing is trimmed, and large enough to give
        // the parent time to see a temporary file.
        agents[0].terminal_buffer.assign(64, std::string(100000, 'y'));
        ignore_error(::write(ready[1], "r", 1), "the parent fails the test when the byte does not come");
        for (;;)
            ignore_error(store.manager.save(agents, {}), "the parent kills this writer somewhere inside a save");
    }
    char byte = 0;
    // Blocks until the child has started, so the wait for a temporary file does not begin before
    // there is a writer.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Killed inside a write: once a temporary file stands beside the session file.
    auto writing = [&] {
        std::error_code error;
        for (auto const& entry : fs::directory_iterator(store.file().parent_path(), error))
            if (is_leftover_temporary(entry.path()))
                return true;
        return false;
    };
    ASSERT_TRUE(vorn::test::wait_until(writing));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    auto loaded = store.manager.load();
    ASSERT_TRUE(loaded) << loaded.error().shown();
    auto id = loaded->agents[0].info.id;
    // Both ids are right. The child may have finished some saves before it was killed, and the one
    // under way may be renamed into place between the sighting and the kill. What matters is that
    // the file parses whole.
    EXPECT_TRUE(id == "before" || id == "during") << id;
}

}
}
