#include "base/file_io.h"
#include "platform/spawn_support.h"
#include "run/port_probe.h"
#include "run/project_detection.h"
#include "run/review_records.h"
#include "run/run_records.h"
#include "run/url_detector.h"

#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::LifecycleFixture;
using test::TempDir;
using test::TestRepo;

// A run belongs to a listed agent: free agents with these ids are listed.
void list_agents(LifecycleFixture& lifecycle, std::initializer_list<std::string> ids)
{
    for (auto const& id : ids)
        lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", id}, {"agentId", id}});
}

void write(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::vector<std::string> names_of(ProjectInfo const& info)
{
    std::vector<std::string> names;
    for (auto const& script : info.scripts)
        names.push_back(script.name);
    return names;
}

TEST(ProjectDetection, FirstMarkerFileThatGivesScriptsWins)
{
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> names;
        std::string type;
    };
    std::string const cargo = "[package]\nname = \"x\"\n";
    std::vector<Case> const cases {
        {"priority, then byte order", {{"package.json", R"({"scripts":{"test":"t","lint":"l","dev":"d","build":"b","Zed":"z"}})"}},
            {"dev", "build", "test", "Zed", "lint"}, "node"},
        {"all ranked names", {{"package.json", R"({"scripts":{"preview":"p","test":"t","build":"b","serve":"s","start":"s","dev":"d"}})"}},
            {"dev", "start", "serve", "build", "test", "preview"}, "node"},
        {"no string scripts falls through", {{"package.json", R"({"scripts":{"a":1,"b":null}})"}, {"Cargo.toml", cargo}},
            {"run", "build", "test"}, "rust"},
        {"unparsable package", {{"package.json", "{"}, {"Cargo.toml", cargo}}, {"run", "build", "test"}, "rust"},
        {"package wins over the rest", {{"package.json", R"({"scripts":{"dev":"d"}})"}, {"Cargo.toml", cargo}, {"Makefile", "all:\n"}},
            {"dev"}, "node"},
        {"tauri", {{"Cargo.toml", cargo + "tauri = \"2\"\n"}}, {"tauri dev", "run", "build", "test"}, "rust"},
        {"Tauri is not tauri", {{"Cargo.toml", cargo + "# Tauri\n"}}, {"run", "build", "test"}, "rust"},
        {"make", {{"Makefile", "all:\n"}}, {"make"}, "make"},
        {"nothing", {}, {}, "unknown"},
    };
    for (auto const& c : cases) {
        TempDir folder;
        for (auto const& [name, text] : c.files)
            write(folder.path() / name, text);
        auto info = detect_project_scripts(folder.path());
        EXPECT_EQ(names_of(info), c.names) << c.what;
        EXPECT_EQ(info.project_type, c.type) << c.what;
    }
    EXPECT_EQ(detect_project_scripts("/no/such/folder").project_type, "unknown");
}

TEST(ProjectDetection, OnlyRegularFilesOfModestSizeAreRead)
{
    std::string const cargo = "[package]\nname = \"x\" # tauri\n";
    struct Case {
        std::string what;
        std::function<void(fs::path const&)> make; // makes package.json (and Cargo.toml, if meant to be refused)
        std::vector<std::string> names;
    };
    auto deep = std::string(100000, '[') + std::string(100000, ']');
    std::vector<Case> const cases {
        {"a link to /dev/zero", [](fs::path const& file) { fs::create_symlink("/dev/zero", file); }, {"tauri dev", "run", "build", "test"}},
        {"a FIFO", [](fs::path const& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, {"tauri dev", "run", "build", "test"}},
        {"larger than 1 MiB", [](fs::path const& file) {
             write(file, R"({"scripts":{"dev":"d"},"pad":")" + std::string(1 << 20, 'x') + "\"}");
         },
            {"tauri dev", "run", "build", "test"}},
        {"100,000 levels deep", [&](fs::path const& file) { write(file, R"({"scripts":{"dev":"d"},"x":)" + deep + "}"); }, {"tauri dev", "run", "build", "test"}},
        {"a link to a regular file", [](fs::path const& file) {
             write(file.parent_path() / "real.json", R"({"scripts":{"dev":"d"}})");
             fs::create_symlink("real.json", file);
         },
            {"dev"}},
    };
    for (auto const& c : cases) {
        TempDir folder;
        write(folder.path() / "Cargo.toml", cargo);
        c.make(folder.path() / "package.json");
        EXPECT_EQ(names_of(detect_project_scripts(folder.path())), c.names) << c.what;
    }
    // A Cargo.toml that cannot be read still gives its three scripts, without the tauri guess.
    TempDir folder;
    ASSERT_EQ(::mkfifo((folder.path() / "Cargo.toml").c_str(), 0600), 0);
    EXPECT_EQ(names_of(detect_project_scripts(folder.path())), (std::vector<std::string> {"run", "build", "test"}));
}

