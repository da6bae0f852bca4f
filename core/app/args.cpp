/*
 * Reads a command's named arguments out of a JSON object and converts each to the C++ type asked
 * for, or returns an error. The readers get their value through find, which keeps an absent key
 * apart from a present one, and check its type and range before converting. Plain readers refuse
 * an absent key; the optional ones take both an absent key and null as no value. What the readers
 * return are copies, independent of the JSON object.
 */
#include "app/args.h"

#include "base/file_io.h"
#include "base/json_type_text.h"
#include "base/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// The largest integer a script's number holds exactly, so a count the page sends is never rounded.
constexpr uint64_t max_exact_script_integer = uint64_t {1} << 53;

// An integer in [0, max] or the reader's text for why it is not one.
std::optional<std::string> check_unsigned(Json const& value, uint64_t max, std::string_view type_name)
{
    // Parsed text gives non-negative numbers the unsigned type; values built in code may carry
    // them as signed. Both count by their value.
    bool in_range = value.is_number_unsigned() ? value.get<uint64_t>() <= max
        : value.is_number_integer()            ? value.get<int64_t>() >= 0 && static_cast<uint64_t>(value.get<int64_t>()) <= max
                                               : false;
    if (in_range)
        return std::nullopt;
    // A whole number outside the range, such as 70000 for a u16, is reported as a wrong value; 3.5
    // or a text is reported as a wrong type.
    if (value.is_number_integer())
        return "invalid value: " + unexpected_json_form(value) + ", expected " + std::string(type_name);
    return describe_unexpected(value, type_name);
}

// A text that reaches a program's arguments, a path or a system call would end at its first NUL
// byte there: git would be given "main" for "main\0--force". Such a text is refused, never cut.
std::optional<std::string> refuse_nul(Json const& value)
{
    // get_ref throws on a value that is not a string, so callers test is_string first.
    auto const& text = value.get_ref<std::string const&>();
    if (text.find('\0') == std::string::npos)
        return std::nullopt;
    return "invalid value: " + unexpected_json_form(value) + ", expected a string without NUL characters";
}

}

// There are three outcomes: an error for an undeclared key, a null pointer for an absent one, or a
// pointer into the object. That pointer is good only while the object lives unchanged.
Result<Json const*> Args::find(std::string_view key) const
{
    if (m_checks_declared && std::find(m_declared.begin(), m_declared.end(), key) == m_declared.end()) {
        auto fault = "argument `" + std::string(key) + "` is not declared";
        log_error("vorn_lib::commands", std::string(m_command) + " reads an " + fault);
        return AppError::message("Internal error in " + std::string(m_command) + ": " + fault);
    }
    // Arguments that are no object at all count as having no keys, so the optional readers still
    // work and the plain ones report a missing key.
    if (!m_object.is_object())
        return nullptr;
    auto it = m_object.find(key);
    return it == m_object.end() ? nullptr : &*it;
}

AppError Args::invalid(std::string_view key, std::string const& why) const
{
    return AppError::message(
        "invalid args `" + std::string(key) + "` for command `" + std::string(m_command) + "`: " + why);
}

AppError Args::missing(std::string_view key) const
{
    return invalid(key, "command " + std::string(m_command) + " missing required key " + std::string(key));
}

Result<std::string> Args::text(std::string_view key) const
{
    // TRY leaves the function with find's error, so a null pointer after it can only mean an
    // absent key.
    auto const* value = TRY(find(key));
    if (!value)
        return missing(key);
    // A null stops here as a wrong type; only optional_text takes it as no value.
    if (!value->is_string())
        return invalid(key, describe_unexpected(*value, "a string"));
    if (auto why = refuse_nul(*value))
        return invalid(key, *why);
    return value->get<std::string>();
}

Result<std::string> Args::folder(std::string_view key) const
{
    // Reading through text means that a path with a NUL byte is refused before its form is looked
    // at.
    auto path = TRY(text(key));
    TRY(require_absolute_path(path));
    return path;
}

