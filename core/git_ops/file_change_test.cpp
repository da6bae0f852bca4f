/*
 * Checks the numstat reader on single lines and on whole listings, then feeds the parsed records
 * through make_worktree_diff and to_json to check the totals and the JSON.
 */
#include "git_ops/file_change.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(ParseNumstat, LinesToRecords)
{
    struct Case {
        std::string line;
        std::optional<FileChange> change;
    };
    using S = FileChangeStatus;
    // The huge count exceeds the 64-bit maximum of 18446744073709551615, so it reads as 0 and the
    // single deletion makes the line Deleted. A leading space also turns a count into 0, while a
    // leading plus is accepted.
    std::vector<Case> const cases {
        {"-\t-\timage.png", FileChange {"image.png", 0, 0, S::Modified}},
        {"0\t0\tscript.sh", FileChange {"script.sh", 0, 0, S::Modified}},
        {"12\t0\tnew.txt", FileChange {"new.txt", 12, 0, S::Added}},
        {"0\t7\tgone.txt", FileChange {"gone.txt", 0, 7, S::Deleted}},
        {"3\t3\tboth.txt", FileChange {"both.txt", 3, 3, S::Modified}},
        {"+2\t0\tplus.txt", FileChange {"plus.txt", 2, 0, S::Added}},
        {"99999999999999999999\t1\thuge.txt", FileChange {"huge.txt", 0, 1, S::Deleted}},
        {"1\t1\told.txt => new.txt", FileChange {"old.txt => new.txt", 1, 1, S::Modified}},
        {"1\t0\t\"sp\\303\\244t.txt\"", FileChange {"\"sp\\303\\244t.txt\"", 1, 0, S::Added}},
        {"1\t0\ta\textra", FileChange {"a", 1, 0, S::Added}},
        {" 1\t0\tpadded", FileChange {"padded", 0, 0, S::Modified}},
        {"1\t2", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_numstat_line(c.line), c.change) << c.line;
}

TEST(ParseNumstat, CarriageReturnsAndTotals)
{
    auto unix_lines = parse_numstat("1\t0\ta\n2\t3\tb\n");
    // A carriage return left in place would end up in the path as part of "a". The extra blank
    // line must add no record.
    auto windows_lines = parse_numstat("1\t0\ta\r\n2\t3\tb\r\n\r\n");
    EXPECT_EQ(unix_lines, windows_lines);
    // Equality alone would also hold for two empty lists.
    ASSERT_EQ(unix_lines.size(), 2u);
    auto diff = make_worktree_diff("id", "/w", unix_lines);
    // Insertions are 1 + 2 and deletions 0 + 3, so both totals are 3.
    EXPECT_EQ(diff.total_insertions, 3u);
    EXPECT_EQ(diff.total_deletions, 3u);
    EXPECT_EQ(to_json(diff),
        (Json {{"agent_id", "id"}, {"worktree_path", "/w"}, {"total_insertions", 3}, {"total_deletions", 3},
            {"changes",
                Json::array({{{"path", "a"}, {"insertions", 1}, {"deletions", 0}, {"status", "Added"}, {"committed", false}},
                    {{"path", "b"}, {"insertions", 2}, {"deletions", 3}, {"status", "Modified"}, {"committed", false}}})}}));
}
