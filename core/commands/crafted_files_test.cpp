// Every file the program reads, put in place as something it is not: a FIFO (a read would wait for
// a writer for good), a link to /dev/zero (endless), a sparse 100 MB file, JSON nested far too
// deep, and JSON of the wrong types. Each read answers at once; the program's own records that
// cannot be used are set aside, and what belongs to others (a repository's exclude file, the agent
// program's records) stays as it was.

#include "base/file_io.h"
#include "crash_guard/crash_loop.h"
#include "crash_guard/launch_records.h"
#include "session/agent_snapshot.h"
#include "support/app_fixture.h"
#include "support/test_repo.h"
#include "worktree/worktree_create.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

namespace fs = std::filesystem;

enum class Form { Fifo,
    EndlessDevice,
    Huge,
    Deep,
    WrongTypes };

struct CraftedForm {
    std::string name;
    Form form;
    bool readable; // a regular file of a sane size
};

std::vector<CraftedForm> const forms {
    {"FIFO", Form::Fifo, false},
    {"link to /dev/zero", Form::EndlessDevice, false},
    {"100 MB file", Form::Huge, false},
    {"deep JSON", Form::Deep, true},
    {"wrong types", Form::WrongTypes, true},
};

void craft(fs::path const& file, Form form)
{
    fs::create_directories(file.parent_path());
    fs::remove(file);
    switch (form) {
    case Form::Fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
    case Form::EndlessDevice:
        fs::create_symlink("/dev/zero", file);
        break;
    case Form::Huge:
        std::ofstream(file).put('[');
        fs::resize_file(file, 100u << 20);
        break;
    case Form::Deep:
        std::ofstream(file) << std::string(10'000, '[') << std::string(10'000, ']');
        break;
    case Form::WrongTypes:
        std::ofstream(file) << R"([{"timestamp": "soon", "version": 7, "sessionId": 5, "current_version": [1], "repo": {}}])";
        break;
    }
}

// What stands at the path, for comparing before and after.
std::string entry_kind(fs::path const& file)
{
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
        return "nothing";
    return std::to_string(status.st_mode) + "/" + std::to_string(status.st_size);
}

size_t files_set_aside(fs::path const& folder)
{
    size_t count = 0;
    for (auto const& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".unreadable-") != std::string::npos ? 1 : 0;
    return count;
}

}

TEST(CraftedFiles, TheCrashGuardsRecordsThatCannotBeUsedAreSetAside)
{
    for (auto const& [name, form, readable] : forms) {
        AppFixture app;
        ASSERT_TRUE(crash_guard_dir());
        auto config = *crash_guard_dir();

        craft(config / launches_file, form);
        auto now = std::chrono::system_clock::now();
        EXPECT_TRUE(load_launches(config).empty()) << name;
        EXPECT_FALSE(check_crash_loop(config, "1.0.0", now)) << name;
        // The next record starts a new list; what stood there is kept beside it.
        ASSERT_TRUE(record_launch(config, "1.0.0", now)) << name;
        EXPECT_EQ(load_launches(config).size(), 1u) << name;
        EXPECT_EQ(files_set_aside(config), 1u) << name;

        craft(config / rollback_info_file, form);
        auto answer = app.call("get_rollback_info");
        ASSERT_TRUE(answer.ok) << name << ": " << answer.error_text();
        EXPECT_TRUE(answer.value.is_null()) << name;
        EXPECT_FALSE(path_entry_exists(config / rollback_info_file)) << name;
        // A file that could not be read is kept aside; a corrupt one is reported and gone.
        EXPECT_EQ(files_set_aside(config), readable ? 1u : 2u) << name;
        EXPECT_TRUE(app.call("get_agents").ok) << name;
    }
}

TEST(CraftedFiles, FilesOfOthersAreReadBoundedAndLeftAsTheyAre)
{
    for (auto const& [name, form, readable] : forms) {
        AppFixture app;
        TestRepo repo;

        // The agent program's own record of a process.
        auto session_file = app.home.home() / ".claude" / "sessions" / "4242.json";
        craft(session_file, form);
        auto before = entry_kind(session_file);
        EXPECT_EQ(claude_session_id_for_pid(4242), std::nullopt) << name;
        EXPECT_EQ(entry_kind(session_file), before) << name;

        // The repository's exclude file: the worktree is made all the same, except beside a FIFO,
        // on which git itself would wait for good: that creation fails at once, before git runs,
        // saying why. A huge one git reads whole (seconds), so that form is not tried here.
        if (form != Form::Huge) {
            auto exclude = repo.path() / ".git" / "info" / "exclude";
            craft(exclude, form);
            before = entry_kind(exclude);
            StarterNames names;
            RepoLocks locks;
            auto created = create_agent_worktree(locks, repo.path(), "a1", app.home.data(), names);
            if (form == Form::Fifo) {
                ASSERT_FALSE(created) << name;
                EXPECT_EQ(created.error().shown(), "Invalid path: " + exclude.string() + " is a FIFO, not a file: git would wait on it for good; replace it with a regular file")
                    << name;
                EXPECT_FALSE(path_entry_exists(repo.path() / ".worktrees" / "vorn")) << name;
            } else {
                EXPECT_TRUE(created) << name << ": " << created.error().shown();
            }
            if (!readable) {
                EXPECT_EQ(entry_kind(exclude), before) << name;
            }
        }

        // The review tool's record of skills used.
        auto skills = app.home.home() / ".gstack" / "analytics" / "skill-usage.jsonl";
        craft(skills, form);
        before = entry_kind(skills);
        auto answer = app.call("read_gstack_data", {{"workspace", repo.dir()}});
        if (!answer.ok) {
            EXPECT_TRUE(answer.error_text().starts_with("read skills: ")) << name << ": " << answer.error_text();
        }
        EXPECT_EQ(entry_kind(skills), before) << name;
        EXPECT_TRUE(app.call("get_agents").ok) << name;
    }
}
