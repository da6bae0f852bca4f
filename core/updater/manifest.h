#pragma once
// The update manifest: the newest version, its date and notes, and per platform the package's
// address and its minisign signature (the .minisig text, base64-encoded).

#include "base/result.h"

#include <optional>
#include <string>

namespace vorn {

struct UpdateOffer {
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> body;
    std::string url;
    std::string signature; // the .minisig text
};

// The manifest's offer for platform. Errors name what is missing or malformed.
Result<UpdateOffer> parse_update_manifest(std::string_view text, std::string const& platform);

// Sign of a - b for versions of up to three dot-separated numbers (missing parts count as 0);
// nullopt when either is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}
