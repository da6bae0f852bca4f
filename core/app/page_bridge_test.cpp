/*
 * Drives the page bridge and its outbox from the page's side: texts go in as the bridge script
 * would send them, and batches are taken, joined and parsed as it would receive them. The bridge
 * tests share BridgeFixture, whose counters tell when a batch is due, since some answers may come
 * from another thread. The outbox tests need no bridge; they push items directly and count
 * schedule calls in a plain int, because everything there runs on the test's own thread. Two
 * helpers undo the outbox's packing: parse_batch puts output texts back into their items, and
 * drain also joins items that were cut in pieces.
 */
#include "app/page_bridge.h"
#include "app/page_outbox.h"
#include "support/app_fixture.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr std::string_view page = "vorn://localhost/";
constexpr std::string_view key = "5f0c7a52-1111-4d2e-9f00-0123456789ab";

// The start of a call as the bridge script writes it: the key and the id come first.
std::string call_head(std::string_view id_text, std::string_view with_key = key)
{
    // The object is left open after the comma, so the caller adds the other members and the
    // closing brace. The id is pasted in unquoted and unchecked, which lets a test send ids such
    // as -1 or "1".
    return "{\"key\":\"" + std::string(with_key) + "\",\"id\":" + std::string(id_text) + ",";
}

class RecordingOperations : public FrameworkOperations {
public:
    // Answers before it returns and echoes the arguments, so a test can see both which operation
    // ran and what the bridge passed to it.
    void run(GrantedOperation const& operation, Json const& args, Dispatcher::Reply reply) override
    {
        names.emplace_back(operation.name);
        reply(true, Json {{"ran", operation.name}, {"args", args}});
    }
    std::vector<std::string> names;
};

// A page bridge on a real dispatcher, with an outbox whose scheduling is counted and can be
// waited for, as the GTK main loop would.
struct BridgeFixture {
    BridgeFixture()
        : outbox([this] {
            // Runs on whichever thread pushed the item, so the count is changed under the lock
            // that next_batch waits with.
            std::lock_guard lock(mutex);
            ++schedules;
            changed.notify_all();
        })
        , bridge(PageSource::Embedded, std::string(key), *app.dispatcher, operations, outbox)
    {
    }

    // Waits until a batch is scheduled, then takes it as the page would receive it.
    Json next_batch()
    {
        std::unique_lock lock(mutex);
        // Comparing the two counters, not waiting for a bare signal, also catches a batch
        // scheduled before the wait began. The thirty seconds only bound how long a failing test
        // hangs.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return schedules > taken; }));
        ++taken;
        // The lock must be gone before take_batch: when items are left over, it calls the schedule
        // callback on this same thread, and that callback locks the same mutex.
        lock.unlock();
        return parse_batch(outbox.take_batch());
    }

    // The batch's items as the bridge script takes them: the output text beside each "t" item is
    // put back into its payload, which makes it an event like any other.
    static Json parse_batch(PageBatch const& batch)
    {
        // An outbox with nothing to send gives an empty text, not "[]", which would not parse; it
        // is turned into an empty array here.
        if (batch.empty()) {
            EXPECT_TRUE(batch.texts.empty());
            return Json::array();
        }
        auto items = parse_json(batch.items).value_or(Json());
        size_t text = 0;
        // Texts carry no index of their own. The first "t" item takes texts[0], the next one
        // texts[1], and items of other kinds take none, so a single missing or extra text would
        // shift the ones after it; the checks on the count catch that.
        for (auto& item : items) {
            if (!item.is_array() || item.at(0) != "t")
                continue;
            EXPECT_LT(text, batch.texts.size()) << batch.items;
            item[0] = "e";
            item[2]["data"] = text < batch.texts.size() ? batch.texts[text++] : "";
        }
        EXPECT_EQ(text, batch.texts.size()) << "texts without an item";
        return items;
    }

