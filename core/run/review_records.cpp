#include "run/review_records.h"

#include "base/file_io.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "platform/known_folders.h"

namespace vorn {

namespace fs = std::filesystem;

Json to_json(GstackData const& data) { return Json {{"reviews", data.reviews}, {"skillHistory", data.skill_history}}; }

namespace {

// The review tool's record files grow a line per review or skill use; a larger one is not read.
constexpr size_t max_review_records_bytes = 16 << 20;

void remove_all(std::string& text, std::string_view part)
{
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

std::string replace_slashes(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '-');
    return text;
}

// git's standard output in the workspace, whatever its exit; only a failure to start counts.
Result<std::string> git_output(fs::path const& workspace, GitArguments arguments, std::string_view what)
{
    auto output = start_git(workspace, std::move(arguments));
    if (!output)
        return AppError::message(std::string(what) + output.error().detail);
    return std::move(output->stdout_text);
}

Result<Json> read_records(fs::path const& file, std::string_view what)
{
    std::error_code ec;
    if (!fs::exists(file, ec))
        return Json::array();
    auto text = read_regular_file(file, max_review_records_bytes);
    if (!text)
        return AppError::message(std::string(what) + text.error().detail);
    return parse_json_lines(*text);
}

}

std::string project_slug(std::string_view remote_url)
{
    std::string slug(remote_url);
    while (slug.ends_with(".git"))
        slug.resize(slug.size() - 4);
    remove_all(slug, "git@github.com:");
    remove_all(slug, "https://github.com/");
    remove_all(slug, "http://github.com/");
    return replace_slashes(std::move(slug));
}

bool is_safe_slug(std::string_view slug)
{
    return !slug.empty() && slug != "." && slug != ".." && slug.find('/') == std::string_view::npos
        && slug.find('\0') == std::string_view::npos;
}

Json parse_json_lines(std::string_view text)
{
    Json records = Json::array();
    for (auto line : split_lines(text)) {
        if (trim_white_space(line).empty())
            continue;
        auto value = Json::parse(line, nullptr, false);
        if (!value.is_discarded())
            records.push_back(std::move(value));
    }
    return records;
}

Result<GstackData> read_gstack_data(fs::path const& workspace)
{
    auto home = home_dir();
    if (!home)
        return AppError::message("Cannot determine home directory");
    auto base = *home / ".gstack";

    auto remotes = TRY(git_output(workspace, {"remote"}, "git remote: "));
    auto lines = split_lines(remotes);
    std::string remote = "origin";
    if (!lines.empty() && std::find(lines.begin(), lines.end(), "origin") == lines.end())
        remote = std::string(lines.front());
    std::string url;
    if (!remote.starts_with('-'))
        url = trimmed(TRY(git_output(workspace, {"remote", "get-url", remote}, "git remote: ")));
    auto branch = replace_slashes(trimmed(TRY(git_output(workspace, {"rev-parse", "--abbrev-ref", "HEAD"}, "git branch: "))));

    GstackData data;
    // Names made from the remote and the branch never lead out of the pack's folder.
    auto slug = project_slug(url);
    if (is_safe_slug(slug) && is_safe_slug(branch))
        data.reviews = TRY(read_records(base / "projects" / slug / (branch + "-reviews.jsonl"), "read reviews: "));

    auto folder_name = workspace.filename().string();
    if (folder_name.empty())
        folder_name = workspace.parent_path().filename().string();
    auto history = TRY(read_records(base / "analytics" / "skill-usage.jsonl", "read skills: "));
    for (auto& record : history) {
        auto repo = record.is_object() ? record.find("repo") : record.end();
        if (record.is_object() && repo != record.end() && repo->is_string() && repo->get<std::string>() == folder_name)
            data.skill_history.push_back(std::move(record));
    }
    return data;
}

}
