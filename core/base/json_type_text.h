#pragma once
// How the JSON readers name a value they did not expect, in the words the page and the stored files'
// readers have always used ("invalid type: integer `5`, expected a string").

#include "base/json.h"

#include <string>
#include <string_view>

namespace vorn {

// "null", "boolean `true`", "integer `5`", "string \"abc\"" (cut to 100 characters), "sequence",
// "map".
std::string unexpected_json_form(Json const& value);

// "invalid type: {form}, expected {expected}".
std::string describe_unexpected(Json const& value, std::string_view expected);

}