    // Bytes of a batch: its JSON text and its output texts.
    static size_t size_of(PageBatch const& batch)
    {
        size_t size = batch.items.size();
        for (auto const& text : batch.texts)
            size += text.size();
        return size;
    }

    // A null args is sent as null, while a discarded value leaves the member out of the call
    // altogether.
    void call(Json id, std::string const& command, Json args, std::string_view url = page)
    {
        std::string text = call_head(dump_json(id)) + "\"cmd\":" + dump_json(Json(command));
        if (!args.is_discarded())
            text += ",\"args\":" + dump_json(args);
        bridge.handle_message(text + "}", url);
    }

    // The order of these members matters. The bridge is built last because it is given references
    // to the dispatcher, the operations and the outbox, and the outbox's callback uses the mutex
    // and the counter declared before it.
    AppFixture app;
    RecordingOperations operations;
    std::mutex mutex;
    std::condition_variable changed;
    int schedules = 0;
    int taken = 0;
    PageOutbox outbox;
    PageBridge bridge;
};

// The wire form of an answer, such as ["r",7,true,"text"]. Tests compare whole items with it, so a
// wrong id or a flipped ok flag fails as well as a wrong value.
Json reply(Json id, bool ok, Json value) { return Json::array({"r", std::move(id), ok, std::move(value)}); }

}

TEST(PageBridge, RoutesCallsAndAnswersWithTheExactTexts)
{
    BridgeFixture fixture;
    fixture.call(1, "nope_nope", Json::object());
    fixture.call(2, "plugin:window|maximize", Json::object());
    fixture.call(3, "cleanup_temp_files", Json::object());
    fixture.call(4, "plugin:window|is_maximized", Json::object());
    fixture.call(5, "plugin:window|close", Json(nullptr));
    fixture.call(6, "cleanup_temp_files", Json {{"paths", Json::array()}});
    // Names are matched exactly; the grant check does not trim or fold case.
    fixture.call(7, "plugin:Window|close", Json::object());

    // next_batch waits just for the first schedule, so seven items here also show that these calls
    // were all answered before handle_message returned.
    auto batch = fixture.next_batch();
    ASSERT_EQ(batch.size(), 7u) << batch;
    EXPECT_EQ(batch[0], reply(1, false, "Command nope_nope not found"));
    EXPECT_EQ(batch[1], reply(2, false, "Command plugin:window|maximize not allowed by ACL"));
    EXPECT_EQ(batch[2], reply(3, false, "invalid args `paths` for command `cleanup_temp_files`: command cleanup_temp_files missing required key paths"));
    EXPECT_EQ(batch[3], reply(4, true, Json({{"ran", "plugin:window|is_maximized"}, {"args", Json::object()}})));
    // Absent or null arguments reach the operation as an empty object.
    EXPECT_EQ(batch[4], reply(5, true, Json({{"ran", "plugin:window|close"}, {"args", Json::object()}})));
    EXPECT_EQ(batch[5], reply(6, true, nullptr));
    EXPECT_EQ(batch[6], reply(7, false, "Command plugin:Window|close not allowed by ACL"));
    EXPECT_EQ(fixture.operations.names, (std::vector<std::string> {"plugin:window|is_maximized", "plugin:window|close"}));
    // The first answer scheduled the batch; the other six found one already pending.
    EXPECT_EQ(fixture.schedules, 1);
}

TEST(PageBridge, AnswersWorkerCommandsLaterThroughTheOutbox)
{
    BridgeFixture fixture;
    // The answer may be pushed after handle_message has returned, so the test has to wait in
    // next_batch and cannot take the batch at once.
    fixture.call(41, "exit_app", Json::object());
    auto batch = fixture.next_batch();
    ASSERT_EQ(batch.size(), 1u) << batch;
    EXPECT_EQ(batch[0], reply(41, true, nullptr));
    EXPECT_EQ(fixture.app.host.exit_status(), 0);
}

