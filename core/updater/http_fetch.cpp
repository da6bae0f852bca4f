/*
 * Fetches an address over HTTP(S) with libsoup's asynchronous calls, run to completion on the
 * calling thread, and hands the body piece by piece to a sink. The text and descriptor variants
 * differ only in that sink; both go through fetch, which checks the address and builds one
 * Transfer for the download. Its run loop sends a request per redirect hop, judges status and
 * stated length, then reads the body while counting bytes. One context, cancellable and deadline
 * serve all these steps, so the time limit covers redirects, headers and body together.
 */
#include "updater/http_fetch.h"

#include "base/app_version.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vorn {

namespace {

// A download follows at most this many redirects. Connecting, and each wait for more of the
// answer, gives up after a minute; so does a transfer that stays under the minimum rate that long.
constexpr int max_redirects = 5;
constexpr guint socket_time_limit_seconds = 60;
// Has to stay in seconds: read_body multiplies its count() by a rate per second. With the default
// min_rate that is 60 * 1024 = 61440 bytes per window.
constexpr auto crawl_window = std::chrono::seconds(60);
constexpr size_t piece_size = 64 * 1024;
constexpr auto uri_flags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// Drops one reference, so the object lives on if libsoup or GLib still holds another. unique_ptr
// skips the deleter for null, which g_object_unref would not accept.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename Type>
using Owned = std::unique_ptr<Type, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

// The first name with a non-empty value wins; a variable set to nothing counts as unset, and the
// next name is tried.
std::string environment(std::initializer_list<char const*> names)
{
    for (auto const* name : names) {
        if (char const* value = std::getenv(name); value && *value)
            return value;
    }
    return {};
}

// The proxies the usual variables name (http_proxy, https_proxy, all_proxy and no_proxy, read as
// curl and git read them); none where no variable names one. The desktop's own proxy settings are
// not asked: reading them starts a worker of the settings' store for each download.
Owned<GProxyResolver> proxy_from_environment()
{
    // Only the lower-case name for HTTP: a CGI program's environment has HTTP_PROXY from a header.
    auto const http = environment({"http_proxy"});
    auto const https = environment({"https_proxy", "HTTPS_PROXY"});
    auto const all = environment({"all_proxy", "ALL_PROXY"});
    auto const none = environment({"no_proxy", "NO_PROXY"});
    // A no_proxy of exactly "*" turns every proxy off. The null result leaves the session on
    // direct connections.
    if ((http.empty() && https.empty() && all.empty()) || none == "*")
        return nullptr;
    std::vector<std::string> hosts;
    // Splits at commas. "a.org, b.org" (size 12) gives 0 to 5, then 6 to 12, and start = 13 ends
    // the loop. The <= lets an empty list or a trailing comma yield one empty entry, which is
    // dropped below.
    for (size_t start = 0; start <= none.size();) {
        auto end = std::min(none.find(',', start), none.size());
        auto host = none.substr(start, end - start);
        // For an entry of blanks alone the first erase gets npos and clears it; the second then
        // gets npos + 1 = 0 and erases nothing.
        host.erase(0, host.find_first_not_of(" \t"));
        host.erase(host.find_last_not_of(" \t") + 1);
        if (!host.empty())
            hosts.push_back(host);
        start = end + 1;
    }
    // These pointers borrow from hosts, so hosts must be complete before they are taken and must
    // not change until the resolver has been built from them.
    std::vector<char const*> ignored;
    for (auto const& host : hosts)
        ignored.push_back(host.c_str());
    ignored.push_back(nullptr);
    // all_proxy is the default for a scheme without its own entry; the two calls below override it
    // for http and https.
    Owned<GProxyResolver> resolver(g_simple_proxy_resolver_new(all.empty() ? nullptr : all.c_str(), const_cast<char**>(ignored.data())));
    if (!http.empty())
        g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver.get()), "http", http.c_str());
    if (!https.empty())
        g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver.get()), "https", https.c_str());
    return resolver;
}

