#include "base/file_io.h"
#include "session/preferences_store.h"
#include "support/app_fixture.h"
#include "support/whole_file.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace vorn;
using namespace vorn::test;

namespace {

std::filesystem::path data_file(AppFixture& app, std::string const& name) { return app.home.data() / "vorn" / name; }

void write_raw(std::filesystem::path const& path, std::string const& bytes)
{
    ASSERT_TRUE(write_file_atomic(path, bytes).has_value());
}

std::string read_raw(std::filesystem::path const& path) { return read_file(path).value_or(std::string("<missing>")); }

}

TEST(PreferencesStore, MissingFilesAnswerBuiltInValuesAndWriteNothing)
{
    AppFixture app;
    auto preferences = app.call("get_preferences");
    ASSERT_TRUE(preferences.ok) << preferences.error_text();
    EXPECT_EQ(preferences.value, Json::parse(R"({
        "agentDefaults": {"agentType": "ClaudeCode", "model": "claude", "workspace": ""},
        "autoCheckUpdates": true, "crashFeedEnabled": true, "defaultPreset": "default", "fontSize": 13,
        "lastRunCommands": {}, "recentWorkspaces": [],
        "shortcuts": {"commandPalette": "mod+k", "focusChat": "mod+1", "focusDiff": "mod+2"},
        "theme": "dark"})"));
    auto layouts = app.call("get_layouts");
    ASSERT_TRUE(layouts.ok) << layouts.error_text();
    EXPECT_EQ(layouts.value, Json::parse(R"({"activePreset": "default", "presets": {}})"));
    EXPECT_FALSE(std::filesystem::exists(data_file(app, "preferences.json")));
    EXPECT_FALSE(std::filesystem::exists(data_file(app, "layouts.json")));
}

// What the stored bytes answer: any JSON value unchanged.
TEST(PreferencesStore, StoredJsonIsAnsweredAsParsed)
{
    struct Case {
        char const* command;
        char const* file;
        std::string bytes;
        Json expected;
    };
    std::vector<Case> const cases {
        {"get_preferences", "preferences.json", "[1, 2]", Json::array({1, 2})},
        {"get_preferences", "preferences.json", "null", Json(nullptr)},
        {"get_preferences", "preferences.json", "42", Json(42)},
        {"get_preferences", "preferences.json", "{\"theme\": \"nord\"}", Json {{"theme", "nord"}}},
        {"get_layouts", "layouts.json", "{\"presets\": {\"a\": {\"name\": \"a\", \"data\": {\"x\": [1]}}}}",
            Json::parse(R"({"presets": {"a": {"name": "a", "data": {"x": [1]}}}})")},
    };
    for (auto const& c : cases) {
        AppFixture app;
        write_raw(data_file(app, c.file), c.bytes);
        auto result = app.call(c.command);
        ASSERT_TRUE(result.ok) << c.bytes << ": " << result.error_text();
        EXPECT_EQ(result.value, c.expected) << c.bytes;
        EXPECT_EQ(read_raw(data_file(app, c.file)), c.bytes);
    }
}

std::vector<std::filesystem::path> set_aside_files(AppFixture& app, std::string const& stem)
{
    std::vector<std::filesystem::path> found;
    for (auto const& entry : std::filesystem::directory_iterator(app.home.data() / "vorn"))
        if (entry.path().filename().string().starts_with(stem + ".unreadable-"))
            found.push_back(entry.path());
    return found;
}

