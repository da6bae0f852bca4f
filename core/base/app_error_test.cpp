/*
 * Pins the text that an AppError shows and the way an errno value becomes one, then checks the
 * file functions on real files in a temporary folder. The first tests build errors directly from a
 * kind, a detail or an error number. The FileIo tests provoke the same errors through the file
 * system and compare the whole sentence, so they fail if either side changes its wording. Several
 * expected strings hold the system's own English message and error number, which ties them to the
 * platform's message table.
 */
#include "base/app_error.h"
#include "base/file_io.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace vorn;

TEST(AppError, ShownTextIsPrefixPlusDetail)
{
    // An empty detail still leaves the prefix with its colon and space.
    EXPECT_EQ((AppError {ErrorKind::MergeConflict, ""}).shown(), "Merge conflict: ");
    EXPECT_EQ((AppError {ErrorKind::BranchNotFound, "Branch 'x' no longer exists"}).shown(),
        "Branch not found: Branch 'x' no longer exists");
    EXPECT_EQ((AppError {ErrorKind::ForgeNotAvailable, "gh"}).shown(), "Forge CLI not available: gh");
    // An error made by message() has no prefix: the detail is the whole text.
    EXPECT_EQ(AppError::message("Agent a1 not found").shown(), "Agent a1 not found");
}

TEST(AppError, DiagnosticFormEscapes)
{
    EXPECT_EQ((AppError {ErrorKind::NoRemote, "say \"hi\"\\"}).diagnostic(), "NoRemote(\"say \\\"hi\\\"\\\\\")");
}

