#pragma once
// The page's two free-form files in the data folder: preferences.json (user settings) and
// layouts.json (dock layout presets). The core imposes no shape on them: it stores whatever JSON
// value the page sends and hands it back, or a built-in value when there is no usable file.
//
// Every failure is an AppError of kind Message, so the page receives the bare text (the data
// folder's text, or the system's I/O error text) without a prefix.

#include "base/json.h"
#include "base/result.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorn {

enum class PageFile {
    Preferences,
    Layouts,
};

// "preferences.json" or "layouts.json".
std::string_view page_file_name(PageFile file);

// What get_preferences answers when preferences.json is missing or is not JSON. Its theme is
// "dark", which the page resolves to its default theme; the page's own defaults say "vorn".
Json fallback_preferences();
// What get_layouts answers when layouts.json is missing or is not JSON.
Json fallback_layouts();

// The largest on-disk form stored or read: a page gone wrong must not fill the disk, nor make every start
// read a huge file.
constexpr size_t max_page_file_bytes = 1 << 20;

// The program's reads and saves of the two files (one instance, in AppState): reads and saves of
// one file are serialised, and each file's last known usability is kept, so that a save need not
// read it again first.
class PageFiles {
public:
    // The stored value, unchanged whatever its kind, or the built-in value when the file does not
    // exist (or cannot be examined). Nothing is written. A file that is there but cannot be used (not
    // a regular file, larger than max_page_file_bytes, not UTF-8, not JSON, nested deeper than
    // max_json_depth) is set aside (set_aside.h) so that no later save replaces it, and the read fails
    // with "{file name} could not be read ({reason}); it was set aside as {name} and the defaults are
    // used"; from then on the file is missing and reads answer the built-in value.
    Result<Json> load(PageFile file);

    // Replaces the file with the value in its on-disk form. A file there that cannot be used is set
    // aside first (the save is refused when that fails). The data folder is created when missing;
    // the file is written to a temporary file beside it and renamed over it, so a reader never sees
    // half a file and two saves of one file never interleave. A value whose on-disk form is larger
    // than max_page_file_bytes is refused ("{file name} would be {n} bytes, more than the 1048576
    // allowed") and the file stays as it was.
    Result<void> store(PageFile file, Json const& value);

private:
    // Whether this program has found the file usable (or missing) since it last looked.
    struct FileState {
        std::mutex mutex;
        bool known_usable = false;
    };
    // Per path: the data folder follows the environment (the tests change it).
    FileState& state_of(std::filesystem::path const& path);

    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<FileState>> m_states;
};

// The on-disk form: two spaces per level, object members sorted by name at every depth, no
// newline at the end.
std::string page_file_text(Json const& value);

}
