#include "base/file_io.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(fs::path const& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(WriteFileAtomic, AReplacedFileKeepsItsModeAndANewOneIsPrivate)
{
    test::TempDir dir;
    for (mode_t mode : {0644, 0664, 0755, 0600}) {
        auto path = dir.path() / ("file-" + std::to_string(mode));
        std::ofstream(path) << "old";
        ::chmod(path.c_str(), mode);
        ASSERT_TRUE(write_file_atomic(path, "new"));
        EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
        EXPECT_EQ(*read_file(path), "new");
    }
    ASSERT_TRUE(write_file_atomic(dir.path() / "fresh", "x"));
    EXPECT_EQ(mode_of(dir.path() / "fresh"), 0600u);
}

TEST(WriteFileAtomic, LeftoverTemporariesAreRecognisedByName)
{
    test::TempDir dir;
    struct Case {
        char const* name;
        bool leftover;
    };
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
    EXPECT_EQ(remove_leftover_temporaries(dir.path(), "free-agents"), 2u);
    EXPECT_TRUE(fs::exists(dir.path() / "free-agents" / "vorn-free-a" / "notes.md.tmp-abcdef"));
    EXPECT_TRUE(fs::exists(dir.path() / "session.json"));
    EXPECT_FALSE(fs::exists(dir.path() / "session.json.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(dir.path() / "reviews" / "r.json.tmp-zzzzzz"));
}

}
}
