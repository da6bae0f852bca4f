#pragma once
// Fixtures shared by the core's tests: a temporary folder that goes away, environment variables
// set for one test, and a recording stand-in for the desktop layer.

#include "base/host.h"
#include "base/json.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// Looks at condition every 20 ms until it holds or limit has passed; true when it held.
bool wait_until(std::function<bool()> const& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// A fresh folder below the temporary folder, removed with everything in it at the end. Git finds
// no repository above the folders that hold these (GIT_CEILING_DIRECTORIES).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets (or with nullopt unsets) an environment variable and restores the old value at the end.
class EnvVar {
public:
    EnvVar(std::string name, std::optional<std::string> value);
    ~EnvVar();

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Points HOME, TMPDIR and XDG_DATA_HOME / XDG_CONFIG_HOME / XDG_RUNTIME_DIR (0700) into a fresh
// temporary folder.
class IsolatedHome {
public:
    IsolatedHome();
    std::filesystem::path home() const { return m_root.path() / "home"; }
    std::filesystem::path temp() const { return m_root.path() / "tmp"; }
    std::filesystem::path data() const { return m_root.path() / "data"; }
    std::filesystem::path config() const { return m_root.path() / "config"; }
    std::filesystem::path runtime() const { return m_root.path() / "runtime"; }

private:
    TempDir m_root;
    std::vector<std::unique_ptr<EnvVar>> m_vars;
};

struct RecordedEvent {
    std::string name;
    Json payload;
};

// Records events, tooltips, exit and restart requests; wait_for() blocks until a condition holds.
class RecordingHost : public Host {
public:
    // Terminal output is acknowledged as it is recorded, as a page that keeps up would, unless a
    // test turns that off to play the page itself.
    explicit RecordingHost(bool acknowledge_output = true)
        : m_acknowledge_output(acknowledge_output) {}

    void emit(std::string_view event, Json payload) override;
    void emit_output(std::string_view event, std::string_view session, Json payload) override;
    void set_tray_tooltip(std::string text) override;
    void request_exit(int status) override;
    Result<void> restart_program(std::filesystem::path const& program) override;

    std::vector<RecordedEvent> events();
    std::vector<RecordedEvent> events_named(std::string_view name);
    std::vector<std::string> tooltips();
    std::optional<int> exit_status();
    std::optional<std::filesystem::path> restarted_program();

    // Waits up to timeout_ms for predicate(events) to hold; returns whether it did.
    bool wait_for(std::function<bool(std::vector<RecordedEvent> const&)> const& predicate, int timeout_ms = 10000);
    bool wait_for_event(std::string_view name, int timeout_ms = 10000);

private:
    bool const m_acknowledge_output;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedEvent> m_events;
    std::vector<std::string> m_tooltips;
    std::optional<int> m_exit_status;
    std::optional<std::filesystem::path> m_restarted_program;
};

// Runs a shell command line for test set-up (git init and the like); fails the test on error.
std::string run_shell(std::string const& command_line, std::filesystem::path const& cwd = {});

// Puts the fake agent, forge and shell programs (tests/support/fake_bin) first on PATH.
class FakeBinOnPath {
public:
    FakeBinOnPath();

private:
    std::unique_ptr<EnvVar> m_path;
};

}
