#pragma once
// Programs that may outlive the program that started them. A terminal's program whose hang-up and
// termination are ignored (an agent, a shell's job, a dev server) goes on running when Vorn is
// killed; so every program a session starts can be written down with a random mark in its
// environment, by which a later start knows it for one of ours and ends it.

#include <sys/types.h>

#include <string>

namespace vorn {

// The environment variable that marks a recorded program's processes; its value is the record's
// id.
inline constexpr char const* launch_mark_variable = "VORN_RUN_ID";

class LaunchRecorder {
public:
    virtual ~LaunchRecorder() = default;
    // A program whose leader (of its own process group) started, with the mark it carries.
    virtual void add(std::string const& mark, pid_t leader) = 0;
    // The program has ended or was stopped by us; also when that came before add().
    virtual void remove(std::string const& mark) = 0;
    // Returns once what an earlier start left running has been ended (or after a bounded wait),
    // for a resume that must not start a program beside its survivor.
    virtual void wait_for_leftovers_ended() = 0;
};

}