// One download on a main context of its own, made the calling thread's default for as long as it
// runs: the session and every wait belong to this thread, and the time limit is a source of the
// same context, so a stalled transfer is cut off on time without a thread of its own.
class Transfer {
public:
    explicit Transfer(FetchOptions const& options)
        : m_options(options)
        , m_context(g_main_context_new())
        , m_cancellable(g_cancellable_new())
    {
        // Must come before the session is created, since libsoup ties a session to the thread's
        // default context of that moment. Otherwise wait would iterate a context on which nothing
        // arrives.
        g_main_context_push_thread_default(m_context);
        // The first nullptr is the proxy-resolver's value, meaning no proxy rather than GLib's
        // default resolver; the second ends the variadic list. The timeout is passed unconverted,
        // so its constant has to be a guint.
        m_session.reset(soup_session_new_with_options("timeout", socket_time_limit_seconds, "proxy-resolver", nullptr, nullptr));
        if (auto resolver = proxy_from_environment())
            soup_session_set_proxy_resolver(m_session.get(), resolver.get());
        // The body as the server sends it, as the signature was made over it.
        soup_session_remove_feature_by_type(m_session.get(), SOUP_TYPE_CONTENT_DECODER);
        std::string agent = std::string("Vorn/") + app_version();
        soup_session_set_user_agent(m_session.get(), agent.c_str());
        if (options.time_limit.count() > 0) {
            // The GLib timer takes a guint of milliseconds. Without the cap a limit of 4294967297
            // ms would wrap round to 1 ms.
            auto const limit_ms = std::min<int64_t>(options.time_limit.count(), G_MAXUINT);
            m_deadline = g_timeout_source_new(static_cast<guint>(limit_ms));
            g_source_set_callback(m_deadline, &Transfer::on_deadline, this, nullptr);
            g_source_attach(m_deadline, m_context);
        }
    }

    // The order matters: the deadline goes first so that it cannot fire during the draining loop,
    // and the session goes before that loop because its teardown is what queues the last work. The
    // pop must happen on the thread that did the push.
    ~Transfer()
    {
        if (m_deadline) {
            g_source_destroy(m_deadline);
            g_source_unref(m_deadline);
        }
        m_session.reset();
        // What the session left queued (a closed connection's clean-up) runs before the context goes.
        while (g_main_context_iteration(m_context, FALSE)) {}
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
        g_object_unref(m_cancellable);
    }

    // The deadline source holds this object's address and the destructor releases raw handles, so
    // a copy would release them twice.
    Transfer(Transfer const&) = delete;
    Transfer& operator=(Transfer const&) = delete;

    // The counter holds the redirects already followed. It runs from 0 to 5, so at most six
    // requests are sent, and a sixth redirect is an error.
    Result<void> run(std::string const& url, std::function<bool(char const*, size_t)> const& sink)
    {
        std::string current = url;
        for (int redirects = 0;; ++redirects) {
            // Repeated for each hop, so with https_only a redirect to plain http ends the download
            // before a request is sent.
            TRY(check_fetch_address(current, m_options.https_only));
            Owned<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, current.c_str()));
            if (!message)
                return AppError::message("Cannot download from " + shown_argument(current) + ": it is no valid address");
            // Each redirect's address is checked as the first was.
            soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
            GError* error = nullptr;
            Owned<GInputStream> body(wait_for_body(message.get(), &error));
            if (!body)
                return failure(url, OwnedError(error));
            auto const status = soup_message_get_status(message.get());
            auto* headers = soup_message_get_response_headers(message.get());
            // Covers all 3xx codes. One without a Location header falls through to the status
            // error below.
            if (SOUP_STATUS_IS_REDIRECTION(status)) {
                char const* location = soup_message_headers_get_one(headers, "Location");
                if (location && redirects < max_redirects) {
                    // Resolved against the address that sent the redirect, not the first one, as a
                    // relative Location refers to its own page.
                    current = TRY(resolve(current, location));
                    continue;
                }
                if (location)
                    return AppError::message("The download from " + url + " was redirected more than "
                        + std::to_string(max_redirects) + " times");
            }
            if (!SOUP_STATUS_IS_SUCCESSFUL(status))
                return AppError::message("The download from " + url + " failed with HTTP status " + std::to_string(status));
            // Stays empty when the server states no size, as with a chunked answer; then only the
            // count in read_body enforces max_bytes.
            std::optional<uint64_t> length;
            if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
                length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
            if (length && *length > m_options.max_bytes)
                return too_large(url);
            // Reached only for the final, successful answer, so redirects do not trigger it.
            if (m_options.on_start)
                m_options.on_start(length);
            return read_body(url, body.get(), sink);
        }
    }

