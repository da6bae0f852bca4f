#pragma once
// Recognises when an agent invokes one of the user's skills: a slash followed by a skill's name
// (lower-case letters, digits and dashes), where a skill is a folder holding a SKILL.md file under
// the agent program's skills folders in the home folder and in the workspace.

#include "agent/agent_info.h"
#include "terminal/pty_event.h"

#include <bitset>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorn {

// Looked up by string_view: a name found in the output is compared without being copied.
struct SkillNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view> {}(name); }
};
using SkillSet = std::unordered_set<std::string, SkillNameHash, std::equal_to<>>;

// The names of the folders directly inside folder that hold a SKILL.md (symbolic links to folders
// do not count). A folder that cannot be listed gives none.
SkillSet scan_skills_dir(std::filesystem::path const& folder);

// ~/.claude/skills (or ~/.codex/skills for Codex) and the same under the workspace, united.
SkillSet discover_skills(AgentType type, std::optional<std::filesystem::path> const& workspace);

class SkillDetector : public OutputAnalyzer {
public:
    explicit SkillDetector(SkillSet skills);

    std::vector<PtyEvent> analyze(std::string_view text) override;

    SkillSet const& skills() const { return m_skills; }

private:
    // A slash and the name characters after it at the very end of the last text: the name may
    // continue in the next read.
    std::string m_carry;
    SkillSet m_skills;
    // Which (length, first letter) pairs some skill has: most runs after a slash in the output
    // (paths, dates) are ruled out by it without hashing them.
    std::bitset<64 * 64> m_shapes;
    std::bitset<256> m_first_letters;
    // The same letters when they are few (else none): slashes are then looked for with them.
    std::vector<char> m_few_first_letters;
};

}