TEST(ProjectDetection, ScriptNamesCannotAddCommands)
{
    TempDir folder;
    write(folder.path() / "package.json",
        R"({"scripts":{"dev":"vite","my script":"x","x; touch pwned":"y","it's":"z","test:unit":"w","--help":"h","-x":"x"}})");
    std::map<std::string, std::string> commands;
    for (auto const& script : detect_project_scripts(folder.path()).scripts)
        commands[script.name] = script.command;
    EXPECT_EQ(commands["dev"], "npm run dev");
    EXPECT_EQ(commands["test:unit"], "npm run test:unit");
    EXPECT_EQ(commands["my script"], "npm run 'my script'");
    EXPECT_EQ(commands["x; touch pwned"], "npm run 'x; touch pwned'");
    EXPECT_EQ(commands["it's"], "npm run 'it'\\''s'");
    EXPECT_EQ(commands["--help"], "npm run -- --help");
    EXPECT_EQ(commands["-x"], "npm run -- -x");
    // The shell reads each quoted word back as the name itself.
    for (auto const& [name, command] : commands) {
        ProcessSpec echo {"/bin/sh", {"-c", "printf %s " + shell_word(name)}};
        auto output = run_process(echo);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->stdout_text, name);
    }
}

std::vector<UrlDetected> urls(UrlDetector& detector, std::string_view text)
{
    std::vector<UrlDetected> found;
    for (auto const& event : detector.analyze(text))
        found.push_back(std::get<UrlDetected>(event));
    return found;
}

TEST(UrlDetector, LoopbackAddressesWithTheirPorts)
{
    using Hits = std::vector<UrlDetected>;
    struct Case {
        std::vector<std::string> reads;
        Hits hits; // over all reads
    };
    std::vector<Case> const cases {
        {{"  Local: http://localhost:5173/\n"}, {{"http://localhost:5173/", 5173}}},
        {{"server at http://localhost:", "3000 ready\n"}, {{"http://localhost:3000", 3000}}},
        // A port or a prefix cut between two reads is reported whole.
        {{"on http://localhost:30", "00/\n"}, {{"http://localhost:3000/", 3000}}},
        {{"on http://loc", "alhost:8080\n"}, {{"http://localhost:8080", 8080}}},
        {{"http://127.0.0.1:8080 http://localhost:3000\n"}, {{"http://localhost:3000", 3000}, {"http://127.0.0.1:8080", 8080}}},
        {{"http://localhost:99999\n", "http://localhost:abc\n", "http://localhost:0\n"}, {{"http://localhost:0", 0}}},
        // A closing bracket the address did not open is not part of it; one it opened is.
        {{"(http://localhost:8000).\n"}, {{"http://localhost:8000", 8000}}},
        {{"[http://localhost:8000/]\n"}, {{"http://localhost:8000/", 8000}}},
        {{"<http://localhost:8000/x>, next\n"}, {{"http://localhost:8000/x", 8000}}},
        {{"see http://localhost:3000/wiki/A_(b) here\n"}, {{"http://localhost:3000/wiki/A_(b)", 3000}}},
        {{"(at http://[::1]:4000/a)\n"}, {{"http://[::1]:4000/a", 4000}}},
        // A "@" after the port makes the loopback name a user name of another host.
        {{"http://localhost:3000@example.org/ http://127.0.0.1:80@evil:1/x\n"}, {}},
        {{"http://localhost:3000/@user\n"}, {{"http://localhost:3000/@user", 3000}}},
        {{"http://localhost:1 \n", "http://localhost:1 \n"}, {{"http://localhost:1", 1}, {"http://localhost:1", 1}}},
        // Every address of a read is reported before a cut one is carried.
        {{"https://127.0.0.1:8443 then http://localhost:", "5000\n"}, {{"https://127.0.0.1:8443", 8443}, {"http://localhost:5000", 5000}}},
        {{"http://[::1]:4000/ and https://[::1]:4443\n"}, {{"http://[::1]:4000/", 4000}, {"https://[::1]:4443", 4443}}},
        {{"http://example.com:80 http://localhost\n"}, {}},
    };
    for (auto const& c : cases) {
        UrlDetector detector;
        Hits found;
        for (auto const& read : c.reads)
            for (auto& hit : urls(detector, read))
                found.push_back(hit);
        EXPECT_EQ(found, c.hits) << c.reads.front();
    }
    // An address at the very end of the output is held until the output has been quiet, then
    // reported once.
    {
        UrlDetector detector;
        EXPECT_TRUE(urls(detector, "Local: http://localhost:4321").empty());
        EXPECT_TRUE(detector.holds_open_end());
        auto flushed = detector.flush();
        ASSERT_EQ(flushed.size(), 1u);
        EXPECT_EQ(std::get<UrlDetected>(flushed[0]), (UrlDetected {"http://localhost:4321", 4321}));
        EXPECT_FALSE(detector.holds_open_end());
        EXPECT_TRUE(detector.flush().empty());
        EXPECT_TRUE(urls(detector, "\n").empty());
        // A prefix cut at the end is not an address yet: nothing to report, and it still joins the
        // next read.
        EXPECT_TRUE(urls(detector, "at http://local").empty());
        EXPECT_FALSE(detector.holds_open_end());
        EXPECT_TRUE(detector.flush().empty());
        EXPECT_EQ(urls(detector, "host:8080\n"), (Hits {{"http://localhost:8080", 8080}}));
    }
    // A carry never grows without bound.
    UrlDetector detector;
    EXPECT_TRUE(urls(detector, "http://localhost:3000/" + std::string(600, 'a')).size() == 1);
}

