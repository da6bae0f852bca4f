#pragma once
// Unpacks a gzip-compressed tar archive (ustar, with GNU long names and pax path records) into a
// folder, and never writes outside it: absolute names, ".." components, paths through links, hard
// links and links whose target leaves the folder are refused, as are devices and other special
// entries. Sizes are bounded.

#include "base/result.h"

#include <cstdint>
#include <filesystem>

namespace vorn {

struct UnpackLimits {
    uint64_t max_total_bytes = uint64_t(2) << 30; // the unpacked files together
    size_t max_entries = 100'000;
};

// Reads the archive from fd (from its current position) into destination, an existing folder.
// On failure what was unpacked so far stays; the caller unpacks into a folder of its own and
// removes it.
Result<void> unpack_tar_gz(int fd, std::filesystem::path const& destination, UnpackLimits limits = {});

}
