#include "run/run_records.h"

#include "base/file_io.h"
#include "base/json.h"
#include "base/log.h"
#include "base/record_file.h"
#include "platform/spawn_support.h"

#include <algorithm>
#include <csignal>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::run";
constexpr size_t max_environment_bytes = 8 << 20;
// A UUID and its line end.
constexpr size_t max_boot_id_bytes = 64;

std::vector<RunRecord> read_records(fs::path const& file)
{
    std::vector<RunRecord> records;
    for (auto const& entry : read_record_file(file, log_target)) {
        auto run_id = json_string(entry, "run_id");
        auto group = json_int(entry, "process_group");
        auto boot = json_string(entry, "boot_id");
        // The group is signalled as a pid_t: a number that does not fit one exactly (a group
        // plus 2^32 would name the real group once cut down) is no group of ours.
        if (run_id && !run_id->empty() && group && *group > 1 && *group <= std::numeric_limits<pid_t>::max() && boot)
            records.push_back(RunRecord {*run_id, static_cast<pid_t>(*group), *boot});
    }
    return records;
}

// Whether the process's environment (as it was started) holds the entry NAME=value.
bool environment_holds(pid_t pid, std::string const& entry)
{
    // /proc reports a size of 0 for the file; the limit still bounds the read.
    auto text = read_regular_file(fs::path("/proc") / std::to_string(pid) / "environ", max_environment_bytes);
    if (!text)
        return false;
    std::string haystack = '\0' + *text;
    return haystack.find('\0' + entry + '\0') != std::string::npos;
}

// pidfds of the processes of this run that are still there, each checked after it was opened.
std::vector<int> open_run_processes(RunRecord const& record)
{
    std::vector<int> pidfds;
    std::string mark = std::string(run_mark_variable) + "=" + record.run_id;
    for (pid_t pid : process_group_members(record.process_group)) {
        if (pid == ::getpid())
            continue;
        int pidfd = open_pidfd(pid);
        if (pidfd < 0)
            continue;
        // The pidfd names one process for good; checked after it was opened, the id is known to
        // have still been that process.
        auto members = process_group_members(record.process_group);
        bool in_group = std::find(members.begin(), members.end(), pid) != members.end();
        if (in_group && environment_holds(pid, mark))
            pidfds.push_back(pidfd);
        else
            ::close(pidfd);
    }
    return pidfds;
}

// Waits until every pidfd reports its process's end, or the time is up; answers those left.
std::vector<int> wait_for_ends(std::vector<int> pidfds, std::chrono::milliseconds grace)
{
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (!pidfds.empty()) {
        std::vector<pollfd> fds;
        for (int fd : pidfds)
            fds.push_back({fd, POLLIN, 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        std::vector<int> still;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents)
                ::close(fds[i].fd);
            else
                still.push_back(fds[i].fd);
        }
        pidfds = std::move(still);
    }
    return pidfds;
}

}

std::string current_boot_id()
{
    auto text = read_regular_file("/proc/sys/kernel/random/boot_id", max_boot_id_bytes);
    if (!text)
        return {};
    auto id = *text;
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

RunRecords::RunRecords(fs::path file)
    : m_file(std::move(file))
    , m_leftovers(read_records(m_file))
    , m_leftovers_ended(m_leftovers.empty())
{
}

void RunRecords::wait_for_leftovers_ended()
{
    std::unique_lock lock(m_mutex);
    m_leftovers_changed.wait_for(lock, leftovers_wait_limit, [&] { return m_leftovers_ended; });
}

void RunRecords::add(std::string const& run_id, pid_t leader)
{
    std::lock_guard lock(m_mutex);
    // A run that ended before it could be written down is not written down.
    if (std::erase(m_ended_unrecorded, run_id))
        return;
    m_live.push_back(RunRecord {run_id, leader, current_boot_id()});
    write_locked();
}

void RunRecords::remove(std::string const& run_id)
{
    std::lock_guard lock(m_mutex);
    auto removed = std::erase_if(m_live, [&](RunRecord const& record) { return record.run_id == run_id; });
    if (removed)
        write_locked();
    else
        m_ended_unrecorded.push_back(run_id);
}

std::vector<RunRecord> RunRecords::records() const
{
    std::lock_guard lock(m_mutex);
    auto all = m_leftovers;
    all.insert(all.end(), m_live.begin(), m_live.end());
    return all;
}

size_t RunRecords::end_leftovers(std::chrono::milliseconds grace)
{
    std::vector<RunRecord> leftovers;
    {
        std::lock_guard lock(m_mutex);
        leftovers = m_leftovers;
    }
    auto boot = current_boot_id();
    std::vector<int> pidfds;
    for (auto const& record : leftovers) {
        // Nothing outlives a reboot; process ids of another boot mean nothing.
        if (boot.empty() || record.boot_id != boot)
            continue;
        auto found = open_run_processes(record);
        if (!found.empty())
            log_warn(log_target, "Ending " + std::to_string(found.size()) + " process(es) of run " + record.run_id + " left running by an earlier start (process group " + std::to_string(record.process_group) + ")");
        pidfds.insert(pidfds.end(), found.begin(), found.end());
    }
    size_t signalled = 0;
    for (int fd : pidfds)
        signalled += signal_through_pidfd(fd, SIGTERM) ? 1 : 0;
    for (int fd : wait_for_ends(pidfds, grace)) {
        signal_through_pidfd(fd, SIGKILL);
        ::close(fd);
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_leftovers, [&](RunRecord const& record) { return std::find(leftovers.begin(), leftovers.end(), record) != leftovers.end(); });
    write_locked();
    m_leftovers_ended = true;
    m_leftovers_changed.notify_all();
    return signalled;
}

void RunRecords::write_locked() const
{
    auto list = OrderedJson::array();
    for (auto const* records : {&m_leftovers, &m_live})
        for (auto const& record : *records)
            list.push_back(OrderedJson {{"boot_id", record.boot_id}, {"process_group", record.process_group}, {"run_id", record.run_id}});
    write_record_file(m_file, list, log_target);
}

}
