/*
 * Sends commands by name through the app fixture and reads arguments from hand-built JSON, holding
 * both to the exact texts the page would get. A fixture call reports whether the name was found,
 * whether the command succeeded, and its value or error text; effects are then looked for in the
 * fixture's temp folder and host. The reader tests build Args straight over a local object, which
 * reaches the reading rules without running a command. Fixtures and readers are local to a test,
 * so tests can run in any order.
 */
#include "support/app_fixture.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(Dispatcher, RejectsNamesThatAreNotCommands)
{
    AppFixture app;
    // Near misses of real names: a capital, a trailing space or newline, a hyphen, a lost letter.
    // The lookup compares exactly, so nothing is trimmed or folded into a match.
    std::vector<std::string> const names {"Save_clipboard_image", "exit_app ", "exit-app", "exit_ap", "x", "",
        std::string(34, 'a'), "cleanup_temp_files\n"};
    for (auto const& name : names) {
        auto result = app.call(name);
        EXPECT_FALSE(result.found) << name;
        EXPECT_EQ(result.error_text(), "Command " + name + " not found");
    }
}

TEST(Dispatcher, ArgumentRulesAndTexts)
{
    AppFixture app;
    struct Case {
        char const* command;
        Json args;
        std::string text;
    };
    // The first seven cases fail while the argument is being read. The last one reads well as an
    // empty list and is turned down by the command, so its text has no "invalid args" prefix. For
    // bytes, 256 and -1 are integers out of range (a value fault), while 1.5 is a type fault.
    std::vector<Case> const cases {
        {"cleanup_temp_files", Json::object(),
            "invalid args `paths` for command `cleanup_temp_files`: command cleanup_temp_files missing required key paths"},
        {"cleanup_temp_files", {{"paths", nullptr}},
            "invalid args `paths` for command `cleanup_temp_files`: invalid type: null, expected a sequence"},
        {"cleanup_temp_files", {{"paths", "x"}},
            "invalid args `paths` for command `cleanup_temp_files`: invalid type: string \"x\", expected a sequence"},
        {"cleanup_temp_files", {{"paths", Json::array({1})}},
            "invalid args `paths` for command `cleanup_temp_files`: invalid type: integer `1`, expected a string"},
        {"save_clipboard_image", {{"data", Json::array({1, 256})}},
            "invalid args `data` for command `save_clipboard_image`: invalid value: integer `256`, expected u8"},
        {"save_clipboard_image", {{"data", Json::array({-1})}},
            "invalid args `data` for command `save_clipboard_image`: invalid value: integer `-1`, expected u8"},
        {"save_clipboard_image", {{"data", Json::array({1.5})}},
            "invalid args `data` for command `save_clipboard_image`: invalid type: floating point `1.5`, expected u8"},
        {"save_clipboard_image", {{"data", Json::array()}}, "No image data provided"},
    };
    for (auto const& c : cases) {
        auto result = app.call(c.command, c.args);
        // A refused argument still counts as found; only ok turns false.
        EXPECT_TRUE(result.found);
        EXPECT_FALSE(result.ok) << c.command << " " << c.args;
        EXPECT_EQ(result.error_text(), c.text);
    }
    // Saved images go to this folder, so an empty one shows that no refused call wrote a file
    // first.
    EXPECT_TRUE(std::filesystem::is_empty(app.home.temp()));
}

TEST(Args, NumbersAndOptionals)
{
    // 70000 is above the u16 limit of 65535 and -1 is below 0, yet both are integers, so each is
    // reported as an invalid value and not as an invalid type.
    Json object {{"cols", 70000}, {"rows", -1}, {"ok", 80}, {"flag", nullptr}, {"name", "x"}};
    Args args("resize_pty", object);
    EXPECT_EQ(args.u16("cols").error().shown(),
        "invalid args `cols` for command `resize_pty`: invalid value: integer `70000`, expected u16");
    EXPECT_EQ(args.u16("rows").error().shown(),
        "invalid args `rows` for command `resize_pty`: invalid value: integer `-1`, expected u16");
    EXPECT_EQ(*args.u16("ok"), 80);
    // The arrow looks inside a successful result: null and an absent key both give an empty
    // optional.
    EXPECT_FALSE(args.optional_bool("flag")->has_value());
    EXPECT_FALSE(args.optional_text("absent")->has_value());
    EXPECT_EQ(args.optional_text("name")->value(), "x");
    // This checks the result itself: a text where a bool belongs is an error, not an absent value.
    EXPECT_FALSE(args.optional_bool("name"));
}

TEST(Args, TextsHoldingNulAreRefusedNeverCutShort)
{
    // The length is needed: 4 characters, the NUL and 7 more make 12. Without it the string would
    // end at the NUL and hold only "main".
    std::string const nul("main\0--force", 12);
    // In the list a good text comes first, so the check has to go past the first item.
    Json object {{"branch", nul}, {"files", Json::array({"a.txt", nul})}, {"data", nul},
        {"buffers", Json {{"agent", Json::array({nul})}}}};
    Args args("push_branch", object);
    std::string const why = "invalid value: string \"main\\u0000--force\", expected a string without NUL characters";
    EXPECT_EQ(args.text("branch").error().shown(), "invalid args `branch` for command `push_branch`: " + why);
    EXPECT_EQ(args.optional_text("branch").error().shown(), "invalid args `branch` for command `push_branch`: " + why);
    EXPECT_EQ(args.text_list("files").error().shown(), "invalid args `files` for command `push_branch`: " + why);
    EXPECT_EQ(args.optional_text_list("files").error().shown(), "invalid args `files` for command `push_branch`: " + why);
    // Terminal input carries NUL as a key (Ctrl+Space); the session's maps keep every character.
    EXPECT_EQ(*args.terminal_input("data"), nul);
    EXPECT_EQ(args.optional_text_list_map("buffers")->value().at("agent").front(), nul);

    // Through the dispatcher, before any work: nothing is pushed, nothing spawned.
    AppFixture app;
    // Only this one key is sent, so the expected text comes back only if the command reads it
    // before any other required argument.
    for (auto const& [command, key] : std::vector<std::pair<std::string, std::string>> {
             {"push_branch", "workspacePath"}, {"check_git_repo", "path"}, {"commit_changes", "agentId"}}) {
        auto result = app.call(command, {{key, nul}});
        EXPECT_EQ(result.error_text(), "invalid args `" + key + "` for command `" + command + "`: " + why);
    }
}

