#include "session/preferences_store.h"

#include "base/file_io.h"
#include "platform/known_folders.h"
#include "session/set_aside.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

namespace {

// The page shows these texts as they are, so the kind's prefix is dropped.
AppError bare(AppError const& error) { return AppError::message(error.detail); }

// The text of the reader that the page's files were first written for, kept so the page sees
// the same words for a file that is not UTF-8.
constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";

bool is_valid_utf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code_point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

Result<std::filesystem::path> page_file_path(PageFile file)
{
    auto folder = app_data_dir();
    if (!folder)
        return bare(folder.error());
    return *folder / page_file_name(file);
}

}

std::string_view page_file_name(PageFile file)
{
    return file == PageFile::Preferences ? "preferences.json" : "layouts.json";
}

Json fallback_preferences()
{
    return Json {
        {"agentDefaults", {{"agentType", "ClaudeCode"}, {"model", "claude"}, {"workspace", ""}}},
        {"autoCheckUpdates", true},
        {"crashFeedEnabled", true},
        {"defaultPreset", "default"},
        {"fontSize", 13},
        {"lastRunCommands", Json::object()},
        {"recentWorkspaces", Json::array()},
        {"shortcuts", {{"commandPalette", "mod+k"}, {"focusChat", "mod+1"}, {"focusDiff", "mod+2"}}},
        {"theme", "dark"},
    };
}

Json fallback_layouts() { return Json {{"activePreset", "default"}, {"presets", Json::object()}}; }

namespace {

// The stored value, or why the file that is there cannot be used.
struct StoredValue {
    std::optional<Json> value; // nothing when the file is missing or unusable
    std::optional<std::string> unusable;
};

StoredValue read_stored_value(std::filesystem::path const& path)
{
    std::error_code ec;
    // A path that cannot be examined counts as missing, like one that does not exist.
    if (!std::filesystem::exists(path, ec) || ec)
        return {};
    auto text = read_regular_file(path, max_page_file_bytes);
    if (!text)
        return {std::nullopt, text.error().detail};
    if (!is_valid_utf8(*text))
        return {std::nullopt, std::string(invalid_utf8_text)};
    auto value = parse_json(*text);
    if (!value)
        return {std::nullopt, "not JSON, or nested deeper than " + std::to_string(max_json_depth) + " levels"};
    return {std::move(value), std::nullopt};
}

// Moves an unusable file aside, so that no later save replaces it, and says so.
AppError set_aside_text(PageFile file, std::filesystem::path const& path, std::string const& reason)
{
    auto name = std::string(page_file_name(file));
    auto aside = set_file_aside(path);
    if (!aside)
        return AppError::message(name + " could not be read (" + reason + ") and could not be set aside: " + aside.error().detail);
    return AppError::message(name + " could not be read (" + reason + "); it was set aside as "
        + aside->filename().string() + " and the defaults are used");
}

}

PageFiles::FileState& PageFiles::state_of(std::filesystem::path const& path)
{
    std::lock_guard lock(m_mutex);
    auto& slot = m_states[path.string()];
    if (!slot)
        slot = std::make_unique<FileState>();
    return *slot;
}

Result<Json> PageFiles::load(PageFile file)
{
    auto path = TRY(page_file_path(file));
    auto& state = state_of(path);
    std::lock_guard lock(state.mutex);
    auto stored = read_stored_value(path);
    if (stored.unusable) {
        state.known_usable = false;
        return set_aside_text(file, path, *stored.unusable);
    }
    state.known_usable = true;
    if (!stored.value)
        return file == PageFile::Preferences ? fallback_preferences() : fallback_layouts();
    return std::move(*stored.value);
}

Result<void> PageFiles::store(PageFile file, Json const& value)
{
    auto text = page_file_text(value);
    if (text.size() > max_page_file_bytes)
        return AppError::message(std::string(page_file_name(file)) + " would be " + std::to_string(text.size())
            + " bytes, more than the " + std::to_string(max_page_file_bytes) + " allowed");
    auto path = TRY(page_file_path(file));
    auto& state = state_of(path);
    std::lock_guard lock(state.mutex);
    // A file nobody could read is never replaced: it goes aside first, or the save is refused.
    if (!state.known_usable) {
        if (auto stored = read_stored_value(path); stored.unusable)
            if (auto aside = set_file_aside(path); !aside)
                return AppError::message(std::string(page_file_name(file)) + " could not be read (" + *stored.unusable
                    + ") and could not be set aside: " + aside.error().detail);
    }
    auto written = write_file_atomic(path, text);
    if (!written)
        return bare(written.error());
    state.known_usable = true;
    return {};
}

std::string page_file_text(Json const& value)
{
    // Json keeps object members in a std::map, so they come out sorted by byte value at every
    // depth whatever order the page sent them in.
    return dump_json(value, 2);
}

}
