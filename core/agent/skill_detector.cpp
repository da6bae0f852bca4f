#include "agent/skill_detector.h"

#include "platform/known_folders.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

constexpr size_t max_name_length = 255;

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Names of 63 characters and more share one length slot; first letters are told apart by their
// low six bits, which differ among the name characters.
size_t shape_of(std::string_view name) { return std::min<size_t>(name.size(), 63) * 64 + (name[0] & 63); }

// The next slash from this place on, sixteen or eight bytes looked at a time: in output slashes
// come every few dozen bytes (paths), too close together for a library search to pay its start.
// Given the few letters the skills' names begin with, the sixteen-byte steps pass over slashes
// that no such letter follows; the caller looks at the letter after each slash it gets anyway.
size_t find_slash(std::string_view text, size_t from, std::span<char const> first_letters)
{
    size_t i = from;
#if defined(__SSE2__)
    __m128i const slashes = _mm_set1_epi8('/');
    for (; i + 17 <= text.size(); i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<__m128i const*>(text.data() + i));
        int marks = _mm_movemask_epi8(_mm_cmpeq_epi8(block, slashes));
        if (marks && !first_letters.empty()) {
            __m128i next = _mm_loadu_si128(reinterpret_cast<__m128i const*>(text.data() + i + 1));
            __m128i starts = _mm_setzero_si128();
            for (char letter : first_letters)
                starts = _mm_or_si128(starts, _mm_cmpeq_epi8(next, _mm_set1_epi8(letter)));
            marks &= _mm_movemask_epi8(starts);
        }
        if (marks)
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(marks)));
    }
#endif
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        uint64_t v = word ^ (ones * '/');
        // The lowest marked byte is exactly the first slash.
        if (uint64_t marks = (v - ones) & ~v & highs)
            return i + static_cast<size_t>(std::countr_zero(marks)) / 8;
    }
    for (; i < text.size(); ++i)
        if (text[i] == '/')
            return i;
    return std::string_view::npos;
}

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

SkillDetector::SkillDetector(SkillSet skills)
    : m_skills(std::move(skills))
{
    for (auto const& name : m_skills)
        if (!name.empty()) {
            m_shapes.set(shape_of(name));
            m_first_letters.set(static_cast<unsigned char>(name[0]));
        }
    for (size_t letter = 0; letter < m_first_letters.size(); ++letter)
        if (m_first_letters.test(letter))
            m_few_first_letters.push_back(static_cast<char>(letter));
    if (m_few_first_letters.size() > 4)
        m_few_first_letters.clear();
}

std::vector<PtyEvent> SkillDetector::analyze(std::string_view text)
{
    std::vector<PtyEvent> events;
    if (m_skills.empty())
        return events;
    auto look_up = [&](std::string_view run) {
        if (!run.empty() && m_shapes.test(shape_of(run)) && has_letter(run) && m_skills.contains(run))
            events.push_back(SkillInvoked {std::string(run)});
    };

    size_t i = 0;
    if (!m_carry.empty()) {
        // The carry is a slash and the start of a name; the name may go on in this text.
        size_t end = 0;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        size_t length = m_carry.size() - 1 + end;
        if (end == text.size()) {
            if (length <= max_name_length)
                m_carry.append(text);
            else
                m_carry.clear();
            return events;
        }
        m_carry.append(text.substr(0, end));
        look_up(std::string_view(m_carry).substr(1));
        m_carry.clear();
        // The character that ended the name is looked at again below.
        i = end;
    }

    while (i < text.size()) {
        auto slash = find_slash(text, i, m_few_first_letters);
        if (slash == std::string_view::npos)
            break;
        size_t start = slash + 1;
        // A run that no skill's name starts like is passed over without being measured.
        if (start < text.size() && !m_first_letters.test(static_cast<unsigned char>(text[start]))) {
            i = start;
            continue;
        }
        size_t end = start;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        if (end == text.size()) {
            // A name longer than any folder name can be is no skill; not carrying it keeps a
            // flood of name characters from growing the carry.
            if (end - start <= max_name_length)
                m_carry.assign(text.substr(slash));
            break;
        }
        look_up(text.substr(start, end - start));
        // The character that ended the run is looked at again: another slash starts a new name.
        i = end;
    }
    return events;
}

}