// Output that pauses inside an address: what the pause reported is replaced once the output goes
// on with it, and a port is never left reported with only its first digits.
TEST(UrlDetector, AnAddressContinuedAfterAPauseReplacesWhatThePauseReported)
{
    using Hits = std::vector<UrlDetected>;
    std::optional<std::string> const pause;
    struct Case {
        std::vector<std::optional<std::string>> steps; // reads; nullopt: the output pauses
        Hits hits;
    };
    std::vector<Case> const cases {
        {{"http://127.0.0.1:80", pause, "80/x\n"},
            {{"http://127.0.0.1:80", 80}, {"http://127.0.0.1:8080/x", 8080, "http://127.0.0.1:80"}}},
        // A prefix alone is no address yet: held silently over the pause.
        {{"at http://localhost:", pause, "3000 ok"}, {{"http://localhost:3000", 3000}}},
        // What ends the address after the pause reports nothing new.
        {{"http://localhost:4321", pause, pause, "\nready\n"}, {{"http://localhost:4321", 4321}}},
        // Each pause reports the address as it has grown; each report replaces the one before.
        {{"http://localhost:3", pause, "00", pause, "0/", pause, " up\n"},
            {{"http://localhost:3", 3}, {"http://localhost:300", 300, "http://localhost:3"},
                {"http://localhost:3000/", 3000, "http://localhost:300"}}},
        // A later, different address is its own.
        {{"http://localhost:5173", pause, "\nhttp://localhost:5174\n"}, {{"http://localhost:5173", 5173}, {"http://localhost:5174", 5174}}},
    };
    for (auto const& c : cases) {
        UrlDetector detector;
        Hits found;
        for (auto const& step : c.steps) {
            auto events = step ? detector.analyze(*step) : detector.quiet();
            for (auto& event : events)
                found.push_back(std::get<UrlDetected>(event));
        }
        for (auto& event : detector.flush())
            found.push_back(std::get<UrlDetected>(event));
        EXPECT_EQ(found, c.hits) << *c.steps.front();
    }
}

TEST(PortProbe, BoundPortsAreNotAvailable)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    uint16_t port = ntohs(address.sin_port);
    EXPECT_FALSE(check_port(port).available);
    ::close(listener);
    EXPECT_TRUE(check_port(port).available);
    EXPECT_TRUE(check_port(port).available); // the probe leaves the port free
    EXPECT_TRUE(check_port(0).available);
    EXPECT_EQ(to_json(check_port(0)), (Json {{"available", true}, {"pid", nullptr}}));
}

