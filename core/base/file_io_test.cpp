/*
 * Runs the atomic file writers against real temporary folders and judges them by what is then on
 * disk: contents, permission bits and the number of entries. The tests cover replacing and
 * creating a file, writing below a root whose folders may be links, and telling leftover
 * temporaries from other files by name before removing them. Each test builds its own tree in a
 * TempDir, so none relies on files of another.
 */
#include "base/file_io.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission, set-id and sticky bits. When stat fails,
// the zeroed struct gives 0, which equals no mode expected here, so the comparison fails.
mode_t mode_of(fs::path const& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(WriteFileAtomic, AReplacedFileKeepsItsModeAndANewOneIsPrivate)
{
    test::TempDir dir;
    // 0664 has the group write bit, which a usual umask of 022 takes from newly created files, so
    // it shows that the old mode is really carried over. std::to_string writes the mode in
    // decimal: 0644 becomes "file-420".
    for (mode_t mode : {0644, 0664, 0755, 0600}) {
        auto path = dir.path() / ("file-" + std::to_string(mode));
        // The unnamed stream closes at the end of this statement, so the old text is on disk
        // before the mode is changed and the file replaced.
        std::ofstream(path) << "old";
        ::chmod(path.c_str(), mode);
        ASSERT_TRUE(write_file_atomic(path, "new"));
        EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
        EXPECT_EQ(*read_file(path), "new");
    }
    ASSERT_TRUE(write_file_atomic(dir.path() / "fresh", "x"));
    EXPECT_EQ(mode_of(dir.path() / "fresh"), 0600u);
}

// A folder something else fills (a cloned repository) may hold links where the core expects
// folders: a write inside it goes through real folders only, and what lies outside stays as it was.
TEST(WriteFileAtomicWithin, WritesThroughRealFoldersOnlyAndRefusesEveryLink)
{
    test::TempDir dir;
    auto outside = dir.path() / "outside";
    fs::create_directories(outside / "info");
    std::ofstream(outside / "settings.local.json") << "theirs";
    std::ofstream(outside / "info" / "exclude") << "theirs";
    auto root = dir.path() / "worktree";
    fs::create_directories(root / ".git");
    fs::create_directories(root / "real");
    fs::create_directory_symlink(outside, root / ".claude");
    fs::create_directory_symlink(outside / "info", root / ".git" / "info");
    fs::create_symlink(outside / "settings.local.json", root / "real" / "file.json");
    struct Case {
        fs::path relative;
        std::string refused; // the start of the text; empty: written
    };
    // The first two cases meet a linked folder, at the top and one level down; the third ends in a
    // link to a file; the fourth climbs out of the root; the last needs two folders that do not
    // exist yet.
    std::vector<Case> const cases {
        {fs::path(".claude") / "settings.local.json", "Invalid path: " + (root / ".claude").string() + " is a link, not a folder"},
        {fs::path(".git") / "info" / "exclude", "Invalid path: " + (root / ".git" / "info").string() + " is a link, not a folder"},
        {fs::path("real") / "file.json", "Invalid path: " + (root / "real" / "file.json").string() + " is a link:"},
        {fs::path("..") / "outside" / "x", "Invalid path: "},
        {fs::path("new") / "deeper" / "file.json", ""},
    };
    for (auto const& [relative, refused] : cases) {
        auto written = write_file_atomic_within(root, relative, "ours");
        if (refused.empty()) {
            ASSERT_TRUE(written) << relative << ": " << written.error().shown();
            EXPECT_EQ(*read_file(root / relative), "ours");
            EXPECT_EQ(mode_of(root / relative), 0600u);
        } else {
            ASSERT_FALSE(written) << relative;
            EXPECT_TRUE(written.error().shown().starts_with(refused)) << written.error().shown();
        }
    }
    EXPECT_EQ(*read_file(outside / "settings.local.json"), "theirs");
    EXPECT_EQ(*read_file(outside / "info" / "exclude"), "theirs");
    // Still just the settings file and info: a stray temporary or the "x" of the climbing case
    // would raise the count, which comparing contents alone would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside / "info"), fs::directory_iterator()), 1);
    // The links themselves are left as they were.
    EXPECT_TRUE(fs::is_symlink(root / ".claude"));
    EXPECT_TRUE(fs::is_symlink(root / "real" / "file.json"));
    // Creating folders has to refuse the link as well, or "sub" would appear in the outside
    // folder.
    EXPECT_FALSE(create_folders_within(root, fs::path(".claude") / "sub"));
    EXPECT_FALSE(fs::exists(outside / "sub"));
}

TEST(WriteFileAtomic, LeftoverTemporariesAreRecognisedByName)
{
    test::TempDir dir;
    struct Case {
        char const* name;
        bool leftover;
    };
    // Each refused name misses the pattern in its own way: no marker, three characters after it
    // instead of six, further text after the six, or nothing before the marker.
    for (auto const& c : std::initializer_list<Case> {
             {"session.json.tmp-a1B2c3", true},
             {"preferences.json.tmp-XXXXXX", true},
             {"session.json", false},
             {"notes.tmp-abc", false},
             {"session.json.tmp-a1B2c3.bak", false},
             {".tmp-abcdef", false},
         }) {
        EXPECT_EQ(is_leftover_temporary(dir.path() / c.name), c.leftover) << c.name;
    }
    std::ofstream(dir.path() / "session.json") << "{}";
    std::ofstream(dir.path() / "session.json.tmp-a1B2c3") << "{";
    fs::create_directories(dir.path() / "reviews");
    std::ofstream(dir.path() / "reviews" / "r.json.tmp-zzzzzz") << "{";
    // Agents' scratch folders hold the user's files: nothing in them is taken for ours.
    fs::create_directories(dir.path() / "free-agents" / "vorn-free-a");
    std::ofstream(dir.path() / "free-agents" / "vorn-free-a" / "notes.md.tmp-abcdef") << "mine";
    // The two are the one beside session.json and the one in reviews, so subfolders are searched
    // too. The agent's notes file also ends like a temporary and would make it three if its folder
    // were not left out.
    EXPECT_EQ(remove_leftover_temporaries(dir.path(), "free-agents"), 2u);
    EXPECT_TRUE(fs::exists(dir.path() / "free-agents" / "vorn-free-a" / "notes.md.tmp-abcdef"));
    EXPECT_TRUE(fs::exists(dir.path() / "session.json"));
    EXPECT_FALSE(fs::exists(dir.path() / "session.json.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(dir.path() / "reviews" / "r.json.tmp-zzzzzz"));
}

}
}
