#include "updater/restart.h"

#include "base/file_io.h"
#include "crash_guard/rollback.h"
#include "platform/spawn_support.h"
#include "updater/package_install.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn {

namespace {

// The kernel's own limit on a program's arguments and environment together.
constexpr size_t max_command_line_bytes = 2 << 20;

}

Result<std::filesystem::path> program_to_restart()
{
    auto executable = TRY(current_executable());
    if (auto root = install_root_of(executable))
        return *root / "bin" / "vorn";
    return executable;
}

Result<void> check_startable(std::filesystem::path const& program)
{
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0)
        return AppError::message("Failed to restart: " + program.string() + ": " + os_error_text(errno));
    if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
        return AppError::message("Failed to restart: " + program.string() + " is not a program that can be started");
    return {};
}

Result<void> restart_into(std::filesystem::path const& program)
{
    // This run's arguments, after the program name.
    auto command_line = read_regular_file("/proc/self/cmdline", max_command_line_bytes);
    std::vector<std::string> arguments {program.string()};
    if (command_line) {
        size_t start = command_line->find('\0');
        while (start != std::string::npos && start + 1 < command_line->size()) {
            auto end = command_line->find('\0', start + 1);
            arguments.push_back(command_line->substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
            start = end;
        }
    }
    auto argv = null_terminated_pointers(arguments);
    // The new process starts with the user's environment, as every child does: what this one set
    // for itself (no GPU, the page's heap) the new one decides afresh, and never takes for the
    // user's own.
    auto environment = environment_with_changes({});
    auto envp = null_terminated_pointers(environment);
    std::fflush(nullptr);
    ::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);
    ::execve(program.c_str(), argv.data(), envp.data());
    return AppError::message("Failed to restart: " + os_error_text(errno));
}

}
