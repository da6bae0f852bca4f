/*
 * Runs the change readers on real temporary repositories and compares what they return with
 * hand-written lists or with git's own answers. Most tests build a repository, change files in it
 * without committing, call worktree_changes or branch_changes, and compare paths, line counts,
 * status and order in one go. Where the point is which git commands run, or that none do, a
 * RecordingGit is created after the repository is set up and just before the readers are called,
 * so that its list holds their calls.
 */
#include "git_ops/worktree_changes.h"

#include "base/ignore_error.h"
#include "git_ops/git_text.h"
#include "support/git_printers.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

#include <map>

using namespace vorn;
using namespace vorn::test;
using S = FileChangeStatus;

namespace {

// Drops counts and status, for a check that is about which files are listed and in what order.
std::vector<std::string> paths_of(std::vector<FileChange> const& changes)
{
    std::vector<std::string> paths;
    for (auto const& change : changes)
        paths.push_back(change.path);
    return paths;
}

}

TEST(WorktreeChanges, TrackedChangesThenUntrackedFiles)
{
    // Declared before the repository, as in the other tests here, so that git already runs under
    // the isolated home when the repository is made.
    IsolatedHome home;
    TestRepo repo;
    repo.write("b.txt", "1\n2\n3\n");
    repo.write("gone.txt", "x\ny\n");
    repo.commit_all("files");
    // README.md is expected with one insertion and no deletion, so the repository's first commit
    // must already hold it with the single line "hello".
    repo.write("README.md", "hello\nmore\n");
    repo.write("b.txt", "1\n");
    std::filesystem::remove(repo.path() / "gone.txt");
    repo.write("new/untracked.txt", "u\n");
    // The leading space would be lost if the listing were trimmed or split at white space; the
    // expected path keeps it.
    repo.write(" spaced.txt", "s\n");
    // This file does two jobs: it hides ignored.log from the result, and being untracked itself it
    // must be listed.
    repo.write(".gitignore", "ignored.log\n");
    repo.write("ignored.log", "no\n");
    // A staged new file is a tracked change and is listed once, with its counts.
    repo.write("staged.txt", "a\nb\n");
    repo.git({"add", "staged.txt"});

    auto changes = worktree_changes(repo.path());
    ASSERT_TRUE(changes) << changes.error().shown();
    std::vector<FileChange> const expected {
        // git's own kinds: a file that only gained or only lost lines is still Modified.
        {"README.md", 1, 0, S::Modified},
        {"b.txt", 0, 2, S::Modified},
        {"gone.txt", 0, 2, S::Deleted},
        {"staged.txt", 2, 0, S::Added},
        // Untracked files follow under their real names, their lines counted.
        {" spaced.txt", 1, 0, S::Added},
        {".gitignore", 1, 0, S::Added},
        {"new/untracked.txt", 1, 0, S::Added},
    };
    EXPECT_EQ(*changes, expected);
}

// The counts of new files are git's own, file by file: once the files are staged, "git diff
// --cached --numstat" says the same (0 where it says "-"). Large binary files listed before a
// small text file cost the count of that text nothing.
TEST(WorktreeChanges, NewFileCountsEqualGitsNumstat)
{
    IsolatedHome home;
    TestRepo repo;
    // Makes a run of 'x' without line breaks and one NUL at the given index, which must be below
    // size.
    auto binary = [](size_t size, size_t nul_at) {
        std::string bytes(size, 'x');
        bytes[nul_at] = '\0';
        return bytes;
    };
    // The NULs sit at the edges of the 8000 bytes that are tested: index 7999 is the last one that
    // makes a file binary, while index 8001 in b-nul-after-8000.txt comes too late, so that file
    // counts as text with 2 lines. The three binary files add up to 33 MiB, more than
    // untracked_count_budget (32 MiB), so charging them to the budget would leave nothing for
    // z-small.txt.
    std::vector<std::pair<std::string, std::string>> const files {
        {"a-large-1.bin", binary(11u << 20, 0)},
        {"a-large-2.bin", binary(11u << 20, 10)},
        {"a-large-3.bin", binary(11u << 20, 7999)},
        {"b-nul-after-8000.txt", std::string(8000, 'a') + "\n" + std::string(1, '\0') + "tail\n"},
        {"c-no-final-break.txt", "one\ntwo"},
        {"d-empty.txt", ""},
        {"e-crlf.txt", "a\r\nb\r\n"},
        {"f-just-under-8000.txt", std::string(7999, 'b') + "\n"},
        {"z-small.txt", "1\n2\n3\n"},
    };
    for (auto const& [path, bytes] : files)
        repo.write(path, bytes);
    // A link counts as one line, its target's name, and not as the 3 lines of the file it points
    // to.
    std::filesystem::create_symlink("z-small.txt", repo.path() / "g-link");

    auto changes = worktree_changes(repo.path());
    ASSERT_TRUE(changes) << changes.error().shown();
    std::map<std::string, uint64_t> ours;
    for (auto const& change : *changes)
        ours[change.path] = change.insertions;

    // Must come after worktree_changes has run: once staged, the files are tracked changes whose
    // counts come from git, and the comparison would no longer test the counting of untracked
    // files.
    repo.git({"add", "-A"});
    std::map<std::string, uint64_t> gits;
    auto numstat = repo.git({"diff", "--cached", "--numstat"});
    for (auto line : split_lines(numstat)) {
        auto fields = split_fields(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        // Binary files have "-" in this field, which does not parse as a number and so becomes 0.
        gits[std::string(fields[2])] = parse_unsigned(fields[0]).value_or(0);
    }
    EXPECT_EQ(ours, gits);
    // The 9 files and the link make 10 entries; without this check two equally incomplete maps
    // would pass as equal.
    EXPECT_EQ(gits.size(), files.size() + 1);
    EXPECT_EQ(ours["z-small.txt"], 3u);
}

// The content is unchanged, so git pairs the two names as one rename with 0 and 0 lines, instead
// of a deleted README.md and an added READ.md.
TEST(WorktreeChanges, StagedRenameIsListedUnderItsNewPath)
{
    IsolatedHome home;
    TestRepo repo;
    repo.git({"mv", "README.md", "READ.md"});
    auto changes = worktree_changes(repo.path());
    ASSERT_TRUE(changes);
    EXPECT_EQ(*changes, (std::vector<FileChange> {{"READ.md", 0, 0, S::Renamed}}));
}

TEST(WorktreeChanges, RepositoryWithoutACommitListsStagedAndUntrackedFiles)
{
    IsolatedHome home;
    // Without a commit there is no HEAD to compare with, so the staged file has to come from the
    // index alone and still be listed before the untracked one.
    TestRepo repo({.initial_commit = false});
    repo.write("staged.txt", "a\nb\n");
    repo.git({"add", "staged.txt"});
    repo.write("loose.txt", "c\n");
    auto changes = worktree_changes(repo.path());
    ASSERT_TRUE(changes) << changes.error().shown();
    EXPECT_EQ(*changes, (std::vector<FileChange> {{"staged.txt", 2, 0, S::Added}, {"loose.txt", 1, 0, S::Added}}));
}

// No repository is an ordinary answer, a success with no changes, unlike the missing folder in the
// next test, which is an error.
TEST(WorktreeChanges, FolderThatIsNoRepositoryIsAnEmptyList)
{
    IsolatedHome home;
    TempDir plain;
    std::filesystem::create_directories(plain.path() / "sub");
    auto changes = worktree_changes(plain.path());
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes->empty());
}

