#include "agent/skill_detector.h"

#include "platform/known_folders.h"

namespace vorn {

namespace {

constexpr size_t max_name_length = 255;

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

bool has_letter(std::string_view run)
{
    for (char c : run)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

}

SkillSet scan_skills_dir(std::filesystem::path const& folder)
{
    SkillSet skills;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return skills;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // symlink_status: a link to a folder is not a skill folder.
        std::error_code status_error;
        auto status = it->symlink_status(status_error);
        if (status_error || !std::filesystem::is_directory(status))
            continue;
        std::error_code exists_error;
        if (!std::filesystem::exists(it->path() / "SKILL.md", exists_error))
            continue;
        skills.insert(it->path().filename().string());
    }
    return skills;
}

SkillSet discover_skills(AgentType type, std::optional<std::filesystem::path> const& workspace)
{
    char const* dot_folder = type == AgentType::Codex ? ".codex" : ".claude";
    SkillSet skills;
    if (auto home = home_dir())
        skills.merge(scan_skills_dir(*home / dot_folder / "skills"));
    if (workspace)
        skills.merge(scan_skills_dir(*workspace / dot_folder / "skills"));
    return skills;
}

std::vector<PtyEvent> SkillDetector::analyze(std::string_view text)
{
    std::string input = std::move(m_carry);
    m_carry.clear();
    input.append(text);

    std::vector<PtyEvent> events;
    size_t i = 0;
    while (i < input.size()) {
        if (input[i] != '/') {
            ++i;
            continue;
        }
        size_t start = i + 1;
        size_t end = start;
        while (end < input.size() && is_name_char(input[end]))
            ++end;
        if (end == input.size()) {
            // A name longer than any folder name can be is no skill; not carrying it keeps a
            // flood of name characters from growing the carry.
            if (end - start <= max_name_length)
                m_carry = input.substr(i);
            break;
        }
        std::string_view run(input.data() + start, end - start);
        if (!run.empty() && has_letter(run) && !m_skills.empty() && m_skills.contains(std::string(run)))
            events.push_back(SkillInvoked {std::string(run)});
        // The character that ended the run is looked at again: another slash starts a new name.
        i = end;
    }
    return events;
}

}