TEST(PageBridge, DropsCallsFromOtherOriginsAndCallsWithoutTheKeyOrAnId)
{
    BridgeFixture fixture;
    for (auto url : {"https://example.com/", "vorn://localhost.example.com/", "about:blank", "",
             "http://127.0.0.1:1422/"})
        fixture.call(1, "cleanup_temp_files", Json {{"paths", Json::array()}}, url);
    // As long as the real key, so it gets past the length check and is refused by the comparison
    // of the bytes. The empty key and the one with an added "x" fail on length.
    std::string const other_key(key.size(), 'x');
    // The rejected ids each miss a different rule: a quote and a minus sign are not digits, 1.5
    // has a point where the comma must be, and 1234567890123456 has sixteen digits. In the last
    // text the id is followed by a brace, not a comma.
    for (std::string text : {std::string(), std::string("not json"), std::string("[1,2]"), std::string("{\"cmd\":\"exit_app\"}"),
             std::string("{\"id\":1,\"cmd\":\"exit_app\"}"),
             // A frame inside the page reaches the message handler, but has no key, or guesses one.
             call_head("1", "") + "\"cmd\":\"exit_app\"}", call_head("1", other_key) + "\"cmd\":\"exit_app\"}",
             call_head("1", std::string(key) + "x") + "\"cmd\":\"exit_app\"}",
             // The id must be a number the script could have counted to.
             call_head("\"1\"") + "\"cmd\":\"exit_app\"}", call_head("-1") + "\"cmd\":\"exit_app\"}",
             call_head("1.5") + "\"cmd\":\"exit_app\"}", call_head("1234567890123456") + "\"cmd\":\"exit_app\"}",
             "{\"key\":\"" + std::string(key) + "\",\"id\":1}"})
        fixture.bridge.handle_message(text, page);
    // No schedule shows that nothing was queued, not even a rejection. The missing exit status
    // further down shows that exit_app never ran.
    EXPECT_EQ(fixture.schedules, 0);
    EXPECT_TRUE(fixture.outbox.take_batch().empty());
    EXPECT_FALSE(fixture.app.host.exit_status().has_value());
}

TEST(PageBridge, AnswersEveryCallThatCarriesTheKeyAndAnId)
{
    BridgeFixture fixture;
    // The brackets sit inside the call's object and its args object, so nested(250) makes 252
    // levels and nested(300) makes 302. The first must be accepted and the second refused.
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::string body; // what follows the call's key and id
        Json answer;      // the rejection text, or the reply's value when ok
        bool ok = false;
    };
    // A mebibyte of one letter. Its rejection text must keep just the first hundred and an
    // ellipsis, so a huge name is not sent back whole.
    std::string const long_name(1 << 20, 'n');
    std::vector<Case> const cases {
        {"\"cmd\":\"get_agents\"}", Json::array(), true},
        {"not json}", unreadable_call_text},
        {"\"cmd\":\"get_agents\",}", unreadable_call_text},
        {"\"cmd\":\"get_agents\"", unreadable_call_text}, // the closing brace is missing
        {"\"cmd\":5}", no_command_text},
        {"\"args\":{}}", no_command_text},
        {"\"cmd\":\"get_agents\",\"args\":[1]}", "invalid args for command `get_agents`: invalid type: sequence, expected a map"},
        {"\"cmd\":\"get_agents\",\"args\":\"x\"}", "invalid args for command `get_agents`: invalid type: string \"x\", expected a map"},
        {"\"cmd\":\"plugin:window|minimize\",\"args\":true}",
            "invalid args for command `plugin:window|minimize`: invalid type: boolean `true`, expected a map"},
        {"\"cmd\":\"nope_nope\",\"args\":[1]}", "Command nope_nope not found"},
        // Nesting is refused before anything parses it; strings do not count.
        {"\"cmd\":\"get_agents\",\"args\":{\"x\":" + nested(300) + "}}", too_deep_call_text()},
        {"\"cmd\":\"get_agents\",\"args\":{\"x\":" + nested(250) + "}}", Json::array(), true},
        {"\"cmd\":\"get_agents\",\"args\":{\"x\":\"" + std::string(1000, '[') + "\"}}", Json::array(), true},
        // Half a UTF-16 character becomes U+FFFD; a whole one stays.
        {"\"cmd\":\"get_file_diff\",\"args\":{\"agentId\":\"a\\ud800b\",\"filePath\":\"f\"}}", "Agent a\uFFFDb not found"},
        {"\"cmd\":\"get_file_diff\",\"args\":{\"agentId\":\"\\udc00\\ud83d\\ude00\\ud83d\",\"filePath\":\"f\"}}",
            "Agent \uFFFD\U0001F600\uFFFD not found"},
        {"\"cmd\":\"get_file_diff\",\"args\":{\"agentId\":\"\\\\ud800\",\"filePath\":\"f\"}}", "Agent \\ud800 not found"},
        // Texts that repeat an argument keep it short and show its control characters.
        {"\"cmd\":\"" + long_name + "\"}", "Command " + std::string(100, 'n') + "\u2026 not found"},
        {"\"cmd\":\"get_file_diff\",\"args\":{\"agentId\":\"a\\nb\\u001b[31m\",\"filePath\":\"f\"}}",
            "Agent a\\nb\\u{1b}[31m not found"},
    };
    // Each case has its own id, one above its index, and its batch is taken before the next call.
    // A second answer to a call, or one under the wrong id, would therefore show up.
    for (size_t i = 0; i < cases.size(); ++i) {
        fixture.bridge.handle_message(call_head(std::to_string(i + 1)) + cases[i].body, page);
        auto batch = fixture.next_batch();
        ASSERT_EQ(batch.size(), 1u) << i << ": " << batch;
        EXPECT_EQ(batch[0], reply(i + 1, cases[i].ok, cases[i].answer)) << i;
    }
}

