#pragma once
// One program running in a pseudo-terminal, with the thread that serves it. The same session runs
// agents, shells and project runs; they differ in event names, analyser, exit sender and whether
// the folder-trust question is answered.
//
// The session's one I/O thread reads the program's output until the terminal is empty (at most
// 256 KiB at a time), strips escape sequences for the analysers, and sends it as one output event
// with whole UTF-8 characters once the page may take it (the host's OutputGate: one piece on its
// way, or two once 256 KiB waits); meanwhile what it reads is joined into the next event, and
// while 256 KiB waits the terminal is not read, so the program that prints blocks in its write. It also
// writes queued input when the terminal can take it, so a program that does not read its input
// never stops its output from being read. When the output ends (or the program has exited and
// the terminal went quiet, for children that keep it open) the thread waits for the program's
// exit, marks the session Idle (Error for an agent program that failed by itself), emits the
// state event and only then sends the exit notice. The exited program is reaped only by kill() or
// when the session goes, so that until then its process group cannot be anyone else's.

#include "base/json.h"
#include "base/locked.h"
#include "base/result.h"
#include "terminal/launch_recorder.h"
#include "terminal/pty_event.h"
#include "terminal/pty_input.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn {

class Host;

// Where a session stands: Init until its program ended or was stopped, then Idle, or Error when
// the program failed by itself. It only ever moves away from Init.
enum class PtyState : uint8_t { Init,
    Idle,
    Error };

// Shared between the owner's handle and the session's thread.
struct PtySharedState {
    PtyState state = PtyState::Init;
    std::string error_message; // with Error: how the program ended

    // Init becomes Idle; an end already told stays.
    void settle()
    {
        if (state == PtyState::Init)
            state = PtyState::Idle;
    }
};
using SharedPtyState = std::shared_ptr<Locked<PtySharedState>>;
SharedPtyState make_shared_pty_state();
PtySharedState snapshot_of(SharedPtyState const& shared);

// How a program that ended by itself failed, from its wait status ("exited with status 127",
// "terminated by signal SIGSEGV"); nullopt for a clean exit.
std::optional<std::string> exit_failure_text(int wait_status);

enum class TrustAnswer { Off,
    Answer };

// A terminal's size in character cells.
struct TerminalSize {
    uint16_t columns = 80;
    uint16_t rows = 24;
};

struct PtySpawnRequest {
    // The agent_id of every event the session emits.
    std::string id;
    std::string program; // looked up on PATH
    std::vector<std::string> arguments;
    std::filesystem::path cwd;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment; // changes
    std::string output_event;                                                    // "agent-output", "shell-output", "run-output"
    std::string state_event;                                                     // "agent-state-changed", "shell-exited", "run-exited"
    // The state event's payload, built from the session's state at its end; none sends no state
    // event. The owner's record of the session (see agent/session_identity.h).
    std::function<std::optional<Json>(PtySharedState const&)> end_record;
    // Agents only: told, after the state event, whether the program ended by itself (false when a
    // kill ended it). A session that has one ends in the error state when its program failed by
    // itself.
    std::function<void(bool success)> exit_notice;
    // Told how the program ended (its wait status, and whether a kill of ours ended it), on the
    // session's thread right after the state event. Runs follow their program's health with it.
    std::function<void(int wait_status, bool killed)> on_end;
    // The session lasts while any process of the program's group is left after the program has
    // ended (a server a script started in the background): its output is still read, and the
    // end is told only once the group is empty or killed.
    bool follow_process_group = false;
    std::unique_ptr<OutputAnalyzer> analyzer; // optional
    // Optional: writes the program down, with a new mark in its environment, while it runs (see
    // launch_recorder.h). Must outlive the session.
    LaunchRecorder* recorder = nullptr;
    // Only agent sessions answer the folder-trust question: a file a shell or a script prints
    // must not type Enter into it.
    TrustAnswer trust_answer = TrustAnswer::Off;
    uint16_t rows = 24;
    uint16_t columns = 80;
};

class PtySession {
public:
    // How long a kill waits for the program after SIGTERM before SIGKILL: 20 looks 100 ms apart.
    static constexpr int kill_checks = 20;
    static constexpr std::chrono::milliseconds kill_check_interval {100};

    // Errors: InvalidPath (cwd does not exist), BinaryNotFound "{} CLI not found in PATH",
    // PermissionDenied "Cannot execute {} binary", SpawnFailed (the terminal, the start, the
    // thread). A start that fails after the program started kills and reaps it first. The host
    // must outlive the session's thread (it is the application's for the whole run).
    static Result<std::shared_ptr<PtySession>> spawn(Host& host, PtySpawnRequest request, SharedPtyState shared);

    PtySession(PtySession const&) = delete;
    PtySession& operator=(PtySession const&) = delete;
    // A program still running is killed (as kill() does) before the session goes: nothing else
    // could stop it afterwards.
    ~PtySession();

    uint32_t pid() const;
    PtyWriter writer() const;
    // Columns first, as the page sends them. SpawnFailed "PTY resize failed: {}" when refused.
    Result<void> resize(uint16_t columns, uint16_t rows);

    // SIGHUP and SIGTERM to the program's process group; up to 20 looks 100 ms apart for the
    // program and its group to be gone (a warning is logged when the program is still there);
    // SIGKILL to whatever remains; reap; then the session's thread finishes its end sequence (state event, and the
    // exit notice with success false) before this returns. Never fails; a second call does
    // nothing. Takes up to about 2 s: callers release their locks first.
    void kill();

    // The page has taken this many characters (UTF-16 units) of the output events: the session
    // sends what it joined meanwhile. The page's own acknowledgements reach the session through
    // the host's OutputGate by the session's id.
    void acknowledge_output(uint64_t characters);
    // Characters sent to the page and not acknowledged yet.
    uint64_t unacknowledged_output() const;
    // Bytes read and waiting to be sent.
    uint64_t unsent_output() const;

    // True once the end sequence has emitted the state event.
    bool ended() const;
    // Waits up to timeout for ended(); for tests and for owners that need the end.
    bool wait_ended(std::chrono::milliseconds timeout) const;
    // Waits up to timeout for the program's first output or its end; true when either came.
    bool wait_output_or_end(std::chrono::milliseconds timeout) const;
    // The last line of output that holds more than white space, without escape sequences and
    // trimmed; empty when there is none. Only the last output_tail_bytes are kept for it.
    std::string last_output_line() const;
    static constexpr size_t output_tail_bytes = 1024;

    struct Core;

private:
    PtySession(std::shared_ptr<Core> core, std::thread reader);

    std::shared_ptr<Core> m_core;
    std::thread m_reader;
};

}
