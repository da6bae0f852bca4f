#include "base/json.h"

namespace vorn {

std::optional<Json> parse_json(std::string_view text)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string dump_json(Json const& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {
Json const* member(Json const& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}

std::optional<std::string> json_string(Json const& object, std::string_view key)
{
    auto const* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> json_bool(Json const& object, std::string_view key)
{
    auto const* value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<int64_t> json_int(Json const& object, std::string_view key)
{
    auto const* value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<int64_t>();
}

}
