/*
 * Picks names for new worktree folders and turns such names into display titles.
 * unique_worktree_dir asks StarterNames for a name and falls back to wider choices while the
 * folder is taken; a marker file in the data folder tells StarterNames whether to begin with the
 * ordered names. Random picks share one engine per thread. Titles go through a small UTF-8 decoder
 * and encoder, so that a first letter outside ASCII can be upper-cased too.
 */
#include "worktree/starter_names.h"

#include "base/file_io.h"
#include "base/ignore_error.h"
#include "base/uuid.h"

#include <algorithm>
#include <random>

namespace vorn {

namespace fs = std::filesystem;

namespace {

std::mt19937& random_engine()
{
    // One engine per thread needs no lock, and random_device is read only when a thread first
    // draws.
    thread_local std::mt19937 engine {std::random_device {}()};
    return engine;
}

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Decodes the first code point of text; the length is 0 for an empty text and 1 for a byte that
// starts no valid sequence (which is then left as it is).
std::pair<char32_t, size_t> first_code_point(std::string_view text)
{
    if (text.empty())
        return {0, 0};
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    // The high bits of the lead byte give the length; a continuation byte (0x80 to 0xBF) cannot
    // lead and gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
        : (lead >> 4) == 0xE                             ? 3
        : (lead >> 3) == 0x1E                            ? 4
                                                         : 0;
    if (length == 0 || length > text.size())
        return {lead, 1};
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F)
        : length == 3                                 ? (lead & 0x0F)
                                                      : (lead & 0x07);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {lead, 1};
        // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives
        // 0xE9.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return {value, length};
}

// The upper-case form of one character for the scripts a folder name can plausibly hold (Latin,
// Greek, Cyrillic). Folder names are starter names or UUIDs, so this never needs the whole
// Unicode table; other characters stay as they are.
std::string upper_case(char32_t c)
{
    std::string out;
    // Handled apart because its upper-case form is two letters, which the single code point below
    // cannot hold.
    if (c == U'ß') {
        out = "SS";
        return out;
    }
    // Some ranges shift by a fixed distance; in others the two cases alternate, so parity tells
    // them apart: 0x101 becomes 0x100, but from 0x139 the even one is lower case and 0x13A becomes
    // 0x139. The division sign 0xF7 and the final sigma 0x3C2 are left out because subtracting
    // 0x20 gives no capital of theirs.
    char32_t upper = c;
    if (c >= U'a' && c <= U'z')
        upper = c - 0x20;
    else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        upper = c - 0x20;
    else if (c == 0xFF)
        upper = 0x178;
    else if (c >= 0x100 && c <= 0x137 && (c & 1))
        upper = c - 1;
    else if (c >= 0x139 && c <= 0x148 && !(c & 1))
        upper = c - 1;
    else if (c >= 0x14A && c <= 0x177 && (c & 1))
        upper = c - 1;
    else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        upper = c - 0x20;
    else if (c >= 0x430 && c <= 0x44F)
        upper = c - 0x20;
    else if (c >= 0x450 && c <= 0x45F)
        upper = c - 0x50;
    append_utf8(out, upper);
    return out;
}

}

bool starter_names_first_use(fs::path const& data_dir)
{
    auto marker = data_dir / starter_names_marker;
    if (path_entry_exists(marker))
        return false;
    // Written before the first name is handed out, so a process that ends after two names has
    // still used up the ordered start.
    ignore_error(write_file_atomic(marker, "", Durability::Unsynced), "without the marker the next start shuffles the names again");
    return true;
}

std::vector<std::string> shuffled_starter_names()
{
    std::vector<std::string> names(starter_name_list.begin(), starter_name_list.end());
    std::shuffle(names.begin(), names.end(), random_engine());
    return names;
}

std::string StarterNames::next(fs::path const& data_dir)
{
    // Concurrent first callers wait here until the flag is set, so the plain bool can be read
    // below without a lock.
    std::call_once(m_first_use_once, [&] { m_first_use = starter_names_first_use(data_dir); });
    // fetch_add answers the count before this call, so calls 0 to 3 give elephant, buffalo,
    // giraffe and rhino, even across threads.
    unsigned call = m_calls.fetch_add(1);
    if (m_first_use && call <= 3)
        return std::string(starter_name_list[call]);
    std::uniform_int_distribution<size_t> pick(0, starter_name_list.size() - 1);
    return std::string(starter_name_list[pick(random_engine())]);
}

std::string unique_worktree_dir(fs::path const& repository, fs::path const& data_dir, StarterNames& names)
{
    auto base = repository / ".worktrees" / "vorn";
    // Asked once only: a taken name still uses up its turn, and the next call moves on to the
    // following one.
    auto first = names.next(data_dir);
    if (!path_entry_exists(base / first))
        return first;
    // Walking a shuffled full list tries each name once, so the search ends; repeated random draws
    // might not.
    for (auto const& name : shuffled_starter_names()) {
        if (!path_entry_exists(base / name))
            return name;
    }
    // Every starter name is taken by now. One stem is kept for all 98 suffixes, and the UUID after
    // them is not tested on disk.
    auto stem = shuffled_starter_names().front();
    for (int n = 2; n <= 99; ++n) {
        auto name = stem + "-" + std::to_string(n);
        if (!path_entry_exists(base / name))
            return name;
    }
    return new_uuid_v4();
}

std::string title_case_words(std::string_view text)
{
    std::string out;
    bool first_part = true;
    size_t start = 0;
    while (true) {
        size_t hyphen = text.find('-', start);
        auto part = text.substr(start, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start);
        if (!first_part)
            out += ' ';
        if (first_part) {
            auto [code_point, length] = first_code_point(part);
            // A byte that is not valid UTF-8 is copied raw below, because upper_case would encode
            // it as a two-byte character. An empty first part has length 0 and adds nothing.
            if (length > 1 || (length == 1 && code_point < 0x80))
                out += upper_case(code_point);
            else if (length == 1)
                out += part[0];
            out += part.substr(length);
        } else {
            out += part;
        }
        first_part = false;
        // Tested after the part is added, so a trailing hyphen still yields an empty last part:
        // "a-" becomes "A" and a blank.
        if (hyphen == std::string_view::npos)
            break;
        start = hyphen + 1;
    }
    return out;
}

}