TEST(PortProbe, APortHeldOnTheIpv6LoopbackIsNotAvailable)
{
    int listener = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    int only = 1;
    ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(listener);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    uint16_t port = ntohs(address.sin6_port);
    EXPECT_FALSE(check_port(port).available);
    ::close(listener);
    EXPECT_TRUE(check_port(port).available);
}

TEST(ReviewRecords, SlugsAndLines)
{
    for (auto [url, slug] : std::vector<std::pair<std::string, std::string>> {
             {"https://github.com/acme/widget.git", "acme-widget"},
             {"git@github.com:acme/widget.git.git", "acme-widget"},
             {"http://github.com/acme/widget", "acme-widget"},
             {"https://gitlab.com/acme/widget.git", "https:--gitlab.com-acme-widget"},
         })
        EXPECT_EQ(project_slug(url), slug) << url;
    for (auto [slug, safe] : std::vector<std::pair<std::string, bool>> {{"acme-widget", true}, {"", false}, {".", false}, {"..", false}, {"a/b", false}})
        EXPECT_EQ(is_safe_slug(slug), safe) << slug;
    EXPECT_EQ(parse_json_lines("\n   \nplain words\n{\"skill\":\"plan-eng-review\"}\r\n[]\n"),
        Json::array({Json {{"skill", "plan-eng-review"}}, Json::array()}));
}

TEST(ReviewRecords, ReadsTheBranchsReviewsAndTheRepositorysHistory)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    repo.git({"remote", "set-url", "origin", "https://github.com/acme/widget.git"});
    repo.git({"checkout", "--quiet", "-b", "feature/login"});
    auto base = home.home() / ".gstack";
    write(base / "projects/acme-widget/feature-login-reviews.jsonl", "{\"skill\":\"review\"}\nnot json\n");
    auto folder = repo.path().filename().string();
    write(base / "analytics/skill-usage.jsonl",
        "{\"repo\":\"" + folder + "\",\"skill\":\"ship\"}\n{\"repo\":\"other\"}\n{\"repo\":1}\n");
    auto data = read_gstack_data(repo.path());
    ASSERT_TRUE(data) << data.error().shown();
    EXPECT_EQ(to_json(*data), (Json {{"reviews", Json::array({Json {{"skill", "review"}}})}, {"skillHistory", Json::array({Json {{"repo", folder}, {"skill", "ship"}}})}}));

    // A remote whose name makes no safe slug reads no reviews from elsewhere.
    write(base / "projects/feature-login-reviews.jsonl", "{\"skill\":\"wrong\"}\n");
    repo.git({"remote", "remove", "origin"});
    EXPECT_EQ(read_gstack_data(repo.path())->reviews, Json::array());
    auto missing = read_gstack_data(repo.path() / "missing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().shown().starts_with("git remote: ")) << missing.error().shown();
}

// Ended, or only a zombie left for whoever reaps it.
bool process_gone(pid_t pid)
{
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        auto state_at = line.rfind(')') + 2;
        if (state_at < line.size() && (line[state_at] == 'Z' || line[state_at] == 'X'))
            return true;
        ::usleep(50'000);
    }
    return false;
}

// The run-state-changed healths of one run, in order.
std::vector<Json> healths_in(std::vector<test::RecordedEvent> const& events, std::string const& run_id)
{
    std::vector<Json> found;
    for (auto const& event : events)
        if (event.name == "run-state-changed" && event.payload["run_id"] == run_id)
            found.push_back(event.payload["health"]);
    return found;
}

std::vector<Json> healths(LifecycleFixture& lifecycle, std::string const& run_id)
{
    return healths_in(lifecycle.app.host.events(), run_id);
}

bool wait_for_health(LifecycleFixture& lifecycle, std::string const& run_id, Json const& health)
{
    return lifecycle.app.host.wait_for([&](auto const& events) {
        auto found = healths_in(events, run_id);
        return !found.empty() && found.back() == health;
    });
}

