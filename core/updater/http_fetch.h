#pragma once
// Downloads over HTTP(S) with libcurl, bounded in size, with a progress callback.

#include "base/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vorn {

struct FetchOptions {
    bool https_only = true;
    uint64_t max_bytes = 0; // a larger body is refused
    // Called once before the body with the size the server states, when it states one.
    std::function<void(std::optional<uint64_t>)> on_start;
    // Called for each piece of the body as it arrives.
    std::function<void(size_t)> on_chunk;
};

// Whether the address may be fetched at all: https, or http too when https_only is off.
Result<void> check_fetch_address(std::string const& url, bool https_only);

// The whole body as text.
Result<std::string> fetch_text(std::string const& url, FetchOptions const& options);

// The body written to fd.
Result<void> fetch_to_fd(std::string const& url, int fd, FetchOptions const& options);

}
