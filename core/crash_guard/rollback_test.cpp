/*
 * Runs the real rollback script against a made-up installation, with a sleeping child process in
 * the role of the failing program. Tests that get as far as the script poll for its outcome, since
 * it works in the background at one-second steps. Two traces tell how far it came: the restored
 * program leaves a file named restarted, and the private folder vanishes as the script's last
 * step. Other tests give start_rollback or install_dir_of input that must be refused and check the
 * error and what is left on disk.
 */
#include "base/file_io.h"
#include "crash_guard/rollback.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

std::string file_text(fs::path const& path) { return read_file(path).value_or("<missing>"); }

void write(fs::path const& path, std::string const& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// A process of our own for the script to wait for; killed and reaped by the test.
struct DummyProcess {
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than setting errno, so 0 is success. The 60 s
    // are there to outlast a test, yet the child ends by itself if the test program dies early.
    DummyProcess()
    {
        char const* argv[] = {"sleep", "60", nullptr};
        EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    }
    // The killed child stays a zombie until reap is called, so a test can choose how long the
    // script sees it in that state.
    void end()
    {
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
    // Clearing pid makes later calls of end and reap do nothing, so the destructor cannot signal
    // or wait for an id that has since gone to another process.
    void reap()
    {
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
    ~DummyProcess()
    {
        end();
        reap();
    }
};

fs::perms const executable = fs::perms::owner_all;

struct Rollback : ::testing::Test {
    TempDir root;
    fs::path config = root.path() / "config";
    // Quotes, blanks and a command substitution: paths must reach the script as data.
    fs::path install = root.path() / "inst 'a' $(touch PWNED) \"b\"";
    fs::path program = install / "bin" / "vorn";
    fs::path temp = root.path() / "tmp";

    void SetUp() override
    {
        fs::create_directories(temp);
        write(config / "launches.json", "[]");
        auto backup = config / "previous-version";
        // The restored program writes a file into its package folder. Its appearance proves both
        // that the swap was done and that the program was started, since the failing one just
        // exits with 1.
        write(backup / "bin" / "vorn", "#!/bin/sh\necho restored > \"$(dirname \"$0\")/../restarted\"\n", executable);
        write(backup / ".vorn-package", "0.1.5\n");
        write(backup / "lib" / "data.txt", "old");
        // Hidden files and empty folders are easily lost when a folder is copied by a pattern such
        // as *.
        write(backup / ".hidden", "old hidden");
        fs::create_directories(backup / "empty");
        write(program, "#!/bin/sh\nexit 1\n", executable);
        write(install / ".vorn-package", "0.2.0\n");
        write(install / "lib" / "data.txt", "new");
        write(install / "new-only.txt", "new");
    }

    RollbackTarget target_of(DummyProcess const& process)
    {
        // The start time must be read while the child exists; with it the script waits for this
        // very process.
        auto started = process_start_time(process.pid);
        EXPECT_TRUE(started);
        return RollbackTarget {program, process.pid, started.value_or(""), temp};
    }

    std::vector<fs::path> private_folders()
    {
        std::vector<fs::path> found;
        for (auto const& entry : fs::directory_iterator(temp))
            found.push_back(entry.path());
        return found;
    }

    // Nothing but the install folder (no staging folder) beside it.
    std::vector<fs::path> beside_install()
    {
        std::vector<fs::path> found;
        for (auto const& entry : fs::directory_iterator(install.parent_path()))
            if (entry.path().filename().string().starts_with(".vorn-rollback-"))
                found.push_back(entry.path());
        return found;
    }
};

}

TEST_F(Rollback, TheScriptWaitsForTheProcessThenRestoresTheBackupAndStartsIt)
{
    DummyProcess failing;
    auto result = start_rollback(config, {"0.2.0", "0.1.5"}, target_of(failing));
    ASSERT_TRUE(result) << result.error().shown();

    EXPECT_EQ(file_text(config / "rollback-info.json"), "{\n  \"current_version\": \"0.2.0\",\n  \"previous_version\": \"0.1.5\"\n}");
    EXPECT_FALSE(fs::exists(config / "launches.json"));
    auto folders = private_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0].filename().string().starts_with("vorn-rollback-"));
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);

    // Nothing is touched while the process lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // 1.5 s is longer than one pause of the script's loop, so a script that failed to wait would
    // have had time to act.
    EXPECT_EQ(file_text(install / "lib" / "data.txt"), "new");
    EXPECT_FALSE(fs::exists(install / "restarted"));

    // Ended but not yet reaped (a zombie) counts as gone.
    failing.end();
    ASSERT_TRUE(wait_until([&] { return fs::exists(install / "restarted"); }));
    failing.reap();
    // The backup is what is installed now, whole: what only the abandoned version had is gone.
    EXPECT_EQ(file_text(install / "lib" / "data.txt"), "old");
    EXPECT_EQ(file_text(install / ".hidden"), "old hidden");
    EXPECT_EQ(file_text(install / ".vorn-package"), "0.1.5\n");
    EXPECT_TRUE(fs::is_directory(install / "empty"));
    EXPECT_FALSE(fs::exists(install / "new-only.txt"));
    // The script deletes itself after it has started the program, so this needs a wait of its own;
    // the staging folder is gone before that start and is checked at once.
    EXPECT_TRUE(wait_until([&] { return private_folders().empty(); }));
    EXPECT_TRUE(beside_install().empty());
    EXPECT_TRUE(fs::exists(config / "rollback-info.json"));
    EXPECT_TRUE(fs::exists(config / "previous-version" / "lib" / "data.txt"));
    // The command in the folder name would leave this file in the working folder of a shell that
    // expanded a path as script text.
    EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
    EXPECT_FALSE(fs::exists(root.path() / "PWNED"));
}

