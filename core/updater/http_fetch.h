#pragma once
// Downloads over HTTP(S) with libsoup (which the web view loads anyway), bounded in size and time,
// with a progress callback.

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct FetchOptions {
    bool https_only = true;
    uint64_t max_bytes = 0; // a larger body is refused
    // The whole transfer is given up after this long (none when zero), and so is one that stays
    // under min_rate bytes a second for a minute.
    std::chrono::milliseconds time_limit {0};
    uint64_t min_rate = 1024;
    // Called once before the body with the size the server states, when it states one.
    std::function<void(std::optional<uint64_t>)> on_start;
    // Called for each piece of the body as it arrives.
    std::function<void(size_t)> on_chunk;
};

// Whether the address may be fetched at all: https, or http too when https_only is off.
Result<void> check_fetch_address(std::string const& url, bool https_only);

// The host of an address, lower-cased and without port; nullopt for an address without one or
// with user information before it.
std::optional<std::string> url_host(std::string_view url);

// Where a package may come from: over HTTPS from the manifest's own host; with https_only off
// (test builds) any address check_fetch_address takes.
Result<void> check_package_address(std::string const& url, std::string const& manifest_url, bool https_only);

// The whole body as text.
Result<std::string> fetch_text(std::string const& url, FetchOptions const& options);

// The body written to fd.
Result<void> fetch_to_fd(std::string const& url, int fd, FetchOptions const& options);

}
