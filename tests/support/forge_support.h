#pragma once
// Fixtures for pushes, pulls and pull requests: the fake gh and glab with their call log, a remote
// that looks like a GitHub or GitLab address while pushes go to the local bare repository, and a
// remote that never answers.

#include "base/json.h"
#include "support/test_env.h"
#include "support/test_repo.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

// Puts the fake programs first on PATH and points the fake forge's log into a temporary folder.
class FakeForge {
public:
    FakeForge();
    // One record per gh or glab call except "--version": program, argv, cwd, stdin, session_leader,
    // tty, LC_ALL, NO_COLOR, GIT_TERMINAL_PROMPT.
    std::vector<Json> calls() const;

private:
    TempDir m_dir;
    FakeBinOnPath m_fake_bin;
    std::unique_ptr<EnvVar> m_log;
};

// Sets the remote's fetch address to address (say "https://github.com/vorn-test/repo.git") and its
// push address to the local bare repository the remote pointed at, so detection sees the forge and
// pushes stay on this machine.
void disguise_remote(TestRepo const& repo, std::string const& address, std::string const& remote = "origin");

// Makes every fetch and push of the remote in folder hang: the remote's receive-pack and
// upload-pack become a script that writes its process id into the answered file, then sleeps.
std::filesystem::path make_remote_hang(TestRepo const& repo, std::filesystem::path const& folder,
    std::string const& remote = "origin");

// Makes the next pull of repo's main conflict: both repo and a second clone of its remote change
// a.txt (tracked on both sides, "UU") and add b.txt ("AA", which counts as both modified); the
// clone's commit is pushed.
void diverge_for_pull_conflict(TestRepo const& repo);

// Whether the process whose id the file holds has ended (a zombie counts as ended); waits up to
// about five seconds for it.
bool process_in_file_ended(std::filesystem::path const& pid_file);

}
