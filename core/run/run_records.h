#pragma once
// Runs that outlive the program. A run's terminal closes when Vorn ends, which hangs up its
// process group; a program that ignores the hang-up (a dev server started with nohup, a shell
// that traps HUP) would go on holding its port with nobody to see or stop it. So every live run is
// written down (runs.json in the data folder) with its process group, the machine's boot and a
// random mark that only its processes carry in their environment; the next start ends what is
// still there of those groups and then forgets them.
//
// Only a process that provably is ours is ever signalled: one of the recorded group, of the same
// boot, whose environment holds the run's mark, signalled through a pidfd opened before it was
// checked, so that a process id given to someone else meanwhile is never hit.

#include "terminal/launch_recorder.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vorn {

// The environment variable that marks a run's processes; its value is the run id.
inline constexpr char const* run_mark_variable = launch_mark_variable;

struct RunRecord {
    std::string run_id;
    pid_t process_group = 0;
    std::string boot_id;

    bool operator==(RunRecord const&) const = default;
};

// Agents and shells are written down here as runs are, each under the mark its session gave it.
class RunRecords : public LaunchRecorder {
public:
    // Reads the runs an earlier process left in the file: they are kept in it until
    // end_leftovers has dealt with them.
    explicit RunRecords(std::filesystem::path file);

    // A run whose program (the leader of its process group) started.
    void add(std::string const& run_id, pid_t leader) override;
    // A run whose program has ended, or was stopped by us; also when that came before add().
    void remove(std::string const& run_id) override;
    // Returns once end_leftovers has dealt with the earlier runs (at once when there were none), or
    // after leftovers_wait_limit when it never runs.
    void wait_for_leftovers_ended() override;
    static constexpr std::chrono::seconds leftovers_wait_limit {10};

    // Ends the processes of earlier runs that are still there: SIGTERM, then after up to `grace`
    // SIGKILL to what remains. Then forgets those runs. Answers how many processes it signalled.
    // Blocks for up to `grace`: run it off the main thread.
    size_t end_leftovers(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    std::vector<RunRecord> records() const;

private:
    void write_locked() const;

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::vector<RunRecord> m_live;
    std::vector<RunRecord> m_leftovers;
    bool m_leftovers_ended = false;
    std::condition_variable m_leftovers_changed;
    // Runs that ended before add() was called for them (at most the few starting right now).
    std::vector<std::string> m_ended_unrecorded;
};

// This boot's id (/proc/sys/kernel/random/boot_id); empty when it cannot be read.
std::string current_boot_id();

}
