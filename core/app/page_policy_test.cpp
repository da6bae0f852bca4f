/*
 * Checks, without opening a window, which operations the page may call, where an address may lead,
 * what policy and content type page documents get, and which launch switches count. The tests feed
 * literal inputs to plain functions and compare the answers, mostly from tables walked by a loop
 * that prints the failing input. Accepted inputs stand beside near-misses, so a match that becomes
 * looser or stricter shows up as a named case. The tests keep their data in local variables and do
 * not depend on their order.
 */
#include "app/framework_grants.h"
#include "app/launch_options.h"
#include "app/page_policy.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace vorn;

TEST(FrameworkGrants, GrantsExactlyTheTableAndRefusesTheRest)
{
    std::vector<std::string_view> grants;
    for (auto const& grant : granted_framework_operations())
        grants.push_back(grant.name);
    std::set<std::string_view> unique(grants.begin(), grants.end());
    // Pins the size of the table: adding or removing a grant fails here until the number is
    // changed too, so the set of granted operations cannot grow unnoticed.
    EXPECT_EQ(grants.size(), 124u);
    // The set drops repeated names, so a name listed twice makes it smaller than the vector.
    EXPECT_EQ(unique.size(), grants.size());
    for (auto name : grants) {
        EXPECT_TRUE(name.starts_with("plugin:")) << name;
        EXPECT_NE(name.find('|'), std::string_view::npos) << name;
    }

    // What the page calls must be granted.
    for (auto name : {"plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
             "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
             "plugin:window|is_maximized", "plugin:app|version", "plugin:dialog|open",
             "plugin:notification|notify", "plugin:opener|open_url", "plugin:process|exit",
             "plugin:process|restart", "plugin:resources|close", "plugin:updater|check",
             "plugin:event|listen", "plugin:event|unlisten", "plugin:clipboard-manager|read_text",
             "plugin:clipboard-manager|read_image"})
        EXPECT_TRUE(is_granted_framework_operation(name)) << name;

    // Window operations that change the window beyond its four controls, near-misses of granted
    // names and made-up facilities are refused.
    for (auto name : {"plugin:window|maximize", "plugin:window|unmaximize", "plugin:window|set_title",
             "plugin:window|hide", "plugin:window|set_size", "plugin:window|destroy", "plugin:Window|close",
             "plugin:window|close ", " plugin:window|close", "plugin:window|", "plugin:", "plugin:window",
             "plugin:shell|execute", "plugin:fs|read_file", "plugin:process|kill", "plugin:opener|open_path",
             "plugin:clipboard-manager|write_text", "plugin:clipboard-manager|clear"}) {
        // The name with a leading blank is exempt because it does not begin with "plugin:". The
        // others must still count as framework operations, even the incomplete "plugin:" and
        // "plugin:window", so the refusal below concerns the grant and not the kind of name.
        EXPECT_TRUE(is_framework_operation(name) || name[0] == ' ') << name;
        // Matching is exact: "plugin:Window|close" differs from a granted name only in case and
        // "plugin:window|close " only by a trailing blank, and both must be refused.
        EXPECT_FALSE(is_granted_framework_operation(name)) << name;
    }
    // The one table also says what the desktop does for each name: a few, with their actions.
    std::vector<std::pair<std::string_view, FrameworkAction>> const actions {
        {"plugin:window|toggle_maximize", FrameworkAction::ToggleMaximize},
        {"plugin:window|internal_toggle_maximize", FrameworkAction::ToggleMaximize},
        {"plugin:window|close", FrameworkAction::RequestClose},
        {"plugin:window|inner_size", FrameworkAction::WindowSize},
        {"plugin:window|outer_size", FrameworkAction::WindowSize},
        {"plugin:window|is_decorated", FrameworkAction::AnswerFalse},
        {"plugin:window|is_resizable", FrameworkAction::AnswerTrue},
        {"plugin:notification|permission_state", FrameworkAction::AnswerGranted},
        {"plugin:process|exit", FrameworkAction::Exit},
        {"plugin:menu|popup", FrameworkAction::Nothing},
        {"plugin:updater|check", FrameworkAction::Nothing},
    };
    for (auto const& [name, action] : actions) {
        auto const* granted = find_granted_operation(name);
        // ASSERT rather than EXPECT: a missing grant ends the test here, before the next line
        // would dereference a null pointer.
        ASSERT_NE(granted, nullptr) << name;
        EXPECT_EQ(granted->action, action) << name;
    }
    EXPECT_EQ(find_granted_operation("plugin:window|maximize"), nullptr);
    EXPECT_FALSE(is_framework_operation("exit_app"));
    // The colon belongs to the prefix: "plugin:" counts as a framework operation above, the bare
    // word does not.
    EXPECT_FALSE(is_framework_operation("plugin"));
    EXPECT_EQ(not_allowed_text("plugin:window|maximize"), "Command plugin:window|maximize not allowed by ACL");
    EXPECT_EQ(not_found_text("nope_nope"), "Command nope_nope not found");
}

