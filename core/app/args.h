#pragma once
// Reads a command's arguments from the page's JSON object. Each read either yields the value or
// the exact rejection text the page gets: "invalid args `{key}` for command `{name}`: {why}".
// Handlers read every argument first, before they change anything. Texts and lists of texts
// holding a NUL character are refused (a program's argument or a path would end there); only
// terminal input, where NUL is a key (Ctrl+Space), and the session's maps keep it.
// Given the command's declared argument names, a read of any other key fails with "Internal error
// in {name}: ..." (and is logged): the declaration is what the page's command client is checked
// against, so it must name every key the command reads.

#include "base/json.h"
#include "base/json_type_text.h"
#include "base/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class Args {
public:
    Args(std::string_view command, Json const& object)
        : m_command(command)
        , m_object(object) {}
    Args(std::string_view command, Json const& object, std::span<std::string_view const> declared)
        : m_command(command)
        , m_object(object)
        , m_declared(declared)
        , m_checks_declared(true)
    {
    }

    Result<std::string> text(std::string_view key) const;
    // A folder named by the page: an absolute path, so ".", ".." and every relative path are
    // refused with InvalidPath "{path} is not an absolute path" (git would otherwise run in, and
    // read, whatever folder Vorn itself was started in).
    Result<std::string> folder(std::string_view key) const;
    // A text written to a terminal as it is, NUL characters included.
    Result<std::string> terminal_input(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::optional<bool>> optional_bool(std::string_view key) const;
    Result<uint16_t> u16(std::string_view key) const;
    Result<std::optional<uint16_t>> optional_u16(std::string_view key) const;
    Result<std::vector<std::string>> text_list(std::string_view key) const;
    Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;
    Result<std::string> bytes(std::string_view key) const;
    Result<std::optional<std::map<std::string, std::string>>> optional_text_map(std::string_view key) const;
    Result<std::optional<std::map<std::string, std::vector<std::string>>>> optional_text_list_map(
        std::string_view key) const;
    // An object of names to counts (integers from 0 to 2^53, what the page's numbers hold exactly).
    Result<std::map<std::string, uint64_t>> count_map(std::string_view key) const;
    // Any JSON value, passed on unchanged (absent reads as null).
    Json any(std::string_view key) const;
    // Any JSON value, null included, that must be present: a page that forgets the key must not
    // overwrite stored data with null.
    Result<Json> required_any(std::string_view key) const;

    std::string_view command() const { return m_command; }

private:
    // The key's value (null when absent), or the fault of reading an undeclared key.
    Result<Json const*> find(std::string_view key) const;
    AppError invalid(std::string_view key, std::string const& why) const;
    AppError missing(std::string_view key) const;

    std::string_view m_command;
    Json const& m_object;
    std::span<std::string_view const> m_declared;
    bool m_checks_declared = false;
};

}
