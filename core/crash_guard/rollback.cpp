/*
 * Hands the swap of the install folder to a shell script that outlives this process.
 * start_rollback first checks the backup and the install folder without changing anything, then
 * writes the rollback record, remembers the failing version, deletes the launch list and launches
 * the script from a private temporary folder. From there the script acts alone: it waits for the
 * process, swaps the folders, withdraws the record if that failed, starts the program and deletes
 * itself. It waits on the process id and start time in the target, so the swap cannot begin until
 * that process ends.
 */
#include "crash_guard/rollback.h"

#include "base/file_io.h"
#include "base/log.h"
#include "base/uuid.h"
#include "install/package_layout.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/process_stat.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace vorn {

namespace {

// The sed in running drops everything up to the last closing bracket before a blank, so blanks or
// brackets in a program name cannot shift the fields. Of what is left, field 1 is the state and
// field 20 the start time, which is field 22 of the full line. Staging sits beside the install
// folder so that mv can rename within one file system, and if the second mv fails, the third puts
// the old folder back. The program is started in either case.
constexpr std::string_view script_text = R"SCRIPT(#!/bin/sh
# Restores Vorn's backed-up version once the failing one has ended, then starts it.
# Arguments: process id, its start time, backup folder, install folder, program, rollback record.
pid=$1 started=$2 backup=$3 install=$4 program=$5 record=$6

# The failing process still runs while its id is alive and (when known) started at the same time,
# so a later process that reuses the id is not waited for. An ended leader (a zombie) still runs
# while its other threads are ending: they hold its program file, lock and bus name.
running() {
    kill -0 "$pid" 2>/dev/null || return 1
    [ -r "/proc/$pid/stat" ] || return 0
    stat=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || return 1
    set -f
    set -- $stat
    set +f
    [ -z "$started" ] || [ "${20}" = "$started" ] || return 1
    [ "$1" != Z ] && return 0
    set -- "/proc/$pid/task/"*
    [ "$#" -gt 1 ] && [ -e "$2" ]
}

while running; do
    sleep 1
done

# The backup is copied beside the install folder and swapped in whole, as an update is: nothing is
# written inside the install folder (so never through a link the failing version left there), and
# a copy cut short leaves the installation as it was. A backup or install folder that is a link is
# refused.
restore() {
    [ -d "$backup" ] && [ ! -L "$backup" ] && [ -d "$install" ] && [ ! -L "$install" ] || return 1
    staging=$(mktemp -d "$(dirname -- "$install")/.vorn-rollback-XXXXXX") || return 1
    if cp -R -- "$backup/." "$staging/restored" && chmod --reference="$install" -- "$staging/restored" \
        && mv -T -- "$install" "$staging/abandoned"; then
        if mv -T -- "$staging/restored" "$install"; then
            rm -rf -- "$staging"
            return 0
        fi
        mv -T -- "$staging/abandoned" "$install"
    fi
    rm -rf -- "$staging"
    return 1
}

if ! restore; then
    # Nothing was rolled back: the next start must not announce that it was.
    rm -f -- "$record"
fi
"$program" </dev/null >/dev/null 2>&1 &
rm -f -- "$0"
rmdir -- "$(dirname -- "$0")" 2>/dev/null
exit 0
)SCRIPT";

// Starts the script in the background of a shell that ends at once, so the script outlives us.
constexpr std::string_view detach_line = R"(sh "$@" </dev/null >/dev/null 2>&1 &)";

