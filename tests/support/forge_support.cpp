/*
 * Stands in for the far side of git in tests. FakeForge reads back the log its fake programs
 * write, while the free functions change a repository's remote settings or history before the
 * tested command runs. make_remote_hang() answers the file that process_in_file_ended() later
 * polls.
 */
#include "support/forge_support.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace vorn::test {

FakeForge::FakeForge()
{
    // m_log is declared after m_dir, so it is destroyed before the folder its path points into.
    m_log = std::make_unique<EnvVar>("FAKE_FORGE_LOG", (m_dir.path() / "forge.log").string());
}

std::vector<Json> FakeForge::calls() const
{
    std::vector<Json> records;
    // A log that does not exist yet gives an empty list, and lines that do not parse as JSON are
    // skipped.
    std::ifstream file(m_dir.path() / "forge.log");
    std::string line;
    while (std::getline(file, line))
        if (auto record = parse_json(line))
            records.push_back(std::move(*record));
    return records;
}

void disguise_remote(TestRepo const& repo, std::string const& address, std::string const& remote)
{
    // The old address has to be read before set-url replaces it. Git prefers pushurl for pushes
    // and uses url for fetches.
    auto local = repo.git({"remote", "get-url", remote});
    repo.git({"config", "remote." + remote + ".pushurl", local});
    repo.git({"remote", "set-url", remote, address});
}

std::filesystem::path make_remote_hang(TestRepo const& repo, std::filesystem::path const& folder,
    std::string const& remote)
{
    auto script = folder.parent_path() / ("hang-" + remote + ".sh");
    auto pid_file = folder.parent_path() / ("hang-" + remote + ".pid");
    {
        // The inner block closes the file before git can run it; a script still open for writing
        // could be incomplete or refuse to start.
        std::ofstream file(script);
        // exec replaces the shell with sleep under the same process id, so the id written first
        // stays that of the hanging process.
        file << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 600\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    repo.git_in(folder, {"config", "remote." + remote + ".receivepack", script.string()});
    repo.git_in(folder, {"config", "remote." + remote + ".uploadpack", script.string()});
    return pid_file;
}

bool process_in_file_ended(std::filesystem::path const& pid_file)
{
    std::ifstream file(pid_file);
    long pid = 0;
    if (!(file >> pid) || pid <= 0) {
        ADD_FAILURE() << "no process id in " << pid_file;
        return false;
    }
    // 100 tries of 50 ms make up the five seconds.
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_text, name, state;
        // A line such as "42 (sleep) Z 1" gives the state "Z". A failed read means that the
        // process is gone.
        if (!(stat >> pid_text >> name >> state) || state == "Z")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void diverge_for_pull_conflict(TestRepo const& repo)
{
    // This pushed commit is the common ancestor. Each side then adds one commit on top, and ours
    // is never pushed, so main has diverged from its remote.
    repo.write("a.txt", "base\n");
    repo.commit_all("base");
    repo.git({"push", "-q", "origin", "main"});
    repo.push_from_clone("other-side", {{"a.txt", "theirs\n"}, {"b.txt", "theirs\n"}}, "theirs");
    repo.write("a.txt", "ours\n");
    repo.write("b.txt", "ours\n");
    repo.commit_all("ours");
}

}