Result<std::string> Args::terminal_input(std::string_view key) const
{
    auto const* value = TRY(find(key));
    if (!value)
        return missing(key);
    if (!value->is_string())
        return invalid(key, describe_unexpected(*value, "a string"));
    // Unlike text, this lets NUL through: in a terminal it is a real key, sent by Ctrl+@.
    return value->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const
{
    auto const* value = TRY(find(key));
    // An empty string is not null, so it comes back as a value.
    if (!value || value->is_null())
        return std::optional<std::string>();
    if (!value->is_string())
        return invalid(key, describe_unexpected(*value, "a string"));
    if (auto why = refuse_nul(*value))
        return invalid(key, *why);
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<bool>> Args::optional_bool(std::string_view key) const
{
    auto const* value = TRY(find(key));
    if (!value || value->is_null())
        return std::optional<bool>();
    // Nothing is converted: 0, 1 and "true" are refused.
    if (!value->is_boolean())
        return invalid(key, describe_unexpected(*value, "a boolean"));
    return std::optional<bool>(value->get<bool>());
}

Result<uint16_t> Args::u16(std::string_view key) const
{
    auto const* value = TRY(find(key));
    if (!value)
        return missing(key);
    // The range has to be checked before the cast below, which would turn 65536 into 0.
    if (auto why = check_unsigned(*value, std::numeric_limits<uint16_t>::max(), "u16"))
        return invalid(key, *why);
    return static_cast<uint16_t>(value->get<uint64_t>());
}

Result<std::optional<uint16_t>> Args::optional_u16(std::string_view key) const
{
    auto const* value = TRY(find(key));
    // A 0 is a value like any other here; only null and an absent key give none.
    if (!value || value->is_null())
        return std::optional<uint16_t>();
    if (auto why = check_unsigned(*value, std::numeric_limits<uint16_t>::max(), "u16"))
        return invalid(key, *why);
    return std::optional<uint16_t>(static_cast<uint16_t>(value->get<uint64_t>()));
}

namespace {
// NUL is refused in lists of arguments; the texts of the session's maps only go into a JSON file,
// which keeps every character.
enum class Nul { Refused,
    Kept };

// Appends the items to out and returns the reason when one is refused. By then out may hold the
// items before the bad one, so callers drop it on failure.
std::optional<std::string> read_text_list(Json const& value, std::vector<std::string>& out, Nul nul = Nul::Refused)
{
    if (!value.is_array())
        return describe_unexpected(value, "a sequence");
    out.reserve(value.size());
    for (auto const& item : value) {
        if (!item.is_string())
            return describe_unexpected(item, "a string");
        if (auto why = nul == Nul::Refused ? refuse_nul(item) : std::nullopt)
            return why;
        out.push_back(item.get<std::string>());
    }
    return std::nullopt;
}
}

Result<std::vector<std::string>> Args::text_list(std::string_view key) const
{
    // An empty array is a valid empty list; only an absent key is missing.
    auto const* value = TRY(find(key));
    if (!value)
        return missing(key);
    std::vector<std::string> list;
    if (auto why = read_text_list(*value, list))
        return invalid(key, *why);
    return list;
}

Result<std::optional<std::vector<std::string>>> Args::optional_text_list(std::string_view key) const
{
    auto const* value = TRY(find(key));
    // Callers can tell "not given" from an empty list, since [] gives a list without items.
    if (!value || value->is_null())
        return std::optional<std::vector<std::string>>();
    std::vector<std::string> list;
    if (auto why = read_text_list(*value, list))
        return invalid(key, *why);
    return std::optional<std::vector<std::string>>(std::move(list));
}

Result<std::string> Args::bytes(std::string_view key) const
{
    auto const* value = TRY(find(key));
    if (!value)
        return missing(key);
    // The bytes come as an array of numbers: [27, 91, 65] gives the three bytes of the cursor-up
    // sequence. The result may hold NUL and need not be valid UTF-8.
    if (!value->is_array())
        return invalid(key, describe_unexpected(*value, "a sequence"));
    std::string bytes;
    bytes.reserve(value->size());
    for (auto const& item : *value) {
        if (auto why = check_unsigned(item, std::numeric_limits<uint8_t>::max(), "u8"))
            return invalid(key, *why);
        // A number above 127 may become a negative char, but its eight bits stay the same.
        bytes += static_cast<char>(item.get<uint64_t>());
    }
    return bytes;
}

Result<std::optional<std::map<std::string, std::string>>> Args::optional_text_map(std::string_view key) const
{
    using Map = std::map<std::string, std::string>;
    auto const* value = TRY(find(key));
    if (!value || value->is_null())
        return std::optional<Map>();
    if (!value->is_object())
        return invalid(key, describe_unexpected(*value, "a map"));
    Map map;
    for (auto const& [name, item] : value->items()) {
        // One item of another type, null included, fails the whole map; no partial map is
        // returned.
        if (!item.is_string())
            return invalid(key, describe_unexpected(item, "a string"));
        map.emplace(name, item.get<std::string>());
    }
    return std::optional<Map>(std::move(map));
}

Result<std::map<std::string, uint64_t>> Args::count_map(std::string_view key) const
{
    auto const* value = TRY(find(key));
    if (!value)
        return missing(key);
    if (!value->is_object())
        return invalid(key, describe_unexpected(*value, "a map"));
    std::map<std::string, uint64_t> map;
    for (auto const& [name, item] : value->items()) {
        // 9007199254740992, which is 2 to the power of 53, is still accepted; one more is refused.
        if (auto why = check_unsigned(item, max_exact_script_integer, "u64"))
            return invalid(key, *why);
        map.emplace(name, item.get<uint64_t>());
    }
    return map;
}

Result<std::optional<std::map<std::string, std::vector<std::string>>>> Args::optional_text_list_map(
    std::string_view key) const
{
    using Map = std::map<std::string, std::vector<std::string>>;
    auto const* value = TRY(find(key));
    if (!value || value->is_null())
        return std::optional<Map>();
    if (!value->is_object())
        return invalid(key, describe_unexpected(*value, "a map"));
    Map map;
    for (auto const& [name, item] : value->items()) {
        std::vector<std::string> list;
        // Each name has a list of its own. A null in place of a list is refused, although null for
        // the whole map means no value.
        if (auto why = read_text_list(item, list, Nul::Kept))
            return invalid(key, *why);
        map.emplace(name, std::move(list));
    }
    return std::optional<Map>(std::move(map));
}

Json Args::any(std::string_view key) const
{
    // An absent key, a null and an undeclared key all give null here. For the undeclared one the
    // error is dropped, and only find's log entry tells of it.
    auto value = find(key);
    return value && *value ? **value : Json(nullptr);
}

Result<Json> Args::required_any(std::string_view key) const
{
    auto const* value = TRY(find(key));
    // Only absence is an error: a null that was sent is returned as a JSON null, for the caller to
    // judge.
    if (!value)
        return missing(key);
    return *value;
}

}
