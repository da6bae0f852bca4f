#pragma once
// Files compiled into the executable by the build-time generator (tools/embed_files.cpp): the
// page's built files (Brotli-compressed) and the desktop layer's own resources.

#include "base/result.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vorn::desktop {

struct EmbeddedFile {
    // The request path: "/" followed by the path inside its folder ("/assets/index-x.js").
    std::string_view path;
    // The bytes as stored: Brotli-compressed when compressed is true.
    std::string_view stored;
    size_t plain_size = 0;
    bool compressed = false;
};

// The page's files from web/dist.
std::span<EmbeddedFile const> embedded_page_files();
// The bridge script ("/bridge/bridge.js") and the icons ("/icons/32x32.png", ...).
std::span<EmbeddedFile const> embedded_resource_files();

EmbeddedFile const* find_embedded_file(std::span<EmbeddedFile const> files, std::string_view path);

// The file's plain bytes, decompressed when stored compressed.
Result<std::string> embedded_file_contents(EmbeddedFile const& file);

// A resource that the build always embeds; empty if it is missing.
std::string embedded_resource(std::string_view path);

}