TEST(PageBridge, TheKeyTakesThePlaceholdersPlaceInTheScript)
{
    // The key is shorter than the placeholder, so the script shrinks at the first replacement. The
    // second occurrence is still found because the search resumes right behind the inserted key.
    EXPECT_EQ(with_bridge_key("const key = '__VORN_BRIDGE_KEY__'; // __VORN_BRIDGE_KEY__", "k-1"),
        "const key = 'k-1'; // k-1");
    EXPECT_EQ(with_bridge_key("no placeholder", "k"), "no placeholder");
}

TEST(PageOutbox, BatchesInOrderAndDropsRepliesOfEarlierDocuments)
{
    int schedules = 0;
    PageOutbox outbox([&] { ++schedules; });
    outbox.set_document(1);
    outbox.push_event("agent-output", Json {{"agent_id", "a"}, {"data", "x"}});
    outbox.push_reply(1, 7, true, "old document, still current");
    outbox.push_event("confirm-close", nullptr);
    // Three pushes ask for one batch. The outbox remembers that one is pending until take_batch
    // finds the queue empty.
    EXPECT_EQ(schedules, 1);
    auto first = BridgeFixture::parse_batch(outbox.take_batch());
    EXPECT_EQ(first, Json::array({Json::array({"e", "agent-output", {{"agent_id", "a"}, {"data", "x"}}}), reply(7, true, "old document, still current"), Json::array({"e", "confirm-close", nullptr})}));

    // A reload: replies to the old document's calls go nowhere, events still go out.
    outbox.push_reply(1, 8, true, "late");
    // The late reply is already queued at this point, under document 1. It is judged when the
    // batch is taken, not when it is pushed, and so it disappears.
    outbox.set_document(2);
    outbox.push_event("window-resized", Json {{"width", 800}, {"height", 600}, {"maximized", false}});
    outbox.push_reply(2, 1, false, "Command x not found");
    // The late reply was the first push after the queue had emptied, so it asked for the second
    // batch even though it is never delivered itself.
    EXPECT_EQ(schedules, 2);
    auto second = BridgeFixture::parse_batch(outbox.take_batch());
    ASSERT_EQ(second.size(), 2u) << second;
    EXPECT_EQ(second[0][1], "window-resized");
    EXPECT_EQ(second[1], reply(1, false, "Command x not found"));

    // A reply can also be stale from the moment it is pushed. With nothing else queued, the batch
    // must come out empty and not as an array without items.
    outbox.push_reply(1, 9, true, nullptr);
    EXPECT_TRUE(outbox.take_batch().empty());

    // Invalid UTF-8 in a payload still gives well-formed JSON.
    outbox.push_event("agent-output", Json {{"data", std::string("a\xff\xfe"
                                                                 "b")}});
    auto batch = outbox.take_batch();
    EXPECT_TRUE(BridgeFixture::parse_batch(batch).is_array()) << batch.items;
}

