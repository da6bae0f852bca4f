#pragma once
// One entry of the process table: a shell terminal or a project run. exit_app only needs to kill
// it; shells and runs add what they need in their own subclasses.

namespace vorn {

class ProcessEntry {
public:
    virtual ~ProcessEntry() = default;
    // Ends the entry's terminal session; waits as the terminal's kill does. Never fails.
    virtual void kill() = 0;
};

}