// A file that is there but cannot be used is never answered with defaults that the next save
// would write over it: it is set aside whole, the read says so, and later reads and saves go on
// without it.
TEST(PreferencesStore, UnusableFilesAreSetAsideAndReported)
{
    namespace fs = std::filesystem;
    struct Case {
        char const* what;
        char const* command;
        char const* file;
        std::function<void(fs::path const&)> make;
        std::string reason;
    };
    auto bytes = [](std::string text) { return [text](fs::path const& path) { write_raw(path, text); }; };
    std::vector<Case> const cases {
        {"not JSON", "get_preferences", "preferences.json", bytes("{\"theme\": "), "not JSON, or nested deeper than 256 levels"},
        {"empty", "get_preferences", "preferences.json", bytes(""), "not JSON, or nested deeper than 256 levels"},
        {"100,000 levels deep", "get_preferences", "preferences.json",
            bytes(std::string(100000, '[') + std::string(100000, ']')), "not JSON, or nested deeper than 256 levels"},
        {"not UTF-8", "get_preferences", "preferences.json", bytes("{\"theme\": \"caf\xe9\"}"), "stream did not contain valid UTF-8"},
        {"larger than 1 MiB", "get_layouts", "layouts.json",
            bytes("{\"x\": \"" + std::string(max_page_file_bytes, 'a') + "\"}"), "larger than 1048576 bytes"},
        {"a folder", "get_layouts", "layouts.json", [](fs::path const& path) { fs::create_directories(path); }, "not a regular file"},
        {"a FIFO", "get_layouts", "layouts.json", [](fs::path const& path) {
             fs::create_directories(path.parent_path());
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
            "not a regular file"},
        {"a link to /dev/zero", "get_preferences", "preferences.json", [](fs::path const& path) {
             fs::create_directories(path.parent_path());
             fs::create_symlink("/dev/zero", path);
         },
            "not a regular file"},
    };
    for (auto const& c : cases) {
        AppFixture app;
        auto path = data_file(app, c.file);
        c.make(path);
        auto stem = fs::path(c.file).stem().string();
        auto result = app.call(c.command);
        ASSERT_FALSE(result.ok) << c.what;
        auto aside = set_aside_files(app, stem);
        ASSERT_EQ(aside.size(), 1u) << c.what;
        EXPECT_EQ(result.error_text(), std::string(c.file) + " could not be read (" + c.reason + "); it was set aside as " + aside[0].filename().string() + " and the defaults are used") << c.what;
        EXPECT_FALSE(path_entry_exists(path)) << c.what;
        // From now on the defaults are answered, and a save writes a new file beside the old one.
        auto again = app.call(c.command);
        ASSERT_TRUE(again.ok) << c.what << ": " << again.error_text();
        EXPECT_EQ(again.value, stem == "preferences" ? fallback_preferences() : fallback_layouts()) << c.what;
        auto save = stem == "preferences" ? "save_preferences" : "save_layouts";
        ASSERT_TRUE(app.call(save, {{stem, Json {{"theme", "nord"}}}}).ok) << c.what;
        EXPECT_EQ(read_raw(path), "{\n  \"theme\": \"nord\"\n}") << c.what;
        EXPECT_EQ(set_aside_files(app, stem).size(), 1u) << c.what;
    }
}

TEST(PreferencesStore, ASaveWithoutAReadFirstSetsAnUnusableFileAside)
{
    AppFixture app;
    std::string const damaged = "{\"theme\": \"nord\", ";
    write_raw(data_file(app, "preferences.json"), damaged);
    ASSERT_TRUE(app.call("save_preferences", {{"preferences", Json {{"fontSize", 14}}}}).ok);
    auto aside = set_aside_files(app, "preferences");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_raw(aside[0]), damaged);
    EXPECT_EQ(app.call("get_preferences").value, (Json {{"fontSize", 14}}));
}

TEST(PreferencesStore, SavesInSortedIndentedFormAndReadsBack)
{
    AppFixture app;
    // The data folder may have gone since start-up; saving creates it again.
    std::filesystem::remove_all(app.home.data());

    auto saved = app.call("save_preferences", {{"preferences", Json::parse(R"({"theme": "nord", "fontSize": 14})")}});
    ASSERT_TRUE(saved.ok) << saved.error_text();
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_EQ(read_raw(data_file(app, "preferences.json")), "{\n  \"fontSize\": 14,\n  \"theme\": \"nord\"\n}");

    Json const layouts = Json::parse(R"({"presets": {"wide": {"name": "wide", "data": {"z": 1, "a": [], "m": {}}}},
        "activePreset": "wide"})");
    ASSERT_TRUE(app.call("save_layouts", {{"layouts", layouts}}).ok);
    EXPECT_EQ(read_raw(data_file(app, "layouts.json")),
        "{\n"
        "  \"activePreset\": \"wide\",\n"
        "  \"presets\": {\n"
        "    \"wide\": {\n"
        "      \"data\": {\n"
        "        \"a\": [],\n"
        "        \"m\": {},\n"
        "        \"z\": 1\n"
        "      },\n"
        "      \"name\": \"wide\"\n"
        "    }\n"
        "  }\n"
        "}");
    EXPECT_EQ(app.call("get_layouts").value, layouts);

    // Any value is stored, null included.
    ASSERT_TRUE(app.call("save_preferences", {{"preferences", nullptr}}).ok);
    EXPECT_EQ(read_raw(data_file(app, "preferences.json")), "null");
    EXPECT_TRUE(app.call("get_preferences").value.is_null());
}