TEST(PageOutbox, RepliesAndOtherSessionsSmallOutputOvertakeLargeOutputAndNothingElseDoes)
{
    // Items by a short name: "R" a reply, "E" another event, "a:big" / "b:3" a session's output.
    auto push = [](PageOutbox& outbox, std::string const& item) {
        if (item == "R")
            outbox.push_reply(0, 1, true, "answer");
        else if (item == "E")
            outbox.push_event("agent-state-changed", Json {{"id", "a"}});
        else {
            auto colon = item.find(':');
            auto session = item.substr(0, colon);
            // "big" is one byte over the threshold for large output. Small outputs carry their own
            // short name as data, for instance "b:3", so that name_of can read it back from what
            // was delivered.
            std::string data = item.substr(colon + 1) == "big" ? std::string(PageOutbox::large_output + 1, 'x') : item;
            outbox.push_output("agent-output", session, Json {{"agent_id", session}, {"data", data}});
        }
    };
    auto name_of = [](Json const& item) -> std::string {
        if (item[0] == "r")
            return "R";
        if (item[1] == "agent-state-changed")
            return "E";
        auto data = item[2]["data"].get<std::string>();
        return data.size() > PageOutbox::large_output ? item[2]["agent_id"].get<std::string>() + ":big" : data;
    };
    struct Case {
        std::vector<std::string> pushed;
        std::vector<std::string> delivered;
    };
    // Take the last case. R is the first item that is not large output, and being a reply it goes
    // first. Next comes a:2, but a:big of its session is still ahead, so a:big goes out. Now a:2
    // has only b:big before it and passes it, and b:3 waits behind b:big. In the case with E, the
    // event may not overtake, and the R behind it has to wait as well.
    for (auto const& c : std::vector<Case> {
             {{"a:big", "R"}, {"R", "a:big"}},
             {{"a:big", "b:1"}, {"b:1", "a:big"}},
             {{"a:big", "a:big", "R", "b:1"}, {"R", "b:1", "a:big", "a:big"}},
             // A session's own output and the end that follows it keep their order.
             {{"a:big", "a:1"}, {"a:big", "a:1"}},
             {{"a:big", "E", "R"}, {"a:big", "E", "R"}},
             {{"a:1", "R", "a:big", "b:big", "a:2", "b:3", "R"}, {"a:1", "R", "a:big", "a:2", "b:big", "b:3", "R"}},
             {{"a:big", "b:big", "R", "a:2", "b:3"}, {"R", "a:big", "a:2", "b:big", "b:3"}},
         }) {
        int schedules = 0;
        PageOutbox outbox([&] { ++schedules; });
        for (auto const& item : c.pushed)
            push(outbox, item);
        std::vector<std::string> delivered;
        // One batch need not hold everything, so batches are taken until an empty one comes, and
        // only the order across all of them is compared.
        while (true) {
            auto batch = outbox.take_batch();
            if (batch.empty())
                break;
            for (auto const& item : BridgeFixture::parse_batch(batch))
                delivered.push_back(name_of(item));
        }
        EXPECT_EQ(delivered, c.delivered) << Json(c.pushed);
    }
}