TEST_F(Rollback, AProcessIdReusedByAnotherProcessIsNotWaitedFor)
{
    DummyProcess other;
    // The start time of the process the script was meant for differs from this one's.
    RollbackTarget target {program, other.pid, "1", temp};
    ASSERT_TRUE(start_rollback(config, {"0.2.0", "0.1.5"}, target));
    // The other child is still asleep, so the restart shows that the start time, not the id alone,
    // decided.
    EXPECT_TRUE(wait_until([&] { return fs::exists(install / "restarted"); }));
}

TEST_F(Rollback, NeverWritesThroughALinkInsideTheInstallFolder)
{
    // The failing version left lib as a link to a folder outside the installation.
    auto outside = root.path() / "outside";
    fs::create_directories(outside);
    fs::remove_all(install / "lib");
    fs::create_directory_symlink(outside, install / "lib");
    DummyProcess failing;
    ASSERT_TRUE(start_rollback(config, {"0.2.0", "0.1.5"}, target_of(failing)));
    failing.end();
    ASSERT_TRUE(wait_until([&] { return fs::exists(install / "restarted"); }));
    // The install folder is renamed away whole, and rm -rf removes the link in it without
    // following it, so the outside folder gets and loses nothing.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(install / "lib"));
    EXPECT_EQ(file_text(install / "lib" / "data.txt"), "old");
}

TEST_F(Rollback, ABackupFolderThatIsALinkIsRefused)
{
    auto elsewhere = root.path() / "elsewhere";
    fs::rename(config / "previous-version", elsewhere);
    fs::create_directory_symlink(elsewhere, config / "previous-version");
    DummyProcess failing;
    auto refused = start_rollback(config, {"0.2.0", "0.1.5"}, target_of(failing));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().shown().find("is a link"), std::string::npos) << refused.error().shown();
    // The refusal comes before the record is written and before the private folder is made, so
    // neither may exist.
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
    EXPECT_TRUE(private_folders().empty());
}

