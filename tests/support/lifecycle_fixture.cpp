/*
 * Drives a whole core through commands and checks the events its host records. ok() and fails()
 * wait for a command's answer, while the wait functions search the recorded events for what
 * arrives apart from it. id_of() ties an event to its session. Unmet expectations are noted as
 * test failures, and the helpers still return.
 */
#include "support/lifecycle_fixture.h"

#include "lifecycle/spawn_requests.h"

#include <gtest/gtest.h>

namespace vorn::test {

namespace {

// Test timeouts are generous: the machine may be loaded.
constexpr int wait_ms = 30000;

// agent_id wins when a payload has both members. With neither, the empty result matches no session
// that has an id.
std::string id_of(Json const& payload)
{
    if (auto id = json_string(payload, "agent_id"))
        return *id;
    if (auto id = json_string(payload, "id"))
        return *id;
    return {};
}

}

// The members are built before this body runs, in the order of their declaration: the fake
// programs and the agent mode are set up before the core, and the task starts last.
LifecycleFixture::LifecycleFixture() { start_spawn_request_task(*app.state, app.host, *app.pool); }

Json LifecycleFixture::ok(std::string const& command, Json args)
{
    auto result = app.call(command, std::move(args), wait_ms);
    if (!result.ok) {
        ADD_FAILURE() << command << " failed: " << result.error_text();
        return Json(nullptr);
    }
    return result.value;
}

std::string LifecycleFixture::fails(std::string const& command, Json args)
{
    auto result = app.call(command, std::move(args), wait_ms);
    if (result.ok)
        ADD_FAILURE() << command << " succeeded: " << dump_json(result.value);
    // After an unexpected success this is still the answer as text, not an empty string.
    return result.error_text();
}

Json LifecycleFixture::spawn_free(std::string const& name)
{
    return ok("spawn_agent", {{"instruction", ""}, {"name", name}});
}

std::string LifecycleFixture::output_of(std::string const& id, std::string const& event)
{
    // An event without data adds nothing, so the result is the plain joining of the recorded
    // pieces.
    std::string text;
    for (auto const& recorded : app.host.events_named(event)) {
        if (id_of(recorded.payload) == id)
            text += json_string(recorded.payload, "data").value_or("");
    }
    return text;
}

bool LifecycleFixture::wait_for_output(std::string const& id, std::string const& text, std::string const& event)
{
    bool found = app.host.wait_for(
        [&](std::vector<RecordedEvent> const& events) {
            // Output may arrive cut at any point, so the pieces are joined before the search:
            // "hel" followed by "lo" still matches "hello". The text is rebuilt on each check.
            std::string joined;
            for (auto const& recorded : events) {
                if (recorded.name == event && id_of(recorded.payload) == id)
                    joined += json_string(recorded.payload, "data").value_or("");
            }
            return joined.find(text) != std::string::npos;
        },
        wait_ms);
    // The failure message collects the output anew, so it can hold pieces that came after the wait
    // gave up.
    if (!found)
        ADD_FAILURE() << "no \"" << text << "\" in the output of " << id << ":\n"
                      << output_of(id, event);
    return found;
}

bool LifecycleFixture::wait_for_event_of(std::string const& event, std::string const& id)
{
    bool found = app.host.wait_for(
        [&](std::vector<RecordedEvent> const& events) {
            for (auto const& recorded : events) {
                // Name and id must match in the same event; the same event of another agent does
                // not end the wait.
                if (recorded.name == event && id_of(recorded.payload) == id)
                    return true;
            }
            return false;
        },
        wait_ms);
    if (!found)
        ADD_FAILURE() << "no " << event << " for " << id;
    return found;
}

std::vector<std::string> LifecycleFixture::listed_ids()
{
    std::vector<std::string> ids;
    // ok() answers null when the command fails, and looping over null does nothing, so the list is
    // then empty. A record without an id gives an empty string.
    for (auto const& info : ok("get_agents"))
        ids.push_back(info.value("id", ""));
    return ids;
}

}
