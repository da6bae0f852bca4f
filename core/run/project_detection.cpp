#include "run/project_detection.h"

#include "base/file_io.h"
#include "base/log.h"

#include <algorithm>

namespace vorn {

namespace fs = std::filesystem;

Json to_json(ProjectInfo const& info)
{
    Json scripts = Json::array();
    for (auto const& script : info.scripts)
        scripts.push_back(Json {{"name", script.name}, {"command", script.command}});
    return Json {{"scripts", std::move(scripts)}, {"project_type", info.project_type}};
}

uint8_t script_priority(std::string_view name)
{
    if (name == "dev")
        return 0;
    if (name == "start")
        return 1;
    if (name == "serve")
        return 2;
    if (name == "build")
        return 3;
    if (name == "test")
        return 4;
    return 10;
}

std::string shell_word(std::string_view text)
{
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == ':' || c == '.' || c == '/' || c == '@' || c == '+' || c == '=' || c == ',';
    };
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain))
        return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {

bool entry_exists(fs::path const& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// A marker file's text. A repository can hold anything under these names (a link to a device, a
// FIFO, a huge file): only a regular file of modest size is read, and nothing waits.
std::optional<std::string> project_file_text(fs::path const& file)
{
    auto text = read_regular_file(file, max_project_file_bytes);
    if (!text) {
        log_info("vorn_lib::run", file.string() + ": not a project file (" + text.error().shown() + ")");
        return std::nullopt;
    }
    return std::move(*text);
}

std::string npm_run_command(std::string const& name)
{
    // A name that npm would take for one of its own options is given after "--".
    return (name.starts_with("-") ? "npm run -- " : "npm run ") + shell_word(name);
}

std::vector<ProjectScript> package_scripts(fs::path const& file)
{
    std::vector<ProjectScript> scripts;
    auto text = project_file_text(file);
    if (!text)
        return scripts;
    auto parsed = parse_json(*text).value_or(Json());
    if (!parsed.is_object())
        return scripts;
    auto found = parsed.find("scripts");
    if (found == parsed.end() || !found->is_object())
        return scripts;
    // The JSON object is held sorted by key, so the names come in byte order.
    for (auto const& [name, value] : found->items())
        if (value.is_string())
            scripts.push_back(ProjectScript {name, npm_run_command(name)});
    std::stable_sort(scripts.begin(), scripts.end(),
        [](auto const& a, auto const& b) { return script_priority(a.name) < script_priority(b.name); });
    return scripts;
}

}

ProjectInfo detect_project_scripts(fs::path const& folder)
{
    if (entry_exists(folder / "package.json")) {
        if (auto scripts = package_scripts(folder / "package.json"); !scripts.empty())
            return ProjectInfo {std::move(scripts), "node"};
    }
    if (entry_exists(folder / "Cargo.toml")) {
        std::vector<ProjectScript> scripts {{"run", "cargo run"}, {"build", "cargo build"}, {"test", "cargo test"}};
        auto text = project_file_text(folder / "Cargo.toml");
        if (text && text->find("tauri") != std::string::npos)
            scripts.insert(scripts.begin(), ProjectScript {"tauri dev", "cargo tauri dev"});
        return ProjectInfo {std::move(scripts), "rust"};
    }
    if (entry_exists(folder / "Makefile"))
        return ProjectInfo {{{"make", "make"}}, "make"};
    return ProjectInfo {{}, "unknown"};
}

}