TEST(WorktreeChanges, MissingFolderIsWorktreeGoneBeforeAnyGitRun)
{
    IsolatedHome home;
    TestRepo repo;
    RecordingGit recorder;
    auto gone = repo.path() / "deleted";
    for (auto result : {worktree_changes(gone), branch_changes(gone, "main")}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().shown(), "Worktree directory missing: " + gone.string());
    }
    // Both readers have failed by now, and neither started git to find out that the folder is
    // gone.
    EXPECT_TRUE(recorder.calls().empty());
}

TEST(BranchChanges, ComparesWithTheMergeBaseAndFallsBackToTheWorkingTree)
{
    IsolatedHome home;
    TestRepo repo;
    auto worktree = repo.add_worktree("agent", "vorn/agent");
    repo.write_in(worktree, "feature.txt", "f\n");
    repo.commit_all_in(worktree, "feature");
    // A later commit on main is not part of the branch's changes (three dots: since the merge base).
    repo.write("main-only.txt", "m\n");
    // Comparing the two tips directly would show main-only.txt as deleted, since the agent's
    // branch lacks it.
    repo.commit_all("main moves on");
    repo.write_in(worktree, "loose.txt", "l\n");
    repo.write_in(worktree, "README.md", "edited\n");

    auto committed = branch_changes(worktree, "main");
    ASSERT_TRUE(committed);
    // The loose file and the README.md edit are in the worktree at this point but not committed,
    // so they must not show up here.
    EXPECT_EQ(*committed, (std::vector<FileChange> {{"feature.txt", 1, 0, S::Added}}));

    // A base that does not exist: the working-tree changes, untracked files included.
    auto fallback = branch_changes(worktree, "no-such-branch");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(paths_of(*fallback), (std::vector<std::string> {"README.md", "loose.txt"}));
    // feature.txt is absent from the fallback because it is already in the worktree's HEAD.
    EXPECT_EQ(*fallback, *worktree_changes(worktree));

    // A base that git would take for an option never reaches git's command line.
    RecordingGit recorder;
    // If git did receive this base, it would write its diff to the named file. The test therefore
    // looks at both the disk and the recorded arguments, and expects the same fallback as for an
    // unknown branch.
    auto option = branch_changes(worktree, "--output=" + (home.temp() / "written").string());
    ASSERT_TRUE(option);
    EXPECT_EQ(*option, *fallback);
    EXPECT_FALSE(std::filesystem::exists(home.temp() / "written"));
    for (auto const& arguments : recorder.argument_lists())
        for (auto const& argument : arguments)
            EXPECT_FALSE(argument.starts_with("--output")) << argument;
}

TEST(DiffReaders, ExactArgumentLists)
{
    IsolatedHome home;
    TestRepo repo;
    RecordingGit recorder;
    ignore_error(worktree_changes(repo.path()), "only the git calls are looked at");
    ignore_error(branch_changes(repo.path(), "main"), "only the git calls are looked at");
    using Lists = std::vector<std::vector<std::string>>;
    // Each reader asks about the work tree itself, as the default WorkTreeCheck::Ask says.
    // branch_changes ends after its diff: main...HEAD is empty here, but an empty answer is still
    // an answer, so there is no fallback and no ls-files call.
    EXPECT_EQ(recorder.argument_lists(), (Lists {
                                             {"rev-parse", "--is-inside-work-tree"},
                                             {"diff-index", "-z", "--raw", "--numstat", "-M", "HEAD"},
                                             {"ls-files", "-z", "--others", "--exclude-standard"},
                                             {"rev-parse", "--is-inside-work-tree"},
                                             {"diff", "-z", "--raw", "--numstat", "-M", "main...HEAD"},
                                         }));
}
