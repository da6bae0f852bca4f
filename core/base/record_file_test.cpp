/*
 * Checks reading and writing of record files on real files in a temporary folder. The first test
 * puts one content after another at the same path and counts the records that come back. The
 * second follows one file from absent, through one record, to an emptied list.
 */
#include "base/record_file.h"

#include "base/file_io.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(RecordFile, ReadsTheObjectsOfItsListAndNothingElse)
{
    TempDir temp;
    auto file = temp.path() / "records.json";
    EXPECT_TRUE(read_record_file(file, "test").empty()); // missing

    struct Case {
        std::string text;
        size_t records;
    };
    // Of the first list's four entries, 5 and "x" are no objects, so two come back. The last text
    // is two bytes over max_record_file_bytes.
    for (auto const& c : std::vector<Case> {
             {R"([{"a": 1}, 5, "x", {"b": 2}])", 2},
             {R"({"a": 1})", 0},
             {"not json", 0},
             {"[" + std::string(max_record_file_bytes, ' ') + "]", 0},
         }) {
        ASSERT_TRUE(write_file_atomic(file, c.text));
        EXPECT_EQ(read_record_file(file, "test").size(), c.records) << c.text.substr(0, 40);
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_TRUE(read_record_file(file, "test").empty()); // not a regular file
}

TEST(RecordFile, WritesInTheOrderGivenAndNoEmptyFileWhereNoneWas)
{
    TempDir temp;
    auto file = temp.path() / "records.json";
    write_record_file(file, OrderedJson::array(), "test");
    EXPECT_FALSE(path_entry_exists(file));

    auto records = OrderedJson::array();
    // Sorted members would put "a" first, so the exact text below shows that the given order was
    // kept.
    records.push_back(OrderedJson {{"z", "last first"}, {"a", 1}});
    write_record_file(file, records, "test");
    EXPECT_EQ(read_file(file).value_or(""), "[\n  {\n    \"z\": \"last first\",\n    \"a\": 1\n  }\n]");
    auto read = read_record_file(file, "test");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["z"], "last first");

    // Once there, an empty list is written: every record went.
    write_record_file(file, OrderedJson::array(), "test");
    EXPECT_EQ(read_file(file).value_or(""), "[]");
}
