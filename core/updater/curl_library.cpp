#include "updater/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace vorn {

namespace {

// Debian and most others name it so; some build it against GnuTLS under the second name.
constexpr char const* library_names[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};

template <typename Function>
bool resolve(void* library, char const* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

Result<CurlLibrary> load()
{
    void* library = nullptr;
    std::string reason;
    for (auto const* name : library_names) {
        library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library)
            break;
        if (char const* text = ::dlerror(); text && reason.empty())
            reason = text;
    }
    if (!library)
        return AppError::message("Cannot download: libcurl is not available (" + reason + ")");
    CURLcode (*global_init)(long) = nullptr;
    CurlLibrary curl {};
    // The library stays loaded for the rest of the run.
    if (!resolve(library, "curl_global_init", global_init) || !resolve(library, "curl_easy_init", curl.easy_init)
        || !resolve(library, "curl_easy_setopt", curl.easy_setopt) || !resolve(library, "curl_easy_getinfo", curl.easy_getinfo)
        || !resolve(library, "curl_easy_perform", curl.easy_perform)
        || !resolve(library, "curl_easy_strerror", curl.easy_strerror)
        || !resolve(library, "curl_easy_cleanup", curl.easy_cleanup))
        return AppError::message("Cannot download: the system's libcurl lacks a function it needs");
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return AppError::message("Cannot download: libcurl could not be initialised");
    return curl;
}

}

Result<CurlLibrary const*> curl_library()
{
    // Loaded by the first caller; the others wait for it.
    static Result<CurlLibrary> const loaded = load();
    if (!loaded)
        return loaded.error();
    return &*loaded;
}

}
