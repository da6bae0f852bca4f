#pragma once
// What every posix_spawn in the core prepares the same way: the child's environment (ours with
// the caller's changes), the argument and environment pointer arrays, the child's signal state,
// and a descriptor that becomes readable when the child exits. The process runner and the
// terminal wrapper differ in descriptors and sessions, not in these.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/types.h>

namespace vorn {

// Variables to set (name, value) or, with nullopt, to remove from the inherited environment.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Our own environment as NAME=value entries, with every changed name replaced or removed, and
// without the variables this program set only for itself.
std::vector<std::string> environment_with_changes(EnvironmentChanges const& changes);

// A variable this program set for itself (at its start, before any other thread runs) that its
// children must not inherit: they get the environment the user started the program with.
void keep_from_children(std::string name);

// The names keep_from_children was given, for starts that do not go through this runner (the
// desktop's opening of a url).
std::vector<std::string> const& variables_kept_from_children();

// The null-terminated pointer array posix_spawn takes for argv and envp. The texts must outlive it.
std::vector<char*> null_terminated_pointers(std::vector<std::string>& texts);

// The child starts with no blocked signals and the default action for each signal listed, whatever
// this process set for itself. Answers the flags the caller must pass to posix_spawnattr_setflags.
short reset_child_signals(posix_spawnattr_t& attributes, std::initializer_list<int> signals);

// Whether a child could make folder its working folder: an existing folder we may search.
bool folder_can_be_entered(std::string const& folder);

// A close-on-exec pidfd for the child, or -1 where the kernel has none.
int open_pidfd(pid_t pid);

// The child's wait status if it has exited, without reaping it (through its pidfd when there is
// one). A child that is no longer ours to wait for counts as exited with status 0.
std::optional<int> peek_exit(pid_t pid, int pidfd);

// True while a live process (not a zombie) other than `except` belongs to the process group.
bool process_group_has_others(pid_t group, pid_t except);

// The live processes (not zombies) of the process group, as /proc lists them now.
std::vector<pid_t> process_group_members(pid_t group);

// Sends the signal through the pidfd, so that it reaches exactly the process the pidfd was opened
// for even when its id has been given to another process since. False when it could not be sent.
bool signal_through_pidfd(int pidfd, int signal_number);

}
