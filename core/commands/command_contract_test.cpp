// The contract between the page's command client and the core: the page calls exactly the
// commands of the table, each with exactly the argument names its declaration lists, and only
// framework operations the grant table holds. What the page sends is taken from the page's own
// code, run by Vitest (web/src/bridge/commandContract.test.ts), not from a copy of it.

#include "app/framework_grants.h"
#include "base/file_io.h"
#include "commands/commands.h"
#include "platform/process.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

using namespace vorn;
using namespace vorn::test;

namespace {

namespace fs = std::filesystem;

// Commands of the core's surface that the page's command client does not call (the page reads its
// version through plugin:app|version); tests call them.
std::set<std::string> const not_called_by_the_page {"get_session_state", "get_app_version"};

using Keys = std::set<std::string>;

std::map<std::string, Keys> keys_by_name(Json const& object)
{
    std::map<std::string, Keys> result;
    for (auto const& [name, keys] : object.items())
        result[name] = Keys(keys.begin(), keys.end());
    return result;
}

// Runs the page's side in Vitest and answers what it wrote: {commands, frameworkOperations}.
Json page_calls()
{
    auto const web = fs::path(VORN_SOURCE_DIR) / "web";
    auto const vitest = web / "node_modules/vitest/vitest.mjs";
    if (!fs::exists(vitest)) {
        ADD_FAILURE() << "the page's packages are not installed (" << vitest << "): run make deps";
        return Json();
    }
    TempDir folder;
    auto const written = folder.path() / "page-calls.json";
    ProcessSpec spec;
    spec.program = "node";
    spec.arguments = {vitest.string(), "run", "src/bridge/commandContract.test.ts"};
    spec.working_directory = web;
    spec.environment = {{"VORN_PAGE_CALLS", written.string()}, {"CI", "1"}, {"NO_COLOR", "1"}};
    spec.time_limit = std::chrono::minutes(5);
    auto run = run_process(spec);
    if (!run) {
        ADD_FAILURE() << "node did not start: " << run.error().shown();
        return Json();
    }
    if (!run->success()) {
        ADD_FAILURE() << "the page's side failed:\n"
                      << run->stdout_text << run->stderr_text;
        return Json();
    }
    auto text = read_file(written);
    if (!text) {
        ADD_FAILURE() << "the page's side wrote nothing: " << text.error().shown() << "\n"
                      << run->stdout_text;
        return Json();
    }
    return parse_json(*text).value_or(Json());
}

}

TEST(CommandContract, ThePageAndTheTableNameTheSameCommandsWithTheSameArguments)
{
    auto const page = page_calls();
    ASSERT_TRUE(page.is_object() && page.contains("commands") && page.contains("frameworkOperations"));
    auto page_commands = keys_by_name(page["commands"]);

    std::map<std::string, Keys> core_commands;
    for (auto const* spec : command_table()) {
        std::string name(spec->name);
        EXPECT_TRUE(core_commands.emplace(name, Keys(spec->arguments.names().begin(), spec->arguments.names().end())).second)
            << name << " is listed twice";
        // The ordering key is one of the command's arguments.
        if (!spec->ordered_by.empty()) {
            EXPECT_TRUE(spec->arguments.contains(spec->ordered_by)) << name;
        }
    }

    for (auto const& [name, keys] : core_commands) {
        if (not_called_by_the_page.contains(name)) {
            EXPECT_FALSE(page_commands.contains(name)) << name << " is called by the page now: drop it from the list";
            continue;
        }
        auto page_keys = page_commands.find(name);
        if (page_keys == page_commands.end()) {
            ADD_FAILURE() << "the page's command client has no method for " << name;
            continue;
        }
        EXPECT_EQ(page_keys->second, keys) << "the argument names of " << name;
    }
    for (auto const& [name, keys] : page_commands)
        EXPECT_TRUE(core_commands.contains(name)) << "the page calls " << name << ", which the core's table does not list";

    // Every framework operation the page calls is granted, and the desktop does something for it.
    auto page_operations = keys_by_name(page["frameworkOperations"]);
    EXPECT_FALSE(page_operations.empty());
    for (auto const& [name, keys] : page_operations) {
        auto const* granted = find_granted_operation(name);
        ASSERT_NE(granted, nullptr) << "the page calls " << name << ", which the grant table refuses";
        EXPECT_NE(granted->action, FrameworkAction::Nothing) << name;
    }
}