TEST(PagePolicy, OpenableAddresses)
{
    struct Case {
        char const* url;
        bool openable;
    };
    std::vector<Case> const cases {
        {"https://example.com/path?q=1#x", true},
        {"http://localhost:5173/", true},
        {"mailto:someone@example.com", true},
        {"tel:+4912345", true},
        {"http://", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"vorn://localhost/index.html", false},
        {"ftp://example.com/", false},
        {"HTTP://example.com/", false},
        {"https:example.com", false},
        {" https://example.com/", false},
        {"https://example.com/\n--flag", false},
        {"https://exa mple.com/", false},
        {"https://example.com/\x7f", false},
        {"", false},
        {"mailto", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
    EXPECT_EQ(not_openable_text("file:///x"), "Not allowed to open url file:///x");
}

TEST(PagePolicy, NavigationStaysOnThePageOrGoesOutside)
{
    using enum NavigationVerdict;
    struct Case {
        char const* url;
        PageSource source;
        NavigationVerdict verdict;
    };
    auto const embedded = PageSource::Embedded;
    auto const dev = PageSource::DevServer;
    std::vector<Case> const cases {
        {"vorn://localhost/", embedded, Allow},
        {"vorn://localhost", embedded, Allow},
        {"vorn://localhost/index.html?x#y", embedded, Allow},
        {"vorn://localhost#top", embedded, Allow},
        {"vorn://localhost.example.com/", embedded, Refuse},
        {"vorn://localhost:8080/", embedded, Refuse},
        {"vorn://other/", embedded, Refuse},
        {"https://example.com/", embedded, OpenOutside},
        {"mailto:a@b.c", embedded, OpenOutside},
        {"http://127.0.0.1:1422/", embedded, OpenOutside},
        {"file:///home/user/", embedded, Refuse},
        {"about:blank", embedded, Refuse},
        {"about:srcdoc", embedded, Refuse},
        {"about:blank", dev, Refuse},
        {"about:config", embedded, Refuse},
        {"blob:vorn://localhost/1234", embedded, Refuse},
        {"http://127.0.0.1:1422/", dev, Allow},
        {"http://127.0.0.1:1422/src/main.tsx", dev, Allow},
        {"http://127.0.0.1:14220/", dev, OpenOutside},
        {"http://localhost:1422/", dev, OpenOutside},
        {"vorn://localhost/", dev, Refuse},
    };
    for (auto const& c : cases)
        EXPECT_EQ(decide_navigation(c.url, c.source), c.verdict) << c.url;
    EXPECT_EQ(page_start_url(embedded), "vorn://localhost/");
    EXPECT_EQ(page_start_url(dev), "http://127.0.0.1:1422/");
}

TEST(PagePolicy, ContentSecurityPolicyAllowsOnlyThePage)
{
    auto embedded = content_security_policy(PageSource::Embedded);
    // The semicolon after 'self' in the script-src and connect-src entries matters: it proves that
    // no further source follows in that directive.
    for (auto directive : {"default-src 'self'", "script-src 'self';", "style-src 'self' 'unsafe-inline'",
             "font-src 'self' data:", "img-src 'self' data: blob:", "connect-src 'self';", "object-src 'none'", "frame-src 'none'"})
        EXPECT_NE(embedded.find(directive), std::string::npos) << directive;
    EXPECT_EQ(embedded.find("unsafe-eval"), std::string::npos);
    EXPECT_EQ(embedded.find("1422"), std::string::npos);
    // The directive's name has to be part of the search, because style-src rightly contains
    // 'unsafe-inline' in the same policy.
    EXPECT_EQ(embedded.find("script-src 'self' 'unsafe-inline'"), std::string::npos);

    auto dev = content_security_policy(PageSource::DevServer);
    EXPECT_NE(dev.find("connect-src 'self' ws://127.0.0.1:1422"), std::string::npos);
}

TEST(PagePolicy, ContentTypes)
{
    struct Case {
        char const* path;
        char const* mime;
        bool text;
    };
    std::vector<Case> const cases {
        {"/index.html", "text/html", true},
        {"/assets/index-B-U8CeWo.js", "text/javascript", true},
        {"/assets/index-FJ2E6DB9.css", "text/css", true},
        {"/assets/geist-sans-latin-400-normal.woff2", "font/woff2", false},
        {"/assets/x.woff", "font/woff", false},
        {"/assets/elephant.GIF", "image/gif", false},
        {"/logo.svg", "image/svg+xml", true},
        {"/icon.png", "image/png", false},
        {"/data.json", "application/json", true},
        {"/noextension", "application/octet-stream", false},
        {"/dir.js/file", "application/octet-stream", false},
        {"/.html", "text/html", true},
    };
    // The extension runs from the last dot of the last path segment. "/dir.js/file" therefore has
    // none and gets the fallback, "/.html" is all extension, and "elephant.GIF" matches once
    // lowered. Extensions are compared whole, so ".woff2" is not taken for ".woff".
    for (auto const& c : cases) {
        auto type = content_type_for_path(c.path);
        EXPECT_EQ(type.mime, c.mime) << c.path;
        EXPECT_EQ(type.text, c.text) << c.path;
    }
}

TEST(LaunchOptions, KnownSwitchesAndIgnoredArguments)
{
    std::vector<char const*> none;
    auto plain = parse_launch_options(none);
    EXPECT_FALSE(plain.automation);
    EXPECT_FALSE(plain.dev);

    // "--dev=1" is not the switch "--dev", so dev stays false. Unknown switches, a file path and a
    // null entry must neither fail nor hide "--automation".
    std::vector<char const*> mixed {"/home/u/file.txt", "--automation", "--unknown", "-x", "--dev=1", nullptr};
    auto options = parse_launch_options(mixed);
    EXPECT_TRUE(options.automation);
    EXPECT_FALSE(options.dev);

    // Repeating a switch leaves it on; the second one does not toggle it back.
    std::vector<char const*> dev {"--dev", "--dev"};
    EXPECT_TRUE(parse_launch_options(dev).dev);
}