TEST(Runs, HealthFollowsTheProgram)
{
    LifecycleFixture lifecycle;
    list_agents(lifecycle, {"a1", "a2", "a"});
    TempDir folder;
    std::string cwd = folder.path().string();

    // The program ends only once its output was reported, however slowly this machine runs:
    // a run that ends before it is announced is reported as Starting, then its end.
    std::string crashed = lifecycle.ok("run_command",
        {{"agentId", "a1"}, {"command", "echo started; while [ ! -e go ]; do sleep 0.01; done; exit 3"}, {"cwd", cwd}});
    ASSERT_TRUE(wait_for_health(lifecycle, crashed, "Running"));
    std::ofstream(folder.path() / "go").put('\n');
    ASSERT_TRUE(wait_for_health(lifecycle, crashed, Json {{"Crashed", 3}}));
    EXPECT_EQ(healths(lifecycle, crashed), (std::vector<Json> {"Starting", "Running", Json {{"Crashed", 3}}}));
    EXPECT_TRUE(lifecycle.wait_for_event_of("run-exited", crashed));

    std::string clean = lifecycle.ok("run_command", {{"agentId", "a2"}, {"command", "true"}, {"cwd", cwd}});
    ASSERT_TRUE(wait_for_health(lifecycle, clean, "Stopped"));
    EXPECT_EQ(healths(lifecycle, clean).front(), "Starting");
    auto record = lifecycle.ok("get_run_process", {{"agentId", "a2"}});
    EXPECT_EQ(record["run_id"], clean);
    EXPECT_EQ(record["health"], "Stopped");
    EXPECT_EQ(record["command"], "true");
    EXPECT_EQ(lifecycle.ok("get_run_process", {{"agentId", "nobody"}}), nullptr);

    for (std::string bad : {std::string("/no/such/folder"), std::string("relative")})
        EXPECT_EQ(lifecycle.fails("run_command", {{"agentId", "a"}, {"command", "true"}, {"cwd", bad}}),
            "Working directory does not exist: " + bad);
}

TEST(Runs, StoppingEndsTheWholeProcessGroup)
{
    LifecycleFixture lifecycle;
    list_agents(lifecycle, {"a1"});
    TempDir folder;
    auto pid_file = folder.path() / "child.pid";
    // The script starts a server-like child that outlives a plain kill of the shell.
    std::string run_id = lifecycle.ok("run_command",
        {{"agentId", "a1"}, {"command", "sleep 1000 & echo $! > child.pid; echo up; wait"}, {"cwd", folder.path().string()}});
    ASSERT_TRUE(lifecycle.wait_for_output(run_id, "up", "run-output"));
    std::string pid_text;
    std::ifstream(pid_file) >> pid_text;
    pid_t child = std::stoi(pid_text);
    ASSERT_EQ(::kill(child, 0), 0);

    lifecycle.ok("stop_run", {{"runId", run_id}});
    EXPECT_EQ(healths(lifecycle, run_id).back(), "Stopped");
    EXPECT_TRUE(process_gone(child));
    EXPECT_EQ(lifecycle.fails("stop_run", {{"runId", run_id}}), "Run process not found: " + run_id);

    auto shell = lifecycle.ok("spawn_shell", {{"cwd", folder.path().string()}})["shell_id"].get<std::string>();
    EXPECT_EQ(lifecycle.fails("stop_run", {{"runId", shell}}), "Not a run process");
    lifecycle.ok("kill_shell", {{"shellId", shell}});
}

// A script that leaves a server behind in the background (one that ignores the hang-up) has not
// ended: the run stays Running and written down, its later output is read, and it ends once the
// last of its processes has gone.
TEST(Runs, ARunLastsWhileItsProcessGroupLives)
{
    LifecycleFixture lifecycle;
    list_agents(lifecycle, {"a1"});
    TempDir folder;
    // The shell ends at once; its child speaks well after the terminal would have been let go.
    std::string run_id = lifecycle.ok("run_command",
        {{"agentId", "a1"},
            {"command", "trap '' HUP; (sleep 3; echo still-here; while [ ! -e go ]; do sleep 0.05; done) & echo up"},
            {"cwd", folder.path().string()}});
    ASSERT_TRUE(lifecycle.wait_for_output(run_id, "still-here", "run-output"));
    EXPECT_EQ(healths(lifecycle, run_id), (std::vector<Json> {"Starting", "Running"}));
    auto file = lifecycle.app.state->session_manager.data_dir() / "runs.json";
    // The listed agent is written down beside its run.
    auto run_recorded = [&] {
        for (auto const& record : parse_json(read_file(file).value_or("")).value_or(Json::array()))
            if (record.value("run_id", "") == run_id)
                return true;
        return false;
    };
    EXPECT_TRUE(run_recorded());
    EXPECT_EQ(lifecycle.ok("get_run_process", {{"agentId", "a1"}})["health"], "Running");

    std::ofstream(folder.path() / "go").put('\n');
    ASSERT_TRUE(wait_for_health(lifecycle, run_id, "Stopped"));
    EXPECT_TRUE(lifecycle.wait_for_event_of("run-exited", run_id));
    EXPECT_FALSE(run_recorded());
}

