/*
 * Gives tests a private environment and a host that remembers what it was told. IsolatedHome
 * builds its folders inside a TempDir and points the process at them with EnvVar objects, which
 * put the old values back when destroyed. RecordingHost keeps what it receives under one mutex and
 * signals each change, so a test thread can block until another thread has emitted an event. The
 * environment belongs to the whole process, so objects that set the same variable must end in the
 * reverse order of their making.
 */
#include "support/test_env.h"

#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace vorn::test {

bool wait_until(std::function<bool()> const& condition, std::chrono::milliseconds limit)
{
    // The steady clock keeps the limit right when the system time is changed during a test.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The deadline is checked only after condition has failed. With a limit of 50 ms the looks
        // come at about 0, 20, 40 and 60 ms, and the last one still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

// Git must find no repository above the tests' temporary folders: a repository there (a home
// kept in git, a temporary folder inside a checkout) would change what "not a repository" tests
// see. Every folder that holds them becomes a ceiling, for the rest of the test program.
void keep_git_below(std::filesystem::path const& base)
{
    // The list outlives each TempDir, and the mutex covers both it and the setenv below, so two
    // threads making folders cannot lose each other's entry.
    static std::mutex mutex;
    static std::vector<std::string> ceilings;
    std::lock_guard lock(mutex);
    std::error_code ec;
    // The canonical form makes two spellings of one folder count as a single ceiling.
    auto folder = std::filesystem::canonical(base, ec).string();
    if (ec || std::find(ceilings.begin(), ceilings.end(), folder) != ceilings.end())
        return;
    ceilings.push_back(folder);
    // The variable is rebuilt from the whole list: /tmp followed by /tmp/vorn-test-a/tmp gives
    // "/tmp:/tmp/vorn-test-a/tmp".
    std::string value;
    for (auto const& ceiling : ceilings)
        value += (value.empty() ? "" : ":") + ceiling;
    ::setenv("GIT_CEILING_DIRECTORIES", value.c_str(), 1);
}

}

TempDir::TempDir()
{
    auto base = std::filesystem::temp_directory_path();
    keep_git_below(base);
    // mkdtemp writes the chosen name over the six X's, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (base / "vorn-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // Resolve symbolic links so paths compare equal to what git and the core report.
    m_path = std::filesystem::canonical(pattern);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken its own rights to the folder away, and removal needs them back. Errors
    // go into ec because a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

EnvVar::EnvVar(std::string name, std::optional<std::string> value)
    : m_name(std::move(name))
{
    // Copied at once, since the setenv below may invalidate the pointer. An empty m_old means the
    // variable was unset, which differs from being set to "".
    if (char const* old = std::getenv(m_name.c_str()))
        m_old = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

EnvVar::~EnvVar()
{
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

IsolatedHome::IsolatedHome()
{
    // m_root was made before this body runs, so it lies in the outer temporary folder. Being
    // declared before m_vars, it is also removed after the variables are restored.
    for (auto const& dir : {home(), temp(), data(), config(), runtime()})
        std::filesystem::create_directories(dir);
    // Replaces the mode rather than adding to it, because the umask may have left rights for group
    // and others.
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    m_vars.push_back(std::make_unique<EnvVar>("HOME", home().string()));
    m_vars.push_back(std::make_unique<EnvVar>("TMPDIR", temp().string()));
    m_vars.push_back(std::make_unique<EnvVar>("XDG_DATA_HOME", data().string()));
    m_vars.push_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", config().string()));
    m_vars.push_back(std::make_unique<EnvVar>("XDG_RUNTIME_DIR", runtime().string()));
    // No test asks the real update server: a check meets a closed loopback port at once.
    m_vars.push_back(std::make_unique<EnvVar>("VORN_UPDATE_MANIFEST_URL", "http://127.0.0.1:1/v1/manifest.json"));
    // git in tests must not read the developer's settings or ask for anything.
    m_vars.push_back(std::make_unique<EnvVar>("GIT_CONFIG_NOSYSTEM", "1"));
    // The fresh HOME holds no git identity, and a commit needs one.
    m_vars.push_back(std::make_unique<EnvVar>("GIT_AUTHOR_NAME", "Vorn Test"));
    m_vars.push_back(std::make_unique<EnvVar>("GIT_AUTHOR_EMAIL", "test@example.com"));
    m_vars.push_back(std::make_unique<EnvVar>("GIT_COMMITTER_NAME", "Vorn Test"));
    m_vars.push_back(std::make_unique<EnvVar>("GIT_COMMITTER_EMAIL", "test@example.com"));
}

void RecordingHost::emit_output(std::string_view event, std::string_view session, Json payload)
{
    // Must come before the move, which gives the payload away. The payload needs a string under
    // "data" here.
    if (m_acknowledge_output)
        output_gate().acknowledge(session, utf16_length(payload["data"].get<std::string>()));
    emit(event, std::move(payload));
}

void RecordingHost::emit(std::string_view event, Json payload)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(event), std::move(payload)});
    // Wakes all waiters, since each may be waiting for a different predicate.
    m_changed.notify_all();
}