namespace {

// Takes batches as the page's thread would until the outbox asks for no more, and joins them as
// the bridge script does: pieces of one item are joined and parsed whole.
struct Delivered {
    // The batches are kept as they were taken, so tests can check their size and raw text; items
    // holds the same content after joining.
    std::vector<PageBatch> batches;
    Json items = Json::array();
    size_t pieces = 0;
};

// The counter must be the one that the outbox's callback raises. take_batch asks for another batch
// when it leaves something over, so a count that did not change during the call means that nothing
// is left.
Delivered drain(PageOutbox& outbox, int& schedules)
{
    Delivered delivered;
    std::optional<std::pair<Json, std::string>> joining; // stream id, text so far
    for (;;) {
        int const before = schedules;
        auto batch = outbox.take_batch();
        if (!batch.empty()) {
            delivered.batches.push_back(batch);
            // A piece cut inside a UTF-8 character would not parse.
            for (auto& item : BridgeFixture::parse_batch(batch)) {
                // A whole item may only come while no pieces are being joined. Anything in between
                // would reach the page ahead of an item that started earlier.
                if (item.at(0) != "p") {
                    EXPECT_FALSE(joining) << "an item arrived between the pieces of another: " << item;
                    delivered.items.push_back(item);
                    continue;
                }
                ++delivered.pieces;
                if (joining && joining->first != item.at(1))
                    ADD_FAILURE() << "the pieces of two items interleave";
                if (!joining)
                    joining.emplace(item.at(1), "");
                joining->second += item.at(2).get<std::string>();
                // A piece is ["p",stream id,text,last]. The joined text is the JSON of the
                // original item, which parses only when the last piece has arrived. If it does not
                // parse, "unreadable" takes its place and the caller's comparison fails.
                if (item.at(3).get<bool>()) {
                    delivered.items.push_back(parse_json(joining->second).value_or(Json("unreadable")));
                    joining.reset();
                }
            }
        }
        if (schedules == before)
            break;
    }
    EXPECT_FALSE(joining) << "a stream was left unfinished";
    return delivered;
}

}

TEST(PageOutbox, TerminalOutputTravelsBesideTheJsonAsItWasRead)
{
    // beside tells whether the text is expected next to the JSON or inside it. shown needs a value
    // only where the page receives something other than what was pushed, as with invalid UTF-8.
    struct Case {
        std::string name;
        std::string data;
        bool beside;
        std::string shown = data; // what the page receives
    };
    std::string const escapes = "\x1b[31m\"quoted\" back\\slash\r\n\t\u00e9\U0001F600\x7f";
    for (auto const& c : std::vector<Case> {
             {"plain text", "hello", true},
             {"what JSON would escape", escapes, true},
             {"a NUL character", std::string("a\0b", 3), false},
             {"invalid UTF-8", "a\xff", false, "a\uFFFD"},
             {"more than a batch holds", std::string(300, 'x'), false},
         }) {
        SCOPED_TRACE(c.name);
        int schedules = 0;
        // With a limit of 200 bytes the 300 characters of the last case cannot fit in one batch.
        // They go back into the JSON and travel in pieces, while the short texts still fit beside
        // it.
        PageOutbox outbox([&] { ++schedules; }, 200);
        outbox.push_output("agent-output", "a", Json {{"agent_id", "a"}, {"data", c.data}});
        // A second item of another kind shows that the output keeps its place in the order,
        // whichever way it travels.
        outbox.push_event("agent-state-changed", Json {{"id", "a"}});
        auto delivered = drain(outbox, schedules);
        ASSERT_FALSE(delivered.batches.empty());
        auto const& first = delivered.batches.front();
        if (c.beside) {
            // The raw text is compared here because parse_batch would hide the difference: the
            // payload has lost its data member, and the characters are in texts without any
            // escaping.
            EXPECT_EQ(first.items, R"([["t","agent-output",{"agent_id":"a"}],["e","agent-state-changed",{"id":"a"}]])");
            EXPECT_EQ(first.texts, std::vector<std::string> {c.data});
        } else {
            EXPECT_TRUE(first.texts.empty());
        }
        ASSERT_EQ(delivered.items.size(), 2u) << delivered.items;
        EXPECT_EQ(delivered.items[0][2]["data"], c.shown);
        EXPECT_EQ(delivered.items[1][1], "agent-state-changed");
    }

    // Outputs of several sessions in one batch: each item takes its own text, in order.
    int schedules = 0;
    PageOutbox outbox([&] { ++schedules; });
    outbox.push_output("agent-output", "a", Json {{"agent_id", "a"}, {"data", "first"}});
    outbox.push_reply(0, 1, true, "answer");
    outbox.push_output("shell-output", "s", Json {{"shell_id", "s"}, {"data", "second"}});
    outbox.push_output("agent-output", "a", Json {{"agent_id", "a"}, {"data", "third"}});
    auto batch = outbox.take_batch();
    // Four items but three texts: the reply in the middle has none and must not use up the one
    // meant for the shell output.
    EXPECT_EQ(batch.texts, (std::vector<std::string> {"first", "second", "third"}));
    EXPECT_EQ(BridgeFixture::parse_batch(batch),
        Json::array({Json::array({"e", "agent-output", {{"agent_id", "a"}, {"data", "first"}}}), reply(1, true, "answer"),
            Json::array({"e", "shell-output", {{"shell_id", "s"}, {"data", "second"}}}),
            Json::array({"e", "agent-output", {{"agent_id", "a"}, {"data", "third"}}})}));
}

