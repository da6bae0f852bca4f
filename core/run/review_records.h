#pragma once
// The records an outside review skill pack keeps under ~/.gstack: the reviews of the workspace's
// current branch and the skill-usage history of its repository. Read only, passed on unchanged.

#include "base/json.h"
#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

struct GstackData {
    Json reviews = Json::array();
    Json skill_history = Json::array();
};

Json to_json(GstackData const& data); // {"reviews": [...], "skillHistory": [...]}

// The project slug of a remote URL: ".git" suffixes removed, GitHub's ssh and web prefixes
// removed, "/" turned into "-" (https://github.com/acme/widget.git -> acme-widget).
std::string project_slug(std::string_view remote_url);

// Whether a slug can name a file or folder inside the pack's folder: not empty, not "." or "..",
// no separator.
bool is_safe_slug(std::string_view slug);

// The JSON values of a JSON-lines text, in order; blank lines and lines that do not parse skipped.
Json parse_json_lines(std::string_view text);

// Fails with "Cannot determine home directory", "git remote: {}", "git branch: {}",
// "read reviews: {}", "read skills: {}".
Result<GstackData> read_gstack_data(std::filesystem::path const& workspace);

}
