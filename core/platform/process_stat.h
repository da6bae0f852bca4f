#pragma once
// What /proc/<pid>/stat says of a process: read once here for the process-group walk and for the
// start time that tells a process apart from a later one with the same id.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct ProcessStat {
    char state = 0; // 'R', 'S', ...; 'Z' for a zombie, 'X' for a dead one
    pid_t parent = 0;
    pid_t process_group = 0;
    std::string start_time; // clock ticks after boot, as the file gives it
};

// The fields of a /proc/<pid>/stat text after the process's name ("pid (name) state ppid pgrp
// ..."): the name may hold anything, spaces and parentheses too, so they are read after its last
// ')'. [0] is the state, [1] the parent, [2] the process group, [19] the start time. None for a
// text without a name.
std::optional<std::vector<std::string_view>> process_stat_fields(std::string_view text);

// The stat of a process parsed from its text; none when a field is missing or malformed.
std::optional<ProcessStat> parse_process_stat(std::string_view text);

// /proc/<pid>/stat read and parsed; none when the process is gone.
std::optional<ProcessStat> read_process_stat(pid_t pid);

}
