#include "app/page_policy.h"

#include "base/app_error.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vorn {

std::string_view page_origin(PageSource source)
{
    return source == PageSource::Embedded ? embedded_page_origin : dev_server_origin;
}

std::string page_start_url(PageSource source) { return std::string(page_origin(source)) + "/"; }

bool is_page_url(std::string_view url, PageSource source)
{
    auto origin = page_origin(source);
    if (!url.starts_with(origin))
        return false;
    if (url.size() == origin.size())
        return true;
    char next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

std::string content_security_policy(PageSource source)
{
    // The page has no frames: none may load, so no document inside it can post to the bridge's
    // message handler. Styles may be inline: React and the dock set style attributes. Fonts and images may come
    // from data: addresses because the page's build inlines small files that way; images also
    // from blob: for pasted pictures.
    std::string policy = "default-src 'self'; ";
    if (source == PageSource::Embedded) {
        policy += "script-src 'self'; connect-src 'self'; ";
    } else {
        // Vite's development page starts with an inline module (the hot-reload preamble) and
        // talks to its server over a web socket.
        policy += "script-src 'self' 'unsafe-inline'; connect-src 'self' ";
        policy += "ws://127.0.0.1:1422; ";
    }
    policy += "style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: blob:; "
              "object-src 'none'; frame-src 'none'; base-uri 'none'";
    return policy;
}

NavigationVerdict decide_navigation(std::string_view url, PageSource source)
{
    if (is_page_url(url, source))
        return NavigationVerdict::Allow;
    if (is_openable_url(url))
        return NavigationVerdict::OpenOutside;
    return NavigationVerdict::Refuse;
}

bool is_openable_url(std::string_view url)
{
    constexpr std::array<std::string_view, 4> prefixes {"http://", "https://", "mailto:", "tel:"};
    bool scheme_allowed = std::any_of(prefixes.begin(), prefixes.end(), [&](auto prefix) { return url.starts_with(prefix); });
    if (!scheme_allowed)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::string not_openable_text(std::string_view url) { return "Not allowed to open url " + shown_argument(url); }

ContentType content_type_for_path(std::string_view path)
{
    struct Entry {
        std::string_view extension;
        ContentType type;
    };
    static constexpr Entry table[] = {
        {".html", {"text/html", true}},
        {".js", {"text/javascript", true}},
        {".mjs", {"text/javascript", true}},
        {".css", {"text/css", true}},
        {".json", {"application/json", true}},
        {".map", {"application/json", true}},
        {".txt", {"text/plain", true}},
        {".svg", {"image/svg+xml", true}},
        {".png", {"image/png"}},
        {".jpg", {"image/jpeg"}},
        {".jpeg", {"image/jpeg"}},
        {".gif", {"image/gif"}},
        {".webp", {"image/webp"}},
        {".ico", {"image/x-icon"}},
        {".woff", {"font/woff"}},
        {".woff2", {"font/woff2"}},
        {".ttf", {"font/ttf"}},
        {".otf", {"font/otf"}},
        {".wasm", {"application/wasm"}},
    };
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension(name.substr(dot));
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (auto const& entry : table) {
            if (entry.extension == extension)
                return entry.type;
        }
    }
    return {"application/octet-stream"};
}

}