TEST(Runs, AnAddressPrintedLastIsReportedOnceTheOutputIsQuiet)
{
    LifecycleFixture lifecycle;
    list_agents(lifecycle, {"a1"});
    TempDir folder;
    // No line end and no further output: nothing after the address says it is complete.
    std::string run_id = lifecycle.ok("run_command",
        {{"agentId", "a1"}, {"command", "printf 'Local: http://localhost:4321'; sleep 1000"}, {"cwd", folder.path().string()}});
    EXPECT_TRUE(lifecycle.app.host.wait_for([&](auto const& events) {
        for (auto const& event : events)
            if (event.name == "agent-event" && event.payload["agent_id"] == run_id
                && event.payload["event"]["url"] == "http://localhost:4321")
                return true;
        return false;
    }));
    lifecycle.ok("stop_run", {{"runId", run_id}});
}

// The addresses a run's page shows: each report in order, a replacement in place of the one it
// replaces.
std::vector<std::string> shown_addresses(std::vector<test::RecordedEvent> const& events, std::string const& run_id)
{
    std::vector<std::string> shown;
    for (auto const& event : events) {
        if (event.name != "agent-event" || event.payload["agent_id"] != run_id || event.payload["event"]["type"] != "UrlDetected")
            continue;
        auto const& hit = event.payload["event"];
        auto replaced = hit.contains("replaces") ? std::find(shown.begin(), shown.end(), hit["replaces"].get<std::string>()) : shown.end();
        if (replaced != shown.end())
            *replaced = hit["url"].get<std::string>();
        else
            shown.push_back(hit["url"].get<std::string>());
    }
    return shown;
}

// Output cut inside an address, with a short or a long pause between the parts: the page ends up
// with the whole address, however the pause fell against the reader's wait for quiet.
TEST(Runs, AnAddressSplitAcrossReadsEndsUpWhole)
{
    LifecycleFixture lifecycle;
    list_agents(lifecycle, {"a1"});
    TempDir folder;
    struct Case {
        char const* first;
        char const* second;
        std::vector<std::string> shown;
    };
    std::vector<Case> const cases {
        {"http://127.0.0.1:80", "80/x", {"http://127.0.0.1:8080/x"}},
        {"at http://localhost:", "3000 ok", {"http://localhost:3000"}},
        {"http://loc", "alhost:5173/", {"http://localhost:5173/"}},
    };
    for (char const* gap : {"0.03", "0.1", "0.3"})
        for (auto const& c : cases) {
            std::string command = std::string("printf '") + c.first + "'; sleep " + gap + "; printf '" + c.second + "'; sleep " + gap + "; echo";
            std::string run_id = lifecycle.ok("run_command", {{"agentId", "a1"}, {"command", command}, {"cwd", folder.path().string()}});
            ASSERT_TRUE(lifecycle.wait_for_event_of("run-exited", run_id)) << command;
            EXPECT_EQ(shown_addresses(lifecycle.app.host.events(), run_id), c.shown) << command;
        }
}