TEST(PageOutbox, KeepsEveryBatchWithinItsLimitAndDeliversLargeItemsInPiecesThatJoinWhole)
{
    constexpr size_t limit = 100;
    // A reply of this many characters of text is exactly as large as a batch may be.
    size_t const filling_the_limit = limit - 2 - dump_json(reply(1, true, "")).size();
    // Repeats the unit while it fits whole and fills up with "x", so no character is cut in the
    // input itself. For 600 bytes of a nine-byte unit that is 66 units and six "x".
    auto text_of = [](size_t length, std::string_view unit) {
        std::string text;
        while (text.size() + unit.size() <= length)
            text += unit;
        return text + std::string(length - text.size(), 'x');
    };
    struct Case {
        std::string name;
        std::vector<Json> items; // replies and events, in the order they are queued
        bool in_pieces;
    };
    std::vector<Case> cases {
        {"nothing", {}, false},
        {"an empty reply", {reply(1, true, "")}, false},
        {"a reply exactly at the limit", {reply(1, true, std::string(filling_the_limit, 'a'))}, false},
        {"a reply one byte over it", {reply(1, true, std::string(filling_the_limit + 1, 'a'))}, true},
        {"many small replies fill several batches", {}, false},
        {"a large reply between small items keeps its place",
            {reply(1, true, "before"), reply(2, true, std::string(1000, 'b')),
                Json::array({"e", "agent-output", {{"data", "after"}}}), reply(3, false, "last")},
            true},
        {"escaped characters cost more than one byte",
            {reply(1, true, text_of(700, "\"\\\n\x01")), reply(2, true, text_of(300, "\x7f\t"))}, true},
        {"two large items in a row", {reply(1, true, std::string(500, 'c')), reply(2, true, std::string(500, 'd'))}, true},
    };
    // Fills the case "many small replies" by its position, so a case added before it in the list
    // would need this index changed.
    for (int i = 0; i < 300; ++i)
        cases[4].items.push_back(reply(i, true, i));
    // Every offset of the cut inside two-, three- and four-byte characters.
    for (size_t pad = 0; pad < 8; ++pad)
        cases.push_back({"multibyte characters at the cut, after " + std::to_string(pad),
            {reply(1, true, std::string(pad, 'a') + text_of(600, "\u00e9\U0001F600\u20ac"))}, true});

    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        int schedules = 0;
        PageOutbox outbox([&] { ++schedules; }, limit);
        for (auto const& item : test.items) {
            if (item[0] == "e")
                outbox.push_event(item[1].get<std::string>(), item[2]);
            else
                outbox.push_reply(0, item[1], item[2].get<bool>(), item[3]);
        }
        auto delivered = drain(outbox, schedules);
        // Joined and in order, the items must equal what was pushed. This also shows that escaping
        // and cutting changed no character.
        EXPECT_EQ(delivered.items, Json(test.items));
        EXPECT_EQ(delivered.pieces > 0, test.in_pieces);
        // The limit covers a batch's JSON and its output texts together.
        for (auto const& batch : delivered.batches)
            EXPECT_LE(BridgeFixture::size_of(batch), limit) << batch.items;
        if (test.items.size() > 100) {
            EXPECT_GT(delivered.batches.size(), 1u);
        }
        // Nothing is left behind, and the next item starts a new batch.
        outbox.push_event("tick", 1);
        EXPECT_EQ(outbox.take_batch().items, "[[\"e\",\"tick\",1]]");
    }
}

