/*
 * Picks the manifest address, key and platform name at compile time, with the environment read
 * anew on each call where overrides are built in.
 */
#include "updater/update_source.h"

#include <cstdlib>

namespace vorn {

UpdateSource update_source()
{
    UpdateSource source {VORN_UPDATE_MANIFEST_URL, VORN_UPDATE_PUBLIC_KEY, true};
#if VORN_UPDATE_OVERRIDE
    source.https_only = false;
    // An empty variable counts as unset, so the compiled-in value stays.
    if (char const* url = std::getenv("VORN_UPDATE_MANIFEST_URL"); url && *url)
        source.manifest_url = url;
    if (char const* key = std::getenv("VORN_UPDATE_PUBLIC_KEY"); key && *key)
        source.public_key = key;
#endif
    return source;
}

std::string update_platform_key()
{
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

}