// A process in a process group of its own, with the given environment changes; what a run's
// program left behind looks like this. Ignores hang-ups and SIGTERM.
pid_t start_group_leader(EnvironmentChanges const& environment)
{
    std::vector<std::string> arguments {"/bin/sh", "-c", "trap '' HUP TERM; sleep 1000 & wait"};
    auto argv = null_terminated_pointers(arguments);
    auto entries = environment_with_changes(environment);
    auto envp = null_terminated_pointers(entries);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

void reap(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Only processes that provably belong to a recorded run are ended: of its group, of this boot,
// carrying its mark.
TEST(RunRecords, OnlyProvablyOurProcessesAreEnded)
{
    TempDir folder;
    auto file = folder.path() / "runs.json";
    struct Case {
        char const* what;
        std::optional<std::string> mark; // VORN_RUN_ID of the process
        bool this_boot;
        bool ended;
        int64_t widened = 0; // added to the recorded group
    };
    std::vector<Case> const cases {
        {"a run of ours", "r1", true, true},
        {"a group without the mark (the id went to someone else)", std::nullopt, true, false},
        {"another run's mark", "r2", true, false},
        {"recorded in another boot", "r1", false, false},
        {"a group wider than a process id", "r1", true, false, int64_t(1) << 32},
    };
    for (auto const& c : cases) {
        pid_t leader = start_group_leader({{run_mark_variable, c.mark}});
        // Give the shell time to start its child: both must go.
        std::vector<pid_t> members;
        for (int i = 0; i < 200 && members.size() < 2; ++i) {
            ::usleep(10'000);
            members = process_group_members(leader);
        }
        ASSERT_EQ(members.size(), 2u) << c.what;
        Json records = Json::array({Json {{"run_id", "r1"}, {"process_group", leader + c.widened},
            {"boot_id", c.this_boot ? current_boot_id() : std::string("another-boot")}}});
        ASSERT_TRUE(write_file_atomic(file, dump_json(records)));

        RunRecords next_start(file);
        EXPECT_EQ(next_start.records().size(), c.widened == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(next_start.end_leftovers(std::chrono::milliseconds(100)), c.ended ? 2u : 0u) << c.what;
        for (pid_t member : members)
            if (member != leader) {
                EXPECT_EQ(process_gone(member), c.ended) << c.what;
            }
        EXPECT_TRUE(next_start.records().empty()) << c.what;
        EXPECT_EQ(read_file(file).value_or(""), "[]") << c.what;
        reap(leader);
    }
}

// A run whose shell ignores the hang-up outlives the program that started it; the next start
// finds it written down and ends it.
TEST(Runs, ARunLeftRunningIsEndedAtTheNextStart)
{
    LifecycleFixture lifecycle;
    list_agents(lifecycle, {"a1"});
    TempDir folder;
    std::string run_id = lifecycle.ok("run_command", {{"agentId", "a1"}, {"command", "trap '' HUP TERM; sleep 1000 & echo $! > child.pid; echo up; wait"}, {"cwd", folder.path().string()}});
    ASSERT_TRUE(lifecycle.wait_for_output(run_id, "up", "run-output"));
    auto file = lifecycle.app.state->session_manager.data_dir() / "runs.json";
    // The agent that owns the run is written down beside it.
    auto recorded_ids = [&] {
        std::set<std::string> ids;
        for (auto const& record : parse_json(read_file(file).value_or("")).value_or(Json::array()))
            ids.insert(record.value("run_id", ""));
        return ids;
    };
    EXPECT_EQ(recorded_ids().size(), 2u);
    EXPECT_TRUE(recorded_ids().contains(run_id));
    std::string pid_text;
    std::ifstream(folder.path() / "child.pid") >> pid_text;
    pid_t child = std::stoi(pid_text);

    // What the next start reads, had this program died now.
    RunRecords next_start(file);
    EXPECT_GE(next_start.end_leftovers(std::chrono::milliseconds(100)), 2u);
    EXPECT_TRUE(process_gone(child));
    EXPECT_TRUE(wait_for_health(lifecycle, run_id, Json {{"Crashed", 128 + SIGKILL}}));
    // A run that ends is no longer written down (before its end is announced).
    EXPECT_FALSE(recorded_ids().contains(run_id));
}

TEST(Runs, PortCommands)
{
    LifecycleFixture lifecycle;
    EXPECT_EQ(lifecycle.fails("kill_port_process", {{"port", 3000}}),
        "Port 3000 kill not yet implemented \u2014 please close the process manually");
    EXPECT_EQ(lifecycle.ok("check_port", {{"port", 0}}), (Json {{"available", true}, {"pid", nullptr}}));
    EXPECT_TRUE(lifecycle.fails("check_port", {{"port", 70000}}).starts_with("invalid args `port`"));
}

}
}
