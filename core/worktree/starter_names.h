#pragma once
// Names for new worktree folders. The first four agents of the very first use get the first four
// names in order (a friendly start); every later name is drawn at random.

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

inline constexpr std::array<std::string_view, 41> starter_name_list {
    "elephant",
    "buffalo",
    "giraffe",
    "rhino",
    "horse",
    "zebra",
    "donkey",
    "mule",
    "bison",
    "yak",
    "muskox",
    "gaur",
    "sheep",
    "goat",
    "ibex",
    "markhor",
    "elk",
    "caribou",
    "moose",
    "gazelle",
    "impala",
    "springbok",
    "oryx",
    "kudu",
    "eland",
    "wildebeest",
    "addax",
    "bongo",
    "sable",
    "hippo",
    "warthog",
    "peccary",
    "llama",
    "alpaca",
    "vicuna",
    "guanaco",
    "camel",
    "dromedary",
    "reindeer",
    "pronghorn",
    "capybara",
};

// The marker in the data folder whose presence means the ordered first names were handed out.
inline constexpr std::string_view starter_names_marker = ".starter-names-used";

// True when the marker was absent; it is then created (with the data folder). Failures to create
// it are ignored: such a process simply counts as a first use again.
bool starter_names_first_use(std::filesystem::path const& data_dir);

// All 41 names in a uniformly random order.
std::vector<std::string> shuffled_starter_names();

// The first-use flag and the call counter of one process. The process keeps one instance (in the
// agent runtime); tests make their own to start fresh.
class StarterNames {
public:
    // One of the names: on a first use the first four calls give the first four names in order,
    // every other call a random one. The flag is computed once, from the first call's data folder.
    std::string next(std::filesystem::path const& data_dir);

private:
    std::once_flag m_first_use_once;
    bool m_first_use = false;
    std::atomic<unsigned> m_calls {0};
};

// A folder name that was free under <repository>/.worktrees/vorn when tested: the next starter
// name, else any free starter name, else a random name with -2 .. -99, else a new UUID.
std::string unique_worktree_dir(std::filesystem::path const& repository, std::filesystem::path const& data_dir,
    StarterNames& names);

// "elephant-2" -> "Elephant 2": the parts between hyphens joined by blanks, only the first part's
// first character in upper case.
std::string title_case_words(std::string_view text);

}