// mkdtemp writes the chosen name over the six X in place, so it needs a writable string, and it
// creates the folder for the owner alone.
Result<std::filesystem::path> make_private_folder(std::filesystem::path const& temp)
{
    std::string pattern = (temp / "vorn-rollback-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return AppError::from_errno(errno);
    return std::filesystem::path(pattern);
}

Result<void> write_and_start_script(std::filesystem::path const& config, RollbackTarget const& target, std::filesystem::path const& install)
{
    auto folder = TRY(make_private_folder(target.temp));
    auto script = folder / ("vorn-rollback-" + new_uuid_v4() + ".sh");
    auto written = create_file_exclusive(script, rollback_script_text());
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
        return written;
    }
    auto cleanup = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    };
    // After the -c text, "sh" becomes $0 of the outer shell and the rest its "$@", so the script
    // path comes first and the process id becomes $1 of the script. The order must match the
    // assignments at the script's top. An empty start time still holds its place as an argument.
    auto started = run_process(ProcessSpec {
        .program = "/bin/sh",
        .arguments = {"-c", std::string(detach_line), "sh", script.string(), std::to_string(target.pid), target.start_time,
            (config / backup_folder).string(), install.string(), target.executable.string(), (config / rollback_info_file).string()},
        .new_session = true,
    });
    if (!started) {
        cleanup();
        return AppError {ErrorKind::SpawnFailed, "Failed to spawn rollback script: " + started.error().detail};
    }
    // The outer shell ends once the script is in the background, so success here means launched,
    // not restored.
    if (!started->success()) {
        cleanup();
        return AppError {ErrorKind::SpawnFailed, "Failed to spawn rollback script: exit status " + std::to_string(started->exit_code)};
    }
    return {};
}

}

std::string_view rollback_script_text() { return script_text; }

Result<std::filesystem::path> current_executable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return AppError {ErrorKind::InvalidPath, "Cannot find current exe: " + os_error_text(error.value())};
    return path;
}

Result<std::filesystem::path> install_dir_of(std::filesystem::path const& executable)
{
    // An installed package is the whole folder around bin/vorn: the update replaces all of it, and
    // only such a folder is ever restored into. Any other folder is not ours to copy over.
    if (auto root = install_root_of(executable))
        return *root;
    return AppError {ErrorKind::InvalidPath,
        "Cannot find install directory: " + executable.string() + " does not run from an installed package"};
}

std::optional<std::string> process_start_time(pid_t pid)
{
    auto stat = read_process_stat(pid);
    if (!stat)
        return std::nullopt;
    return stat->start_time;
}

Result<RollbackTarget> this_process_target()
{
    auto executable = TRY(current_executable());
    pid_t pid = ::getpid();
    // An unknown start time is passed on as empty, and the script then goes by the process id
    // alone.
    return RollbackTarget {executable, pid, process_start_time(pid).value_or(""), temp_dir()};
}

Result<void> start_rollback(std::filesystem::path const& config, RollbackInfo const& info, RollbackTarget const& target)
{
    std::error_code error;
    // symlink_status looks at the entry itself; a status that followed links would report a linked
    // folder as a plain directory.
    auto backup = std::filesystem::symlink_status(config / backup_folder, error);
    if (std::filesystem::is_symlink(backup))
        return AppError {ErrorKind::InvalidPath, "The backup folder " + (config / backup_folder).string() + " is a link; nothing is rolled back"};
    if (!std::filesystem::is_directory(backup))
        return AppError {ErrorKind::InvalidPath, "No previous-version backup directory found"};
    // Resolved before the first write, so a refusal leaves the record and the launch list as they
    // were.
    auto install = TRY(install_dir_of(target.executable));
    // Written before the script starts, since the script removes it when the restore fails;
    // written later, it could outlast a failed restore.
    TRY(write_rollback_info(config, info));
    // Whatever becomes of the restore, the abandoned version is never taken again.
    if (auto remembered = remember_rolled_back_version(config, info.current_version); !remembered)
        log_warn(crash_guard_log, "crash_guard: cannot remember the rolled-back version: " + remembered.error().shown());
    std::filesystem::remove(config / launches_file, error);
    log_warn(crash_guard_log, "crash_guard: executing rollback from v" + info.current_version + " to v" + info.previous_version);
    auto started = write_and_start_script(config, target, install);
    if (!started) {
        // The record would make the next start announce a rollback that never happened.
        std::filesystem::remove(config / rollback_info_file, error);
        return started;
    }
    return {};
}

}
