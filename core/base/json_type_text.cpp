/*
 * Builds the text for a JSON value of the wrong type: its kind, with the content for booleans,
 * numbers and strings, set into a fixed sentence.
 */
#include "base/json_type_text.h"

#include "base/app_error.h"

namespace vorn {

std::string unexpected_json_form(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    // Kept apart from signed integers because 18446744073709551615 read as int64_t would come out
    // as -1.
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + dump_json(value) + "`";
    case Json::value_t::string: {
        // As JSON writes it (control characters escaped), cut to a readable length.
        auto const& text = value.get_ref<std::string const&>();
        // Cut before escaping, so the cut never splits an escape; the ellipsis then follows the
        // closing quote.
        auto kept = leading_characters(text, shown_argument_characters);
        return "string " + dump_json(Json(kept)) + (kept.size() < text.size() ? std::string(ellipsis) : "");
    }
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    // Reached by binary and discarded values.
    default:
        return "value";
    }
}

std::string describe_unexpected(Json const& value, std::string_view expected)
{
    return "invalid type: " + unexpected_json_form(value) + ", expected " + std::string(expected);
}

}