TEST(PageOutbox, AReplyOfSeveralMebibytesTravelsInBoundedBatches)
{
    int schedules = 0;
    PageOutbox outbox([&] { ++schedules; });
    std::string text;
    // Adds whole lines until there are at least 5242880 bytes, with quotes, backslashes, tabs and
    // multibyte characters spread all through, so cuts fall among characters of different cost.
    while (text.size() < (size_t(5) << 20))
        text += "line \u00e9\U0001F600 \"quoted\" \\ and a tab\t\n";
    outbox.push_reply(0, 1, true, Json {{"diff", text}});
    // Queued behind the large reply and expected after it: once an item is being sent in pieces,
    // take_batch finishes it before it looks at the queue again.
    outbox.push_reply(0, 2, true, "small");
    auto delivered = drain(outbox, schedules);
    EXPECT_EQ(delivered.items, Json::array({reply(1, true, Json {{"diff", text}}), reply(2, true, "small")}));
    EXPECT_GE(delivered.batches.size(), 5u);
    for (auto const& batch : delivered.batches)
        EXPECT_LE(BridgeFixture::size_of(batch), PageOutbox::default_batch_limit);
}

TEST(PageOutbox, TheRestOfAnItemInPiecesIsDroppedWhenANewDocumentTakesOver)
{
    int schedules = 0;
    PageOutbox outbox([&] { ++schedules; }, 100);
    outbox.set_document(1);
    // The two kinds are dropped by different rules. A reply is stale because it belongs to the old
    // document. An event has no document, and one that had not started would still go out, but the
    // rest of this one is dropped because its first piece went to the old page.
    for (bool is_reply : {true, false}) {
        SCOPED_TRACE(is_reply ? "a reply" : "an event");
        if (is_reply)
            outbox.push_reply(outbox.current_document(), 1, true, std::string(1000, 'r'));
        else
            outbox.push_event("agent-output", std::string(1000, 'e'));
        // A thousand characters cannot fit in 100 bytes, so the first batch holds one piece, and
        // its false flag says that more should follow.
        auto first = BridgeFixture::parse_batch(outbox.take_batch());
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0][0], "p");
        EXPECT_EQ(first[0][3], false);
        // Raised from the current number, since the second round uses the same outbox and starts
        // with the document that the first one left.
        outbox.set_document(outbox.current_document() + 1);
        outbox.push_reply(outbox.current_document(), 1, true, "new");
        // The new document gets no tail of an item it never saw the start of.
        auto delivered = drain(outbox, schedules);
        // The new reply arrives whole and alone. Had the old stream survived, its next piece would
        // have come first, and pieces would not be 0.
        EXPECT_EQ(delivered.items, Json::array({reply(1, true, "new")}));
        EXPECT_EQ(delivered.pieces, 0u);
    }
}