void RecordingHost::set_tray_tooltip(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_tooltips.push_back(std::move(text));
    m_changed.notify_all();
}

void RecordingHost::request_exit(int status)
{
    std::lock_guard lock(m_mutex);
    m_exit_status = status;
    m_changed.notify_all();
}

Result<void> RecordingHost::restart_program(std::filesystem::path const& program)
{
    // Only the path is noted and success reported; nothing is restarted, and a later request
    // replaces the earlier one.
    std::lock_guard lock(m_mutex);
    m_restarted_program = program;
    m_changed.notify_all();
    return {};
}

std::optional<std::filesystem::path> RecordingHost::restarted_program()
{
    std::lock_guard lock(m_mutex);
    return m_restarted_program;
}

std::vector<RecordedEvent> RecordingHost::events()
{
    // The caller gets a copy, so it can walk the events while other threads go on emitting.
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<RecordedEvent> RecordingHost::events_named(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedEvent> found;
    for (auto const& event : m_events)
        if (event.name == name)
            found.push_back(event);
    return found;
}

std::vector<std::string> RecordingHost::tooltips()
{
    std::lock_guard lock(m_mutex);
    return m_tooltips;
}

std::optional<int> RecordingHost::exit_status()
{
    std::lock_guard lock(m_mutex);
    return m_exit_status;
}

bool RecordingHost::wait_for(std::function<bool(std::vector<RecordedEvent> const&)> const& predicate, int timeout_ms)
{
    std::unique_lock lock(m_mutex);
    // The predicate is tried before any waiting, so events recorded earlier count. It runs with
    // m_mutex held and must not call this host's own methods, such as events(), which would lock
    // it again.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return predicate(m_events); });
}

bool RecordingHost::wait_for_event(std::string_view name, int timeout_ms)
{
    return wait_for(
        [&](auto const& events) {
            for (auto const& event : events)
                if (event.name == name)
                    return true;
            return false;
        },
        timeout_ms);
}

std::string run_shell(std::string const& command_line, std::filesystem::path const& cwd)
{
    // With cwd /tmp/a, "git init" becomes "cd '/tmp/a' && git init 2>&1"; if cd fails, the command
    // does not run and the failure shows in the exit status.
    std::string full = cwd.empty() ? command_line : "cd '" + cwd.string() + "' && " + command_line;
    full += " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "popen failed for " << command_line;
        return {};
    }
    std::string output;
    std::array<char, 4096> buffer {};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and counts as failed too. The test goes on
    // after the failure, and the caller still gets the output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "command failed: " << command_line << "\n"
                      << output;
    return output;
}

FakeBinOnPath::FakeBinOnPath()
{
    // The old PATH stays behind the fake folder, so programs without a fake are still found.
    char const* old = std::getenv("PATH");
    std::string value = std::string(VORN_FAKE_BIN_DIR) + ":" + (old ? old : "/usr/bin:/bin");
    m_path = std::make_unique<EnvVar>("PATH", value);
}

}