TEST(AppError, ArgumentsAreShownShortAndWithTheirControlCharacters)
{
    EXPECT_EQ(shown_argument("plain id"), "plain id");
    // Newline and tab get their short escapes, other control characters their hex code in braces.
    // The backslash and the quote at the end come through unchanged, unlike in the diagnostic
    // form.
    EXPECT_EQ(shown_argument("a\nb\tc\x1b[2J\x7f\\\""), "a\\nb\\tc\\u{1b}[2J\\u{7f}\\\"");
    // Exactly 100 characters still fit, so no ellipsis is added.
    EXPECT_EQ(shown_argument(std::string(100, 'x')), std::string(100, 'x'));
    EXPECT_EQ(shown_argument(std::string(1 << 20, 'x')), std::string(100, 'x') + "\u2026");
    // Characters count, not bytes, and none is cut in half.
    std::string accents;
    // 101 accented letters of two bytes each make 202 bytes. The cut keeps 100 letters, which is
    // why the expected text is the first 200 bytes.
    for (int i = 0; i < 101; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(shown_argument(accents), accents.substr(0, 200) + "\u2026");
    // With a limit of 3, a, b and the four-byte character just fit, although they take six bytes.
    EXPECT_EQ(shown_argument("ab\xF0\x9F\x98\x80", 3), "ab\xF0\x9F\x98\x80");
    // The literal is split because a c directly after \x80 would be read as one more hex digit.
    EXPECT_EQ(shown_argument("ab\xF0\x9F\x98\x80"
                             "c",
                  3),
        "ab\xF0\x9F\x98\x80\u2026");
    // Paths get a longer limit than other arguments: 1000 characters instead of 100.
    EXPECT_EQ(shown_path(std::string(5000, 'p')), std::string(1000, 'p') + "\u2026");
}

TEST(AppError, FromErrno)
{
    struct Case {
        int error_number;
        ErrorKind kind;
    };
    // These kinds suit a program that could not be started, so ENOENT means a missing binary here,
    // whereas from_system_call turns the same number into an invalid path.
    for (auto c : {Case {ENOENT, ErrorKind::BinaryNotFound}, Case {ENOTDIR, ErrorKind::BinaryNotFound},
             Case {EACCES, ErrorKind::PermissionDenied}, Case {EPERM, ErrorKind::PermissionDenied},
             Case {EEXIST, ErrorKind::SpawnFailed}, Case {EBUSY, ErrorKind::SpawnFailed}}) {
        auto error = AppError::from_errno(c.error_number);
        EXPECT_EQ(error.kind, c.kind) << c.error_number;
        // Only the ending is compared, so the system's wording before it may differ.
        EXPECT_TRUE(error.detail.ends_with(" (os error " + std::to_string(c.error_number) + ")")) << error.detail;
    }
}

TEST(AppError, FromSystemCallNamesTheCallAndThePathWithAFittingKind)
{
    struct Case {
        int error_number;
        std::string shown;
    };
    // EIO has no kind of its own in this table: its text starts with the call and carries no
    // prefix.
    for (auto const& c : {Case {ENOENT, "Invalid path: open /a/b: No such file or directory (os error 2)"},
             Case {ENOTDIR, "Invalid path: open /a/b: Not a directory (os error 20)"},
             Case {EACCES, "Permission denied: open /a/b: Permission denied (os error 13)"},
             Case {EROFS, "Permission denied: open /a/b: Read-only file system (os error 30)"},
             Case {ENOSPC, "Disk full: open /a/b: No space left on device (os error 28)"},
             Case {EIO, "open /a/b: Input/output error (os error 5)"}})
        EXPECT_EQ(AppError::from_system_call("open", "/a/b", c.error_number).shown(), c.shown);
    // The path is shown as every path from outside is: escaped and bounded.
    EXPECT_EQ(AppError::from_system_call("rename", "/a\nb", EIO).detail, "rename /a\\nb: Input/output error (os error 5)");
}

// A failed write says which call failed on which path, never that an agent program is missing.
TEST(FileIo, FailedWritesAndReadsNameTheCallAndThePath)
{
    vorn::test::TempDir dir;
    auto file = dir.path() / "file";
    // A plain file now stands where the paths below need a folder, which makes each of them fail
    // with ENOTDIR.
    ASSERT_TRUE(write_file_atomic(file, "x"));
    // The atomic write makes missing parent folders first, so the failing call is mkdir and the
    // path named is the parent, not b.json.
    auto under_file = write_file_atomic(file / "sub" / "b.json", "y");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().shown(), "Invalid path: mkdir " + (file / "sub").string() + ": Not a directory (os error 20)");
    // The exclusive create makes no folders, so open itself fails and names the target.
    auto directly_under_file = create_file_exclusive(file / "c", "y");
    ASSERT_FALSE(directly_under_file);
    EXPECT_EQ(directly_under_file.error().shown(), "Invalid path: open " + (file / "c").string() + ": Not a directory (os error 20)");
    auto read_under_file = read_file(file / "d");
    ASSERT_FALSE(read_under_file);
    EXPECT_EQ(read_under_file.error().shown(), "Invalid path: open " + (file / "d").string() + ": Not a directory (os error 20)");
    // Only a missing file is no error for the reader that takes its absence as an answer.
    EXPECT_EQ(*read_regular_file_if_present(dir.path() / "missing", 10), std::nullopt);
    EXPECT_EQ(*read_regular_file_if_present(file, 10), "x");
    // ENOTDIR stays an error even for this reader: it takes only ENOENT as absence.
    EXPECT_FALSE(read_regular_file_if_present(file / "d", 10));
}

TEST(FileIo, AtomicWriteReplacesWholeFile)
{
    vorn::test::TempDir dir;
    // The folder a does not exist yet, so the first write must create it and the second must
    // replace an existing file.
    auto path = dir.path() / "a" / "b.json";
    ASSERT_TRUE(write_file_atomic(path, "first"));
    ASSERT_TRUE(write_file_atomic(path, "second"));
    EXPECT_EQ(*read_file(path), "second");
    EXPECT_EQ(read_file(dir.path() / "missing").error().shown(),
        "Invalid path: open " + (dir.path() / "missing").string() + ": No such file or directory (os error 2)");
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

// Worktree naming relies on this: a dangling link or a plain file takes a name just like a folder.
TEST(FileIo, PathEntryExistsCountsAnyEntryWithoutFollowingLinks)
{
    vorn::test::TempDir dir;
    auto file = dir.path() / "file";
    ASSERT_TRUE(write_file_atomic(file, "x"));
    // The link's target is never created, so a lookup that followed the link would find nothing.
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_TRUE(path_entry_exists(dir.path()));
    EXPECT_TRUE(path_entry_exists(file));
    EXPECT_TRUE(path_entry_exists(dir.path() / "dangling"));
    EXPECT_FALSE(path_entry_exists(dir.path() / "missing"));
    // A path below a plain file cannot be looked up at all, and that counts as nothing there.
    EXPECT_FALSE(path_entry_exists(file / "below_a_file"));
}
