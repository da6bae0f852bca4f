/*
 * Turns the text of an update manifest into an offer for one platform, and puts version numbers in
 * order. Parsing works from the outside in: the JSON object, its version, the platform's entry,
 * the package address, then the signature. It stops at the first required part that is absent or
 * malformed, so a returned offer has all of them, while the date and notes may be empty. The
 * version check goes through the comparison function, so an accepted version can also be compared
 * later.
 */
#include "updater/manifest.h"

#include "base/json.h"

#include <sodium.h>
#include <vector>

namespace vorn {

namespace {

AppError manifest_error(std::string text) { return AppError::message("The update manifest " + std::move(text)); }

std::optional<std::vector<uint64_t>> version_parts(std::string_view text)
{
    std::vector<uint64_t> parts;
    size_t start = 0;
    while (true) {
        auto end = text.find('.', start);
        auto part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A part has one to nine digits, so its value stays far below the 64-bit limit. The empty
        // case covers empty text, "1..2" and a trailing dot.
        if (part.empty() || part.size() > 9 || parts.size() == 3)
            return std::nullopt;
        uint64_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        parts.push_back(value);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // "1.2" becomes 1, 2, 0 and so equals "1.2.0".
    parts.resize(3, 0);
    return parts;
}

std::optional<std::string> optional_text(Json const& object, char const* key)
{
    auto it = object.find(key);
    // A value of another type, such as null or a number, counts as absent.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

}

std::optional<int> compare_versions(std::string_view a, std::string_view b)
{
    auto left = version_parts(a);
    auto right = version_parts(b);
    if (!left || !right)
        return std::nullopt;
    for (size_t i = 0; i < 3; ++i)
        if ((*left)[i] != (*right)[i])
            return (*left)[i] < (*right)[i] ? -1 : 1;
    return 0;
}

Result<UpdateOffer> parse_update_manifest(std::string_view text, std::string const& platform)
{
    auto json = parse_json(text);
    if (!json || !json->is_object())
        return manifest_error("is not a JSON object");
    UpdateOffer offer;
    auto version = optional_text(*json, "version");
    // Comparing with "0" serves as a syntax check: the result is empty just when the version
    // itself cannot be parsed.
    if (!version || !compare_versions(*version, "0"))
        return manifest_error("has no valid version");
    offer.version = *version;
    offer.date = optional_text(*json, "pub_date");
    offer.body = optional_text(*json, "notes");
    auto platforms = json->find("platforms");
    if (platforms == json->end() || !platforms->is_object() || !platforms->contains(platform)
        || !(*platforms)[platform].is_object())
        return manifest_error("offers nothing for " + platform);
    auto const& entry = (*platforms)[platform];
    auto url = optional_text(entry, "url");
    if (!url || url->empty())
        return manifest_error("has no package address for " + platform);
    offer.url = *url;
    auto signature = optional_text(entry, "signature");
    if (!signature || signature->empty())
        return manifest_error("has no signature for " + platform);
    // Base64 text is longer than the bytes it encodes, so a buffer of the text's own size is
    // enough.
    std::string decoded(signature->size(), '\0');
    size_t length = 0;
    if (sodium_init() < 0
        || sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), signature->data(),
               signature->size(), "\n\r ", &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
            != 0)
        return manifest_error("has a signature that is not base64");
    decoded.resize(length);
    offer.signature = std::move(decoded);
    return offer;
}

}
