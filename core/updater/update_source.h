#pragma once
// Where updates come from and the key they must be signed with: compiled in. Builds made with
// VORN_UPDATE_OVERRIDE (development and test builds, never releases) also take
// VORN_UPDATE_MANIFEST_URL and VORN_UPDATE_PUBLIC_KEY from the environment and accept plain HTTP.

#include <string>

namespace vorn {

struct UpdateSource {
    std::string manifest_url;
    std::string public_key; // minisign base64 line
    bool https_only = true;
};

UpdateSource update_source();

// "linux-x86_64" and the like: the manifest's key for this build's platform.
std::string update_platform_key();

}
