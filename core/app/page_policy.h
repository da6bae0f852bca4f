#pragma once
// What the web view may load and where the page's calls may come from. The desktop layer asks
// these pure functions; they hold every rule so that the rules are tested without a window.

#include <string>
#include <string_view>

namespace vorn {

enum class PageSource {
    // The page files embedded in the executable, served as vorn://localhost/.
    Embedded,
    // Vite's development server on the loopback interface (vorn --dev).
    DevServer,
};

constexpr std::string_view embedded_page_scheme = "vorn";
constexpr std::string_view embedded_page_origin = "vorn://localhost";
constexpr std::string_view dev_server_origin = "http://127.0.0.1:1422";

std::string_view page_origin(PageSource source);
// The address the window opens: the origin followed by "/".
std::string page_start_url(PageSource source);

// True when url lies in the page's origin: the origin followed by nothing, "/", "?" or "#".
// "vorn://localhost.example/" or "vorn://localhost:81/" are other origins.
bool is_page_url(std::string_view url, PageSource source);

// The policy applied to every document of the web view as if the server had sent it.
std::string content_security_policy(PageSource source);

enum class NavigationVerdict {
    // The page's own origin (a reload, an in-page address).
    Allow,
    // Leaves the page: refused, and handed to the system's default handler instead.
    OpenOutside,
    // Leaves the page to an address nothing should open: refused and dropped.
    Refuse,
};

// The page has no frames, so nothing but the page's own origin is ever loaded: the empty documents
// (about:blank, about:srcdoc) are refused too, for a frame as for the top document, which would
// otherwise be left without its bridge.
NavigationVerdict decide_navigation(std::string_view url, PageSource source);

// The opener's scope: addresses that begin "http://", "https://", "mailto:" or "tel:" exactly (the
// scheme as written, lower case) and carry no control characters or blanks, which no well-formed
// address holds and which could confuse the program that opens it.
bool is_openable_url(std::string_view url);

// "Not allowed to open url {url}".
std::string not_openable_text(std::string_view url);

struct ContentType {
    std::string_view mime;
    // Text types are served with "; charset=utf-8".
    bool text = false;
};

// The type a page file is served with, from its extension (case-insensitive);
// application/octet-stream for anything unknown.
ContentType content_type_for_path(std::string_view path);

}
