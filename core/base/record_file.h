#pragma once
// The small JSON record files in the data folder (merge-stashes.json, runs.json): one array of
// objects that its owner keeps whole in memory and writes whole, through write_file_atomic, after
// each change.

#include "base/json.h"
#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A larger record file is not one of ours: it is never read.
inline constexpr size_t max_record_file_bytes = 1 << 20;

// The objects of the file's array, in order; none for a missing file, and none, said in the log
// under log_target, for a file that cannot be read (not a regular file, larger than
// max_record_file_bytes) or is no JSON array.
std::vector<Json> read_record_file(std::filesystem::path const& file, std::string_view log_target);

// The file's text: the records as indented JSON, members in the order given, invalid UTF-8
// replaced.
std::string record_file_text(OrderedJson const& records);

// Writes the records (an array). An empty list is not written where there is no file. Fails with
// the system's reason; the file then holds what it held before.
Result<void> try_write_record_file(std::filesystem::path const& file, OrderedJson const& records);

// try_write_record_file, a failure said in the log under log_target; the records stay in their
// owner's memory.
void write_record_file(std::filesystem::path const& file, OrderedJson const& records, std::string_view log_target);

}
