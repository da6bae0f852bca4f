// The change lists and file diffs of an agent's folder, checked against what git itself says about
// one repository that holds every common kind of change.

#include "git_ops/diff_listing.h"

#include "git_ops/agent_diffs.h"
#include "git_ops/commit_files.h"
#include "git_ops/file_diff.h"
#include "git_ops/worktree_changes.h"
#include "support/git_printers.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

#include <map>

using namespace vorn;
using namespace vorn::test;
using S = FileChangeStatus;

namespace {

// Every line ends with a newline, so lines(5) over lines(3) is exactly two insertions, and a count
// of 0 gives an empty text.
std::string lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// A workspace on main and an agent's worktree on its own branch with committed and uncommitted
// changes of every kind. git's user settings that change its output are turned on, so every read
// must ask for git's plain output itself.
class AgentChanges : public ::testing::Test {
protected:
    // The order matters: the base commit must exist before the worktree branches from it, and the
    // agent's commit must come before the later edits, which have to stay uncommitted.
    void SetUp() override
    {
        // Worktrees share the repository's configuration, so both settings reach the agent's
        // folder too. A diff that obeyed them would carry color codes or fail in the external
        // program.
        repo.git({"config", "color.ui", "always"});
        repo.git({"config", "diff.external", "/bin/false"});
        repo.write("grow.txt", lines(3));
        repo.write("shrink.txt", lines(5));
        repo.write("gone.txt", lines(2));
        // The NUL byte makes git treat the file as binary, so it has no line counts. The explicit
        // length keeps the string from ending at that byte.
        repo.write("image.bin", std::string("\x00\x01\x02", 3));
        repo.write("tool.sh", "echo hi\n");
        // Both files to be renamed keep their 40 lines unchanged, so git pairs old and new name
        // with no insertions or deletions.
        repo.write("staged-old.txt", lines(40));
        repo.write("commit-old.txt", lines(40));
        repo.write("commit-gone.txt", lines(4));
        repo.write("untouched.txt", "same\n");
        repo.commit_all("base");
        agent = repo.add_worktree("agent", "vorn/agent");

        // Committed on the agent's branch.
        repo.write_in(agent, "committed.txt", "new\ncommitted\n");
        repo.git_in(agent, {"mv", "commit-old.txt", "commit-new.txt"});
        repo.git_in(agent, {"rm", "--quiet", "commit-gone.txt"});
        repo.commit_all_in(agent, "agent work");

        // Uncommitted.
        repo.write_in(agent, "grow.txt", lines(5));
        repo.write_in(agent, "shrink.txt", lines(2));
        // Deleted from disk only, not from the index, so a comparison with the working tree is
        // needed to see it.
        std::filesystem::remove(agent / "gone.txt");
        repo.write_in(agent, "image.bin", std::string("\x00\x09\x02", 3));
        // Changes nothing but the mode, which gives a Modified entry with both counts 0.
        std::filesystem::permissions(agent / "tool.sh", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        repo.git_in(agent, {"mv", "staged-old.txt", "staged-new.txt"});
        // Added to the index, so git's own diff lists it, unlike the untracked files below.
        repo.write_in(agent, "new.bin", std::string("\x00\xff", 2));
        repo.git_in(agent, {"add", "new.bin"});

        // Untracked.
        repo.write_in(agent, "café.c", "int x;\n");
        // Unless told otherwise, git prints such names quoted with octal escapes, so they show
        // whether paths arrive as they are on disk.
        repo.write_in(agent, "日本.md", "# title\n");
        // Without a "--" before it, git would read this name as an option.
        repo.write_in(agent, "-lead.txt", "dash\n");
        repo.write_in(agent, "empty", "");
        // Two lines, the second without a newline. It must still count, and the carriage return
        // must stay in the diff.
        repo.write_in(agent, "crlf.txt", "a\r\nb");
        repo.write_in(agent, "big.txt", lines(75'000));
        // git stores a link as its target's name without a newline, so it counts as one added
        // line.
        std::filesystem::create_symlink("grow.txt", agent / "link");
    }

    // git's own diff of the given arguments in the agent's folder, as git printed it.
    std::string git_text(std::vector<std::string> arguments)
    {
        // A global option of git, so it has to stand before the subcommand.
        arguments.insert(arguments.begin(), "--no-pager");
        // The exit code is left unchecked because "diff --no-index" ends with 1 whenever the files
        // differ.
        auto output = repo.try_git(agent, arguments);
        return output.stdout_text;
    }

    // Members are constructed in this order, so the home is in place before the repository is
    // made.
    IsolatedHome home;
    TestRepo repo;
    std::filesystem::path agent;
};

TEST(DiffListing, ReadsRawAndNumstatWithNulSeparators)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL bytes. The literal is broken before entries that start
    // with a digit, since "\0" directly followed by "3" would be read as one octal escape. The
    // last entry announces two paths but has one, so it is dropped.
    auto listing = parse_diff_listing(":100644 100644 aaa bbb M\0mod.txt\0:100644 000000 aaa 000 D\0del.txt\0"
                                      ":100644 100644 aaa aaa R087\0old name.txt\0new name.txt\0"
                                      ":000000 100644 000 bbb A\0bin.dat\0:100644 120000 a b T\0typed\0"
                                      "3\t0\tmod.txt\0"
                                      "0\t7\tdel.txt\0"
                                      "1\t2\t\0old name.txt\0new name.txt\0"
                                      "-\t-\tbin.dat\0"
                                      "1\t1\ttyped\0"
                                      "4\t0\tunlisted\0"
                                      "1\t2\t\0truncated"s);
    // The dashes of bin.dat become 0, the type change T is Unknown, and "unlisted", which has
    // counts but no raw entry, falls back to Modified.
    EXPECT_EQ(listing.changes, (std::vector<FileChange> {{"mod.txt", 3, 0, S::Modified}, {"del.txt", 0, 7, S::Deleted}, {"new name.txt", 1, 2, S::Renamed}, {"bin.dat", 0, 0, S::Added}, {"typed", 1, 1, S::Unknown}, {"unlisted", 4, 0, S::Modified}}));
    EXPECT_EQ(listing.renamed_from, (std::unordered_map<std::string, std::string> {{"new name.txt", "old name.txt"}}));
}

TEST_F(AgentChanges, WorkingTreeListHasGitsKindsNamesAndCounts)
{
    auto changes = worktree_changes(agent);
    ASSERT_TRUE(changes) << changes.error().shown();
    // Changes that git tracks come first, then the untracked files, each group in byte order of
    // the names. That puts "-lead.txt" after "tool.sh" and "日本.md" last.
    std::vector<FileChange> const expected {
        {"gone.txt", 0, 2, S::Deleted},
        {"grow.txt", 2, 0, S::Modified},
        {"image.bin", 0, 0, S::Modified},
        {"new.bin", 0, 0, S::Added},
        {"shrink.txt", 0, 3, S::Modified},
        {"staged-new.txt", 0, 0, S::Renamed},
        {"tool.sh", 0, 0, S::Modified},
        {"-lead.txt", 1, 0, S::Added},
        {"big.txt", 75'000, 0, S::Added},
        {"café.c", 1, 0, S::Added},
        {"crlf.txt", 2, 0, S::Added},
        {"empty", 0, 0, S::Added},
        {"link", 1, 0, S::Added},
        {"日本.md", 1, 0, S::Added},
    };
    EXPECT_EQ(*changes, expected);

    // The counts of new files are the ones git gives when asked to compare them with nothing.
    for (auto const& change : *changes) {
        // new.bin is binary: its numstat starts with "-", on which std::stoull would throw.
        if (change.status != S::Added || change.path == "new.bin")
            continue;
        auto numstat = git_text({"diff", "--no-index", "--numstat", "--", "/dev/null", change.path});
        // stoull stops at the tab after the first number, so "2\t0\t..." gives 2. Empty output
        // counts as 0.
        auto expected_count = numstat.empty() ? 0 : std::stoull(numstat);
        EXPECT_EQ(change.insertions, expected_count) << change.path;
    }
}

TEST_F(AgentChanges, UnifiedRecordMarksCommittedRenamesAndDeletions)
{
    auto records = unified_diffs({AgentDiffTarget {"a1", agent.string(), "main"}});
    ASSERT_EQ(records.size(), 1u);
    // Keyed by path, so the checks do not depend on the order of the record. A missing path yields
    // a default FileChange, which fails the comparisons below.
    std::map<std::string, FileChange> by_path;
    for (auto const& change : records[0].changes)
        by_path[change.path] = change;
    EXPECT_EQ(by_path["committed.txt"], (FileChange {"committed.txt", 2, 0, S::Added, true}));
    EXPECT_EQ(by_path["commit-new.txt"], (FileChange {"commit-new.txt", 0, 0, S::Renamed, true}));
    EXPECT_EQ(by_path["commit-gone.txt"], (FileChange {"commit-gone.txt", 0, 4, S::Deleted, true}));
    // Uses contains because operator[] would insert the path. A rename appears under its new name
    // only.
    EXPECT_FALSE(by_path.contains("commit-old.txt"));
    // The record also holds untracked files, beside what the branch has committed.
    EXPECT_EQ(by_path["big.txt"].insertions, 75'000u);
}

// Several worktrees are read at once; each record still belongs to its own target and the records
// come in target order, with the unreadable targets left out.
TEST(UnifiedDiffs, RecordsFollowTargetOrderWhenReadTogether)
{
    IsolatedHome home;
    TestRepo repo;
    std::vector<std::filesystem::path> worktrees;
    for (int w = 0; w < 6; ++w) {
        // Worktree w gets (5 - w) * 30 + 1 files: 151 for w = 0, down to 1 for w = 5.
        auto worktree = repo.add_worktree("agent-" + std::to_string(w), "vorn/agent-" + std::to_string(w));
        // Worktrees of different sizes finish in a different order than they were started.
        for (int k = 0; k <= (5 - w) * 30; ++k)
            repo.write_in(worktree, "of-" + std::to_string(w) + "/" + std::to_string(k) + ".txt", "x\n");
        worktrees.push_back(worktree);
    }
    auto target = [&](int w) { return AgentDiffTarget {"a" + std::to_string(w), worktrees[w].string(), "main"}; };
    // Eight targets in mixed order, two of them unreadable: one names a folder that does not
    // exist, the other has no folder at all.
    std::vector<AgentDiffTarget> targets {target(5), target(0), {"gone", (repo.path() / "no-such").string(), "main"},
        target(3), {"free", std::nullopt, "main"}, target(1), target(4), target(2)};

    auto records = unified_diffs(targets);
    std::vector<std::string> ids;
    for (auto const& record : records) {
        ids.push_back(record.agent_id);
        // The last character of the id is the worktree's number, which works because the numbers
        // stay below 10.
        int w = record.agent_id.back() - '0';
        EXPECT_EQ(record.worktree_path, worktrees[w].string());
        // An assertion rather than an expectation, since front() below needs at least one change.
        ASSERT_EQ(record.changes.size(), static_cast<size_t>((5 - w) * 30 + 1)) << record.agent_id;
        EXPECT_TRUE(record.changes.front().path.starts_with("of-" + std::to_string(w) + "/")) << record.agent_id;
    }
    // The target order with "gone" and "free" taken out, whichever read finished first.
    EXPECT_EQ(ids, (std::vector<std::string> {"a5", "a0", "a3", "a1", "a4", "a2"}));
}

TEST_F(AgentChanges, FileDiffsAreGitsOwn)
{
    struct Case {
        std::string path;
        std::vector<std::string> git; // git's own command for the same file
    };
    // Each case pairs a path with the comparison that must be chosen for it: uncommitted changes
    // against HEAD, committed ones against main, and the rest against nothing. The renames name
    // both paths for git, while the function under test gets only the new one.
    std::vector<Case> const cases {
        {"grow.txt", {"diff", "HEAD", "--", "grow.txt"}},
        {"tool.sh", {"diff", "HEAD", "--", "tool.sh"}},
        {"staged-new.txt", {"diff", "-M", "HEAD", "--", "staged-old.txt", "staged-new.txt"}},
        // Committed by the agent: its change against the branch it started from.
        {"committed.txt", {"diff", "main...HEAD", "--", "committed.txt"}},
        {"commit-new.txt", {"diff", "-M", "main...HEAD", "--", "commit-old.txt", "commit-new.txt"}},
        {"commit-gone.txt", {"diff", "main...HEAD", "--", "commit-gone.txt"}},
        // New files, and a file unchanged on both sides, shown whole as git shows a new file.
        {"café.c", {"diff", "--no-index", "--", "/dev/null", "café.c"}},
        {"日本.md", {"diff", "--no-index", "--", "/dev/null", "日本.md"}},
        {"-lead.txt", {"diff", "--no-index", "--", "/dev/null", "-lead.txt"}},
        {"crlf.txt", {"diff", "--no-index", "--", "/dev/null", "crlf.txt"}},
        {"empty", {"diff", "--no-index", "--", "/dev/null", "empty"}},
        {"link", {"diff", "--no-index", "--", "/dev/null", "link"}},
        {"untouched.txt", {"diff", "--no-index", "--", "/dev/null", "untouched.txt"}},
    };
    for (auto const& c : cases) {
        auto shown = worktree_file_diff(agent, c.path, "main");
        ASSERT_TRUE(shown) << c.path << ": " << shown.error().shown();
        // git itself, told to print plainly and names unquoted.
        std::vector<std::string> arguments {"-c", "core.quotePath=false", c.git[0], "--no-color", "--no-ext-diff"};
        // The plain-output options go right after the subcommand, ahead of the revisions and the
        // "--", behind which they would be taken for paths.
        arguments.insert(arguments.end(), c.git.begin() + 1, c.git.end());
        auto expected = git_text(arguments);
        // git_text does not report a failed run, so an empty text here would let two empty results
        // pass as equal.
        EXPECT_FALSE(expected.empty()) << c.path;
        EXPECT_EQ(*shown, expected) << c.path;
    }
    EXPECT_NE(worktree_file_diff(agent, "staged-new.txt", "main")->find("rename from staged-old.txt"), std::string::npos);
    EXPECT_NE(worktree_file_diff(agent, "commit-new.txt", "main")->find("rename to commit-new.txt"), std::string::npos);
    // 120000 is git's mode for a symbolic link, so the link itself is shown and not the file it
    // points to.
    EXPECT_NE(worktree_file_diff(agent, "link", "main")->find("new file mode 120000\n"), std::string::npos);
    // The carriage return belongs to the first line's content, and the missing final newline is
    // marked as git marks it.
    EXPECT_NE(worktree_file_diff(agent, "crlf.txt", "main")->find("+a\r\n+b\n\\ No newline at end of file\n"), std::string::npos);
    EXPECT_NE(worktree_file_diff(agent, "café.c", "main")->find("+++ b/café.c\n"), std::string::npos);
}

TEST_F(AgentChanges, CommitFilesAndTheirDiffs)
{
    auto hash = repo.git_in(agent, {"rev-parse", "HEAD"});
    auto files = list_commit_files(agent.string(), hash);
    ASSERT_TRUE(files);
    // The uncommitted edits and untracked files in the same folder must not appear. "commit-"
    // sorts before "committed" because the dash comes before letters.
    EXPECT_EQ(*files, (std::vector<FileChange> {{"commit-gone.txt", 0, 4, S::Deleted, true}, {"commit-new.txt", 0, 0, S::Renamed, true}, {"committed.txt", 2, 0, S::Added, true}}));
    for (auto path : {"committed.txt", "commit-gone.txt"}) {
        auto shown = commit_file_diff(agent.string(), hash, path);
        ASSERT_TRUE(shown);
        // "^1" is the commit's first parent, so the expected text is exactly what this commit
        // changed in the file.
        EXPECT_EQ(*shown, git_text({"diff", "--no-color", "--no-ext-diff", hash + "^1", hash, "--", path})) << path;
        EXPECT_TRUE(shown->ends_with("\n"));
    }
    // Only the new name is passed, so the old one has to be found from the commit itself.
    EXPECT_NE(commit_file_diff(agent.string(), hash, "commit-new.txt")->find("rename from commit-old.txt"), std::string::npos);
}

}