private:
    // Runs only while wait iterates the context, so a sink that blocks delays it until the next
    // wait. The flag lets failure tell this cancellation from other errors. Removal detaches the
    // source, but m_deadline still holds a reference for the destructor to release.
    static gboolean on_deadline(gpointer self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->m_deadline_passed = true;
        g_cancellable_cancel(transfer->m_cancellable);
        return G_SOURCE_REMOVE;
    }

    // GLib drops its own reference after the callback, so one is taken here; wait passes it on to
    // its caller.
    static void on_ready(GObject*, GAsyncResult* result, gpointer slot)
    {
        *static_cast<GAsyncResult**>(slot) = G_ASYNC_RESULT(g_object_ref(result));
    }

    // Runs this transfer's context until the operation begun with on_ready and slot has ended.
    Owned<GAsyncResult> wait(GAsyncResult*& slot)
    {
        // One iteration may dispatch something else, such as the deadline, so it loops until the
        // result is there. A cancelled operation also completes through on_ready, which keeps the
        // caller's local slot and buffer valid for as long as GLib may use them.
        while (!slot)
            g_main_context_iteration(m_context, TRUE);
        return Owned<GAsyncResult>(std::exchange(slot, nullptr));
    }

    // Returns once the headers are in, with the body still to be read from the stream. Null means
    // failure, with error set.
    GInputStream* wait_for_body(SoupMessage* message, GError** error)
    {
        GAsyncResult* slot = nullptr;
        soup_session_send_async(m_session.get(), message, G_PRIORITY_DEFAULT, m_cancellable, &Transfer::on_ready, &slot);
        auto result = wait(slot);
        return soup_session_send_finish(m_session.get(), result.get(), error);
    }

    // Gives the number of bytes read, 0 at the end of the body and -1 on an error; a piece may be
    // shorter than the buffer.
    gssize read_piece(GInputStream* body, std::vector<char>& buffer, GError** error)
    {
        GAsyncResult* slot = nullptr;
        g_input_stream_read_async(body, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, m_cancellable, &Transfer::on_ready, &slot);
        auto result = wait(slot);
        return g_input_stream_read_finish(body, result.get(), error);
    }

    Result<void> read_body(std::string const& url, GInputStream* body, std::function<bool(char const*, size_t)> const& sink)
    {
        std::vector<char> buffer(piece_size);
        uint64_t received = 0;
        auto window_start = std::chrono::steady_clock::now();
        uint64_t window_bytes = 0;
        for (;;) {
            GError* error = nullptr;
            gssize const count = read_piece(body, buffer, &error);
            if (count < 0)
                return failure(url, OwnedError(error));
            if (count == 0)
                return {};
            auto const size = static_cast<size_t>(count);
            // received never exceeds max_bytes, so the subtraction cannot wrap, while a sum could.
            // With a limit of 100 and 90 received, a piece of 11 is refused before the sink sees
            // it. A limit of 0 admits only an empty body.
            if (size > m_options.max_bytes - received)
                return too_large(url);
            received += size;
            // A sink that returns false must leave the cause in errno, which becomes the message.
            if (!sink(buffer.data(), size))
                return AppError::message("Cannot store the download from " + url + ": " + os_error_text(errno));
            if (m_options.on_chunk)
                m_options.on_chunk(size);
            window_bytes += size;
            auto const now = std::chrono::steady_clock::now();
            // Windows follow one another rather than slide, and are judged only when a piece
            // arrives; a silent connection is left to the socket timeout. A min_rate of 0 switches
            // the check off, as no unsigned count is below it.
            if (now - window_start >= crawl_window) {
                if (window_bytes < m_options.min_rate * static_cast<uint64_t>(crawl_window.count()))
                    return AppError::message("The download from " + url + " was given up: it stayed under "
                        + std::to_string(m_options.min_rate) + " bytes a second for a minute");
                window_start = now;
                window_bytes = 0;
            }
        }
    }

    Result<void> failure(std::string const& url, OwnedError error) const
    {
        std::string const reason = error ? error->message : "no reason given";
        // Asked first, because a passed deadline reaches this point as an ordinary cancellation
        // error whose text would not mention the limit.
        if (m_deadline_passed)
            return AppError::message("The download from " + url + " was given up: it took longer than "
                + std::to_string(m_options.time_limit.count()) + " ms");
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            return AppError::message("The download from " + url + " was given up: " + reason);
        return AppError::message("The download from " + url + " failed: " + reason);
    }

    Result<void> too_large(std::string const& url) const
    {
        return AppError::message("The download from " + url + " is larger than " + std::to_string(m_options.max_bytes) + " bytes");
    }

    // Turns a Location value into an absolute address. From a page at /x/y, "../z" becomes /z on
    // the same host, while an absolute Location replaces the base entirely.
    static Result<std::string> resolve(std::string const& base, char const* location)
    {
        GError* error = nullptr;
        GUri* from = g_uri_parse(base.c_str(), uri_flags, &error);
        // Runs only if the base was parsed, so error is set at most once and a single owner frees
        // it.
        GUri* to = from ? g_uri_parse_relative(from, location, uri_flags, &error) : nullptr;
        OwnedError owned(error);
        std::string text;
        if (to) {
            char* whole = g_uri_to_string(to);
            text = whole;
            g_free(whole);
            g_uri_unref(to);
        }
        if (from)
            g_uri_unref(from);
        if (!to)
            return AppError::message("The download from " + base + " was redirected to " + shown_argument(location)
                + ", which is no valid address");
        return text;
    }

    // Held by reference, so the options must outlive the transfer; fetch ensures that by keeping
    // it local to the call.
    FetchOptions const& m_options;
    GMainContext* m_context;
    GCancellable* m_cancellable;
    Owned<SoupSession> m_session;
    GSource* m_deadline = nullptr;
    bool m_deadline_passed = false;
};