// A command's declaration names every key it reads: reading another one is the command's fault,
// answered as such whatever the page sent, never quietly read.
TEST(Args, ReadingAKeyTheCommandDoesNotDeclareIsAFault)
{
    std::string_view const declared[] {"agentId", "rows"};
    Json object {{"agentId", "a1"}, {"rows", 24}, {"cols", 80}};
    // The reader keeps a reference to the object and a span over the names, so both must outlive
    // it.
    Args args("resize_pty", object, declared);
    EXPECT_EQ(*args.text("agentId"), "a1");
    EXPECT_EQ(*args.u16("rows"), 24);
    std::string const fault = "Internal error in resize_pty: argument `cols` is not declared";
    // The object does hold a valid `cols`, so the fault comes from the declaration alone. Likewise
    // an undeclared optional key is a fault even when absent, where a declared one would read as
    // empty.
    EXPECT_EQ(args.u16("cols").error().shown(), fault);
    EXPECT_EQ(args.optional_u16("cols").error().shown(), fault);
    EXPECT_EQ(args.optional_text("absent").error().shown(),
        "Internal error in resize_pty: argument `absent` is not declared");
    // This read returns plain JSON with no room for an error, so the undeclared key gives null
    // instead of its value 80.
    EXPECT_EQ(args.any("cols"), Json(nullptr));
    // Without a declaration (a reader made by hand) every key is read.
    EXPECT_EQ(*Args("resize_pty", object).u16("cols"), 80);
}

TEST(TempFiles, SaveAndCleanUpPastedImages)
{
    AppFixture app;
    auto first = app.call("save_clipboard_image", {{"data", Json::array({137, 80, 78, 71})}});
    auto second = app.call("save_clipboard_image", {{"data", Json::array({137, 80, 78, 71})}});
    // Stops the test here on failure, since the lines below take the value for a file path.
    ASSERT_TRUE(first.ok) << first.error_text();
    ASSERT_TRUE(second.ok);
    std::filesystem::path path = first.value.get<std::string>();
    // The same bytes saved twice must give two files, so one paste cannot overwrite another.
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(path.parent_path(), app.home.temp());
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    // The mask keeps only the read, write and execute bits; of these just the owner's read and
    // write may be set.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Files that do not have the pasted-image form, or lie elsewhere, stay.
    auto other = app.home.temp() / "vorn-notes.png";
    // It carries a saved image's own file name in another folder, so only its location can spare
    // it, while the other file lies in the right folder under the wrong name.
    auto outside = app.home.home() / path.filename();
    run_shell("touch '" + other.string() + "' '" + outside.string() + "'");
    // The list also holds a missing file, a relative path and the saved image twice. Its second
    // entry finds the file already gone, and the call must still succeed.
    auto cleaned = app.call("cleanup_temp_files",
        {{"paths", {other.string(), outside.string(), "/nonexistent/x", path.string(), path.string(), "relative.png"}}});
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.value, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(outside));
    // An empty list is fine here, unlike empty image data, which is refused.
    EXPECT_TRUE(app.call("cleanup_temp_files", {{"paths", Json::array()}}).ok);
}

TEST(ExitApp, RequestsExitWithStatusZero)
{
    AppFixture app;
    auto result = app.call("exit_app");
    EXPECT_TRUE(result.ok);
    // The fixture's host records the status, so the test process goes on running.
    EXPECT_EQ(app.host.exit_status(), 0);
}

// The bounds on a name's length that let most wrong names go without a look at the table come
// from the table itself.
TEST(Dispatcher, FindsEveryNameOfItsTableWhateverItsLength)
{
    AppFixture app;
    constexpr CommandHandler answer = [](CommandContext&, Args const&) -> Result<Json> { return Json("done"); };
    constexpr CommandSpec short_name {"ls", RunOn::AtOnce, answer};
    constexpr CommandSpec long_name {"a_command_with_a_name_longer_than_any_listed", RunOn::AtOnce, answer};
    // The dispatcher keeps only a span over this array, which therefore has to be declared before
    // it and outlive it.
    std::array<CommandSpec const*, 2> const table {&short_name, &long_name};
    Dispatcher dispatcher(*app.state, app.host, *app.pool, table);
    // Pointers are compared: the lookup must return the table's own entry.
    for (auto const* spec : table)
        EXPECT_EQ(dispatcher.find_command(spec->name), spec) << spec->name;
    // The table's names are 2 and 44 characters long. "l" and the 45-character name fall outside
    // these bounds, while "lt" and "exit_app" pass them and must fail the comparison; the latter
    // is a command of the fixture's table, not of this one.
    for (std::string_view other : {"l", "lt", "exit_app", "a_command_with_a_name_longer_than_any_listed_"})
        EXPECT_EQ(dispatcher.find_command(other), nullptr) << other;
}
