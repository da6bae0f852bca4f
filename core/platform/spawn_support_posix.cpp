/*
 * Prepares what a child is started with, then notices its exit and finds or signals processes. The
 * environment is built from environ and the names kept_names() holds, a list without a lock, so it
 * must be filled before threads start. Exits are only peeked at, which leaves reaping to the
 * caller. Both questions about a process group go through one walk over /proc.
 */
#include "platform/spawn_support.h"

#include "platform/process_stat.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorn {

namespace {

// Written only at the start, before other threads run; read by every spawn after.
std::vector<std::string>& kept_names()
{
    static std::vector<std::string> names;
    return names;
}

}

void keep_from_children(std::string name) { kept_names().push_back(std::move(name)); }

std::vector<std::string> const& variables_kept_from_children() { return kept_names(); }

std::vector<std::string> environment_with_changes(EnvironmentChanges const& changes)
{
    std::vector<std::string> entries;
    auto const& kept = variables_kept_from_children();
    // environ itself may be null, as after clearenv().
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        bool changed = false;
        for (auto const& change : changes)
            changed = changed || change.first == name;
        for (auto const& own : kept)
            changed = changed || own == name;
        if (!changed)
            entries.emplace_back(text);
    }
    // The kept names filter only inherited entries, so a change that sets one of them still
    // reaches the child.
    for (auto const& [name, value] : changes)
        if (value)
            entries.push_back(name + "=" + *value);
    return entries;
}

std::vector<char*> null_terminated_pointers(std::vector<std::string>& texts)
{
    // These point into the strings' own buffers, so changing or growing texts afterwards can leave
    // them dangling.
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

short reset_child_signals(posix_spawnattr_t& attributes, std::initializer_list<int> signals)
{
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    for (int signal_number : signals)
        sigaddset(&default_signals, signal_number);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    // Without these flags posix_spawn ignores both sets. The caller joins them with its own in one
    // call, since setflags replaces earlier flags.
    return POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

bool folder_can_be_entered(std::string const& folder)
{
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && ::access(folder.c_str(), X_OK) == 0;
}

int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

std::optional<int> peek_exit(pid_t pid, int pidfd)
{
    siginfo_t info {};
    int result;
    do {
        // WNOWAIT leaves the zombie in place for a later waitpid.
        result = pidfd >= 0 ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOWAIT | WNOHANG)
                            : ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return errno == ECHILD ? std::optional<int>(0) : std::nullopt;
    // With WNOHANG a child still running is a success that leaves si_pid at 0.
    if (info.si_pid == 0)
        return std::nullopt;
    // Rebuilds the status word waitpid would give: exit code 3 becomes 0x300, death by signal 9
    // stays 9, and signal 11 with a core dump becomes 0x8b.
    switch (info.si_code) {
    case CLD_EXITED:
        return (info.si_status & 0xff) << 8;
    case CLD_DUMPED:
        return info.si_status | 0x80;
    default:
        return info.si_status;
    }
}

namespace {

// Calls visit(pid) for every live process of the group until it answers false.
template <typename Visit>
void each_group_member(pid_t group, Visit visit)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not wholly a number, such as "self".
        if (pid <= 0 || *end != '\0')
            continue;
        auto stat = read_process_stat(static_cast<pid_t>(pid));
        // A process may end between the listing and this read; it then has no stat and is passed
        // over.
        if (stat && stat->process_group == group && stat->state != 'Z' && stat->state != 'X' && !visit(static_cast<pid_t>(pid)))
            break;
    }
    ::closedir(proc);
}

}

bool process_group_has_others(pid_t group, pid_t except)
{
    bool found = false;
    each_group_member(group, [&](pid_t pid) {
        // Stopping at the first other process keeps a later visit from setting found back to
        // false.
        found = pid != except;
        return !found;
    });
    return found;
}

std::vector<pid_t> process_group_members(pid_t group)
{
    std::vector<pid_t> members;
    // Answering true each time walks the whole list; if /proc cannot be opened, the result is
    // empty.
    each_group_member(group, [&](pid_t pid) {
        members.push_back(pid);
        return true;
    });
    return members;
}

bool signal_through_pidfd(int pidfd, int signal_number)
{
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0) == 0;
#else
    (void)pidfd;
    (void)signal_number;
    return false;
#endif
}

}