Result<void> fetch(std::string const& url, FetchOptions const& options, std::function<bool(char const*, size_t)> const& sink)
{
    // Refuses a bad address before any context or session is set up.
    TRY(check_fetch_address(url, options.https_only));
    Transfer transfer(options);
    return transfer.run(url, sink);
}

}

Result<void> check_fetch_address(std::string const& url, bool https_only)
{
    if (url.starts_with("https://") || (!https_only && url.starts_with("http://")))
        return {};
    return AppError::message("Updates are only fetched over " + std::string(https_only ? "HTTPS" : "HTTP or HTTPS")
        + ", not from " + shown_argument(url));
}

std::optional<std::string> url_host(std::string_view url)
{
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::nullopt;
    auto authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Text before an '@' can look like a host name, so such an address counts as having none.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    // An IPv6 literal has colons of its own, so the port is cut after the bracket: "[::1]:8080"
    // gives "[::1]".
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty())
        return std::nullopt;
    std::string lowered(host);
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // cast to unsigned char.
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

Result<void> check_package_address(std::string const& url, std::string const& manifest_url, bool https_only)
{
    TRY(check_fetch_address(url, https_only));
    if (!https_only)
        return {};
    auto host = url_host(url);
    // Only the hosts are compared, so port and path may differ. A manifest address without a
    // usable host matches nothing, and the package is refused.
    if (!host || host != url_host(manifest_url))
        return AppError::message("The update package " + shown_argument(url) + " is not on the update manifest's host");
    return {};
}

Result<std::string> fetch_text(std::string const& url, FetchOptions const& options)
{
    std::string body;
    // On a failure TRY returns the error and the partial text is dropped.
    TRY(fetch(url, options, [&](char const* data, size_t size) {
        body.append(data, size);
        return true;
    }));
    return body;
}

Result<void> fetch_to_fd(std::string const& url, int fd, FetchOptions const& options)
{
    // write may take less than it was given: if 40000 of 65536 bytes go out, the loop continues
    // with the other 25536. On false, errno is still write's for read_body to report. The
    // descriptor is left open, and after a failure it keeps the bytes already written.
    return fetch(url, options, [fd](char const* data, size_t size) {
        while (size > 0) {
            auto count = ::write(fd, data, size);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return false;
            data += count;
            size -= static_cast<size_t>(count);
        }
        return true;
    });
}

}