TEST(PreferencesStore, SaveRefusesAMissingValueAndReportsWriteFailures)
{
    AppFixture app;
    write_raw(data_file(app, "layouts.json"), "{\"activePreset\": \"mine\"}");
    auto missing = app.call("save_layouts");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error_text(),
        "invalid args `layouts` for command `save_layouts`: command save_layouts missing required key layouts");
    auto missing_preferences = app.call("save_preferences", {{"prefs", 1}});
    EXPECT_FALSE(missing_preferences.ok);
    EXPECT_EQ(read_raw(data_file(app, "layouts.json")), "{\"activePreset\": \"mine\"}");

    // The data folder cannot be created below a plain file.
    write_raw(app.home.home() / "blocker", "x");
    EnvVar data_home("XDG_DATA_HOME", (app.home.home() / "blocker").string());
    auto blocked = app.call("save_preferences", {{"preferences", Json::object()}});
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.error_text(), "mkdir " + (app.home.home() / "blocker" / "vorn").string() + ": Not a directory (os error 20)");
}

TEST(PreferencesStore, SaveRefusesAnOversizedValueAndKeepsTheFile)
{
    AppFixture app;
    write_raw(data_file(app, "layouts.json"), "{\"activePreset\": \"mine\"}");
    write_raw(data_file(app, "preferences.json"), "{\"theme\": \"vorn\"}");
    // The on-disk form counts: a string just under the limit plus the quotes is just over it.
    Json oversized {{"x", std::string(max_page_file_bytes, 'a')}};
    auto layouts = app.call("save_layouts", {{"layouts", oversized}});
    EXPECT_FALSE(layouts.ok);
    EXPECT_EQ(layouts.error_text(), "layouts.json would be " + std::to_string(page_file_text(oversized).size()) + " bytes, more than the 1048576 allowed");
    auto preferences = app.call("save_preferences", {{"preferences", Json::array({oversized})}});
    EXPECT_FALSE(preferences.ok);
    EXPECT_TRUE(preferences.error_text().starts_with("preferences.json would be ")) << preferences.error_text();
    EXPECT_EQ(read_raw(data_file(app, "layouts.json")), "{\"activePreset\": \"mine\"}");
    EXPECT_EQ(read_raw(data_file(app, "preferences.json")), "{\"theme\": \"vorn\"}");

    // Just within the limit is stored.
    Json largest {{"x", std::string(max_page_file_bytes - 20, 'a')}};
    ASSERT_LE(page_file_text(largest).size(), max_page_file_bytes);
    EXPECT_TRUE(app.call("save_layouts", {{"layouts", largest}}).ok);
}

TEST(PreferencesStore, ConcurrentSavesOfOneFileNeverInterleave)
{
    AppFixture app;
    // Large, distinct values so that an unserialised write would mix their bytes.
    std::vector<Json> values;
    for (int i = 0; i < 8; ++i)
        values.push_back(Json {{"writer", i}, {"payload", std::string(200000, static_cast<char>('a' + i))}});
    std::vector<std::thread> writers;
    std::vector<CallResult> results(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        writers.emplace_back([&, i] { results[i] = app.call("save_layouts", {{"layouts", values[i]}}); });
    for (auto& writer : writers)
        writer.join();
    for (auto const& result : results)
        EXPECT_TRUE(result.ok) << result.error_text();

    auto stored = app.call("get_layouts");
    ASSERT_TRUE(stored.ok);
    ASSERT_TRUE(stored.value.contains("writer"));
    EXPECT_EQ(stored.value, values.at(stored.value["writer"].get<size_t>()));
    // No temporary file is left beside the target.
    for (auto const& entry : std::filesystem::directory_iterator(app.home.data() / "vorn"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
