/*
 * Reads a process's stat line in one go, splits what follows the name into fields, and converts
 * the few that callers need. Failure at any step yields nullopt, so a caller never sees a
 * half-filled ProcessStat.
 */
#include "platform/process_stat.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace vorn {

namespace {

// The whole line, with room to spare: the name is at most 16 bytes and the 50 fields after it are
// numbers.
constexpr size_t max_stat_bytes = 4096;

std::optional<pid_t> number_of(std::string_view field)
{
    long value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The number must fill the field: "12x" stops at the x and is refused, and an empty field is
    // an error.
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

}

std::optional<std::vector<std::string_view>> process_stat_fields(std::string_view text)
{
    // For "7 (a) b) S 1 7" the last parenthesis follows the b, which leaves S, 1 and 7 as fields.
    auto close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    // These views point into the caller's text and are valid only as long as it is.
    std::vector<std::string_view> fields;
    std::string_view rest = text.substr(close + 1);
    while (true) {
        auto begin = rest.find_first_not_of(" \n");
        if (begin == std::string_view::npos)
            return fields;
        rest.remove_prefix(begin);
        auto end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            return fields;
        rest.remove_prefix(end);
    }
}

std::optional<ProcessStat> parse_process_stat(std::string_view text)
{
    auto fields = process_stat_fields(text);
    // Index 19 is the highest one read, hence at least 20 fields.
    if (!fields || fields->size() < 20 || (*fields)[0].size() != 1)
        return std::nullopt;
    auto parent = number_of((*fields)[1]);
    auto group = number_of((*fields)[2]);
    if (!parent || !group)
        return std::nullopt;
    // The start time is copied into a string because read_process_stat's buffer ends with that
    // call.
    return ProcessStat {(*fields)[0][0], *parent, *group, std::string((*fields)[19])};
}

std::optional<ProcessStat> read_process_stat(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[max_stat_bytes];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    return parse_process_stat(std::string_view(buffer, static_cast<size_t>(n)));
}

}
