/*
 * Checks how worktree folders get their names: a fixed order while the data folder lacks the
 * marker file, a random one once it is there, and fallbacks when names are taken. The tests that
 * draw names set up plain files and folders in temporary directories, so creating or omitting the
 * marker decides which order applies.
 */
#include "worktree/starter_names.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool is_starter_name(std::string const& name)
{
    return std::find(starter_name_list.begin(), starter_name_list.end(), name) != starter_name_list.end();
}

TEST(StarterNames, FirstUseGivesTheFirstFourInOrderAndLeavesTheMarker)
{
    TempDir data;
    StarterNames names;
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(names.next(data.path()));
    EXPECT_EQ(got, (std::vector<std::string> {"elephant", "buffalo", "giraffe", "rhino"}));
    EXPECT_TRUE(fs::exists(data.path() / starter_names_marker));
    EXPECT_TRUE(is_starter_name(names.next(data.path())));
}

TEST(StarterNames, LaterProcessDrawsAtRandomFromTheFirstCall)
{
    TempDir data;
    std::ofstream {data.path() / starter_names_marker};
    // With the marker present the order is random; twenty ordered draws would be a near miracle.
    std::vector<std::string> got;
    StarterNames names;
    for (int i = 0; i < 20; ++i)
        got.push_back(names.next(data.path()));
    for (auto const& name : got)
        EXPECT_TRUE(is_starter_name(name));
    // Four names in one given order out of 41 come up by chance less than once in two million
    // runs.
    EXPECT_NE(std::vector<std::string>(got.begin(), got.begin() + 4),
        (std::vector<std::string> {"elephant", "buffalo", "giraffe", "rhino"}));
}

TEST(StarterNames, ShuffleHoldsEveryNameOnce)
{
    auto names = shuffled_starter_names();
    // The set drops repeats, so a name missing from the shuffle lowers the count; 41 has to change
    // with the list.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 41u);
}

TEST(UniqueWorktreeDir, TakenNamesFallBackToNumberedThenUuid)
{
    TempDir repo;
    TempDir data;
    std::ofstream {data.path() / starter_names_marker};
    auto base = repo.path() / ".worktrees" / "vorn";
    fs::create_directories(base);
    // A plain file counts as taken just like a folder.
    for (auto name : starter_name_list)
        std::ofstream {base / std::string(name)};
    StarterNames names;
    auto numbered = unique_worktree_dir(repo.path(), data.path(), names);
    // Stops here on a shorter name, for which size() - 2 could wrap around and make substr throw.
    ASSERT_GE(numbered.size(), 3u);
    EXPECT_EQ(numbered.substr(numbered.size() - 2), "-2");
    EXPECT_TRUE(is_starter_name(numbered.substr(0, numbered.size() - 2)));

    // Takes "-2" to "-99" for each name as well, which leaves only the uuid: 32 hex digits and 4
    // hyphens make 36 characters.
    for (auto name : starter_name_list)
        for (int n = 2; n <= 99; ++n)
            std::ofstream {base / (std::string(name) + "-" + std::to_string(n))};
    auto last = unique_worktree_dir(repo.path(), data.path(), names);
    EXPECT_EQ(last.size(), 36u) << last;
}

TEST(UniqueWorktreeDir, SkipsATakenFirstName)
{
    TempDir repo;
    TempDir data;
    // Without the marker the first draw is "elephant", so this folder is certain to be in its way.
    fs::create_directories(repo.path() / ".worktrees" / "vorn" / "elephant");
    StarterNames names;
    auto name = unique_worktree_dir(repo.path(), data.path(), names);
    EXPECT_NE(name, "elephant");
    EXPECT_TRUE(is_starter_name(name));
}

TEST(TitleCaseWords, Table)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Only the very first character is raised, even when it is a hyphen: "-x" keeps its small x.
    // One letter may become two, as ß does.
    for (auto [in, out] : std::initializer_list<Case> {
             {"elephant", "Elephant"},
             {"elephant-2", "Elephant 2"},
             {"", ""},
             {"a-b-c", "A b c"},
             {"ßx", "SSx"},
             {"éa", "Éa"},
             {"-x", " x"},
             {"3f2a-bc", "3f2a bc"},
         })
        EXPECT_EQ(title_case_words(in), out) << in;
}

}
}
