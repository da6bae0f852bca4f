#pragma once
// The one way the core runs a program and collects its output: an argument vector (never a shell
// string), a working folder, environment changes, optional stdin text and an optional time limit.
// The child gets stdin from /dev/null unless text is given, a process group of its own (which a
// time limit kills whole; on request a whole session without a controlling terminal), and only
// descriptors we mean it to have. Output is read from both
// pipes together, so a child that fills one never hangs us; every child is reaped.

#include "base/result.h"
#include "base/utf8.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

struct ProcessSpec {
    std::string program;                     // looked up on PATH when it holds no "/"
    std::vector<std::string> arguments;      // without the program name
    std::filesystem::path working_directory; // empty: inherit
    // Variables to set (name, value) or, with nullopt, to remove from the inherited environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::optional<std::string> stdin_text; // nullopt: stdin is /dev/null
    std::optional<std::chrono::milliseconds> time_limit;
    // The child leads a session of its own: it has no controlling terminal, so nothing it runs can
    // open /dev/tty to ask for a password. Its process group is still the one a time limit kills.
    bool new_session = false;
};

struct ProcessOutput {
    int exit_code = -1;        // the exit status, or -1 when killed by a signal
    int signal = 0;            // the terminating signal, else 0
    bool timed_out = false;    // the time limit passed and the process group was killed
    bool stdin_broken = false; // the child closed stdin before taking all the text
    std::string stdout_text;   // decoded leniently as UTF-8 (invalid bytes become U+FFFD)
    std::string stderr_text;

    bool success() const { return exit_code == 0 && !timed_out; }
};

// Fails only when the program cannot be started: BinaryNotFound (not on PATH), PermissionDenied,
// InvalidPath (the working folder is missing), SpawnFailed otherwise. A program that starts and
// then fails is a success of this call with its exit code.
Result<ProcessOutput> run_process(ProcessSpec const& spec);

// Called once at the start of every program that runs others, before any thread: a child that
// closes its stdin before taking all the text run_process writes must not end us with SIGPIPE. A
// write to a closed pipe then fails with EPIPE, which the writers handle. Children start with the
// default action again.
void ignore_broken_pipe_signal();

}