TEST_F(Rollback, AFolderThatBecameALinkMeanwhileWithdrawsTheRollbackRecord)
{
    // The script looks again once the process has ended: a backup or install folder swapped for a
    // link meanwhile is not copied from or into, and the record is withdrawn.
    for (auto swapped : {config / "previous-version", install}) {
        SCOPED_TRACE(swapped.string());
        DummyProcess failing;
        // Both folders are still real here, so start_rollback passes its own check. The swap
        // happens while the child lives and holds the script in its loop, so the script meets the
        // link in restore.
        ASSERT_TRUE(start_rollback(config, {"0.2.0", "0.1.5"}, target_of(failing)));
        auto real = swapped;
        real += "-real";
        fs::rename(swapped, real);
        fs::create_directory_symlink(real, swapped);
        failing.end();
        EXPECT_TRUE(wait_until([&] { return private_folders().empty(); }));
        EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
        // When install is the swapped one, this path leads through the link to the real folder.
        EXPECT_EQ(file_text(install / "lib" / "data.txt"), "new");
        EXPECT_TRUE(beside_install().empty());
        // remove takes away the link, not the folder behind it; the rename and the new launch list
        // then set up the next round.
        fs::remove(swapped);
        fs::rename(real, swapped);
        write(config / "launches.json", "[]");
    }
}

TEST_F(Rollback, AScriptThatCannotBeWrittenLeavesNoRecord)
{
    DummyProcess failing;
    // The temporary folder does not exist, so mkdtemp fails after the record was written, and the
    // record has to be removed again.
    RollbackTarget target {program, failing.pid, "", root.path() / "no such folder"};
    auto result = start_rollback(config, {"0.2.0", "0.1.5"}, target);
    ASSERT_FALSE(result);
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
    EXPECT_EQ(file_text(install / "lib" / "data.txt"), "new");
}

TEST_F(Rollback, NoBackupNoRollback)
{
    fs::remove_all(config / "previous-version");
    // The test's own process id will do because the call fails before a script is started.
    auto result = start_rollback(config, {"0.2.0", "0.1.5"}, RollbackTarget {program, ::getpid(), "", temp});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().shown(), "Invalid path: No previous-version backup directory found");
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
    EXPECT_TRUE(fs::exists(config / "launches.json"));
}

TEST_F(Rollback, AProgramOutsideAnInstalledPackageIsNeverCopiedOver)
{
    // A build tree, a system prefix, a plain folder: no package marker beside bin/vorn.
    fs::remove(install / ".vorn-package");
    // The first path has the bin folder but no marker, the second not even the bin folder.
    for (auto const& outside : {program, install / "vorn"}) {
        auto result = start_rollback(config, {"0.2.0", "0.1.5"}, RollbackTarget {outside, ::getpid(), "", temp});
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().shown().find("does not run from an installed package"), std::string::npos) << result.error().shown();
    }
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
    EXPECT_TRUE(fs::exists(config / "launches.json"));
    EXPECT_TRUE(private_folders().empty());
}

TEST(RollbackTargetOfThisProcess, NamesThisProgramAndItsStartTime)
{
    auto target = this_process_target();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, ::getpid());
    EXPECT_EQ(target->executable.filename(), "vorn_crash_guard_tests");
    EXPECT_FALSE(target->start_time.empty());
    EXPECT_EQ(process_start_time(::getpid()), target->start_time);
    // The test program runs from the build tree, which is no install folder.
    EXPECT_FALSE(install_dir_of(target->executable));
    // A bare name has no folder around it that could be a package.
    EXPECT_FALSE(install_dir_of("vorn"));
}

TEST(RollbackTargetOfThisProcess, OnlyAnInstalledPackageIsRestoredInto)
{
    TempDir temp;
    fs::create_directories(temp.path() / "vorn" / "bin");
    write_file_atomic(temp.path() / "vorn" / ".vorn-package", "0.1.5\n").value();
    EXPECT_EQ(install_dir_of(temp.path() / "vorn" / "bin" / "vorn").value(), temp.path() / "vorn");
    // Without the package's marker (a system prefix) nothing is.
    auto refused = install_dir_of(temp.path() / "usr" / "bin" / "vorn");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().shown().find("does not run from an installed package"), std::string::npos) << refused.error().shown();
}
