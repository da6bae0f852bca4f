#include "updater/http_fetch.h"

#include "app/app_version.h"
#include "updater/curl_library.h"

#include <cctype>
#include <cerrno>
#include <unistd.h>

namespace vorn {

namespace {

// A download follows at most this many redirects, waits this long for the connection, and gives
// up when it stays under the minimum rate this long.
constexpr long max_redirects = 5;
constexpr long connect_time_limit_seconds = 30;
constexpr long crawl_time_limit_seconds = 60;

struct Transfer {
    CurlLibrary const& curl;
    FetchOptions const& options;
    std::function<bool(char const*, size_t)> sink;
    uint64_t received = 0;
    bool started = false;
    bool too_large = false;
    bool sink_failed = false;
    CURL* handle = nullptr;
};

void start_once(Transfer& transfer)
{
    if (transfer.started)
        return;
    transfer.started = true;
    curl_off_t length = -1;
    transfer.curl.easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (transfer.options.on_start)
        transfer.options.on_start(length >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(length)) : std::nullopt);
}

size_t on_body(char* data, size_t, size_t size, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    start_once(transfer);
    if (size > transfer.options.max_bytes - transfer.received) {
        transfer.too_large = true;
        return 0;
    }
    transfer.received += size;
    if (!transfer.sink(data, size)) {
        transfer.sink_failed = true;
        return 0;
    }
    if (transfer.options.on_chunk)
        transfer.options.on_chunk(size);
    return size;
}

Result<void> fetch(std::string const& url, FetchOptions const& options, std::function<bool(char const*, size_t)> sink)
{
    TRY(check_fetch_address(url, options.https_only));
    auto library = TRY(curl_library());
    auto const& curl = *library;
    CURL* handle = curl.easy_init();
    if (!handle)
        return AppError::message("Cannot start a download");
    Transfer transfer {curl, options, std::move(sink)};
    transfer.handle = handle;
    char const* protocols = options.https_only ? "https" : "http,https";
    curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
    curl.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_time_limit_seconds);
    // A transfer that crawls (under the minimum rate for a minute) or takes too long is given up,
    // so that no caller waits on it without end.
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.min_rate));
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, crawl_time_limit_seconds);
    curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
    curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    std::string agent = std::string("Vorn/") + app_version();
    curl.easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    CURLcode code = curl.easy_perform(handle);
    long status = 0;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl.easy_cleanup(handle);
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return AppError::message("The download from " + url + " is larger than " + std::to_string(options.max_bytes) + " bytes");
    if (transfer.sink_failed)
        return AppError::message("Cannot store the download from " + url + ": " + os_error_text(errno));
    if (code == CURLE_OPERATION_TIMEDOUT)
        return AppError::message("The download from " + url + " was given up: " + curl.easy_strerror(code));
    if (code == CURLE_HTTP_RETURNED_ERROR)
        return AppError::message("The download from " + url + " failed with HTTP status " + std::to_string(status));
    if (code != CURLE_OK)
        return AppError::message("The download from " + url + " failed: " + curl.easy_strerror(code));
    start_once(transfer);
    return {};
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
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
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
    if (!host || host != url_host(manifest_url))
        return AppError::message("The update package " + shown_argument(url) + " is not on the update manifest's host");
    return {};
}

Result<std::string> fetch_text(std::string const& url, FetchOptions const& options)
{
    std::string body;
    TRY(fetch(url, options, [&](char const* data, size_t size) {
        body.append(data, size);
        return true;
    }));
    return body;
}

Result<void> fetch_to_fd(std::string const& url, int fd, FetchOptions const& options)
{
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
