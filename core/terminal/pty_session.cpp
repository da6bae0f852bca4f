#include "terminal/pty_session.h"

#include "base/log.h"
#include "base/uuid.h"
#include "terminal/pty_session_core.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <system_error>

namespace vorn {

namespace {

constexpr std::string_view log_target = "vorn_lib::agent::pty";

}

SharedPtyState make_shared_pty_state() { return std::make_shared<Locked<PtySharedState>>(); }

PtySharedState snapshot_of(SharedPtyState const& shared)
{
    return shared->with([](PtySharedState const& state) { return state; });
}

std::optional<std::string> exit_failure_text(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        if (WEXITSTATUS(wait_status) == 0)
            return std::nullopt;
        return "exited with status " + std::to_string(WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        int number = WTERMSIG(wait_status);
        char const* name = ::sigabbrev_np(number);
        return "terminated by signal " + (name ? "SIG" + std::string(name) : std::to_string(number));
    }
    return std::nullopt;
}

Result<std::shared_ptr<PtySession>> PtySession::spawn(Host& host, PtySpawnRequest request, SharedPtyState shared)
{
    std::error_code ec;
    if (!std::filesystem::exists(request.cwd, ec))
        return AppError {ErrorKind::InvalidPath, shown_path(request.cwd.string())};

    auto input = TRY(PtyInput::create());
    std::string mark;
    if (request.recorder) {
        mark = new_uuid_v4();
        request.environment.emplace_back(launch_mark_variable, mark);
        request.on_end = [recorder = request.recorder, mark, then = std::move(request.on_end)](int wait_status, bool killed) {
            recorder->remove(mark);
            if (then)
                then(wait_status, killed);
        };
    }
    PtyCommand command {request.program, request.arguments, request.cwd, request.environment, request.rows, request.columns};
    auto process = TRY(PtyProcess::spawn(command));
    // The program leads its own process group (its terminal's session).
    if (request.recorder)
        request.recorder->add(mark, static_cast<pid_t>(process.pid()));

    auto core = std::make_shared<Core>(host, std::move(process), std::move(input), std::move(request), std::move(shared));
    std::thread reader;
    try {
        reader = std::thread([core] { core->run(); });
    } catch (std::system_error const& error) {
        // The program is running but nothing would read it: end it before reporting. Dropping
        // the core kills the process group and reaps the program.
        return AppError {ErrorKind::SpawnFailed, std::string("Failed to clone PTY reader: ") + error.what()};
    }
    return std::shared_ptr<PtySession>(new PtySession(std::move(core), std::move(reader)));
}

PtySession::PtySession(std::shared_ptr<Core> core, std::thread reader)
    : m_core(std::move(core))
    , m_reader(std::move(reader)) {}

PtySession::~PtySession()
{
    bool on_reader_thread = m_reader.get_id() == std::this_thread::get_id();
    if (!on_reader_thread)
        kill();
    if (!m_reader.joinable())
        return;
    bool done;
    {
        std::lock_guard lock(m_core->end_mutex);
        done = m_core->thread_done;
    }
    // After the state event the thread only sends the exit notice, which may wait for room in the
    // exit channel; it owns everything it still touches, so it may finish on its own.
    if (done && !on_reader_thread)
        m_reader.join();
    else
        m_reader.detach();
}

uint32_t PtySession::pid() const { return static_cast<uint32_t>(m_core->process.pid()); }

PtyWriter PtySession::writer() const { return PtyWriter(m_core->input); }

Result<void> PtySession::resize(uint16_t columns, uint16_t rows) { return m_core->process.resize(rows, columns); }

void PtySession::acknowledge_output(uint64_t characters) { m_core->lane->acknowledge(characters); }

uint64_t PtySession::unacknowledged_output() const { return m_core->lane->in_flight(); }

uint64_t PtySession::unsent_output() const { return m_core->unsent.load(); }

bool PtySession::ended() const
{
    std::lock_guard lock(m_core->end_mutex);
    return m_core->ended;
}

bool PtySession::wait_ended(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_core->end_mutex);
    return m_core->end_changed.wait_for(lock, timeout, [&] { return m_core->ended; });
}

bool PtySession::wait_output_or_end(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_core->end_mutex);
    return m_core->end_changed.wait_for(lock, timeout, [&] { return m_core->wrote || m_core->ended; });
}

std::string PtySession::last_output_line() const
{
    std::string tail;
    {
        std::lock_guard lock(m_core->tail_mutex);
        tail = m_core->tail;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    size_t end = tail.size();
    while (end > 0) {
        while (end > 0 && blank(tail[end - 1]))
            --end;
        size_t start = tail.find_last_of("\r\n", end == 0 ? 0 : end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        size_t first = start;
        while (first < end && blank(tail[first]))
            ++first;
        if (first < end)
            return tail.substr(first, end - first);
        end = start;
    }
    return {};
}

void PtySession::kill()
{
    Core& core = *m_core;
    std::lock_guard kill_lock(core.kill_mutex);
    if (core.stop_requested)
        return;
    core.killed = true;
    auto& process = core.process;

    // As when a terminal closes: a hang-up first (interactive shells ignore SIGTERM), then SIGTERM
    // for programs that ignore hang-ups, and SIGCONT so that stopped ones see both. The exited
    // leader is reaped only at the end, so until then every signal reaches our own group.
    process.signal_group(SIGHUP);
    process.signal_group(SIGTERM);
    process.signal_group(SIGCONT);
    bool program_exited = false;
    for (int check = 0; check < kill_checks; ++check) {
        program_exited = process.wait_exit_for(kill_check_interval).has_value();
        // The program's children in its group hold the terminal too; give them the same time.
        if (program_exited && !process.group_has_others())
            break;
        if (program_exited)
            std::this_thread::sleep_for(kill_check_interval);
    }
    if (!program_exited)
        log_warn(log_target, "Agent process did not exit within 2s after kill signal (pid=Some(" + std::to_string(process.pid()) + "))");
    if (!program_exited || process.group_has_others())
        process.signal_group(SIGKILL);
    process.reap();

    core.stop_requested = true;
    core.input->wake();
    {
        std::unique_lock lock(core.end_mutex);
        core.end_changed.wait(lock, [&] { return core.ended; });
    }
    core.shared->with([](PtySharedState& state) { state.settle(); });
}

}
