/*
 * Finds embedded files by exact path and yields their plain bytes. A lookup returns a pointer into
 * the caller's span, or null, and embedded_resource chains lookup and decoding, turning a failure
 * of either into an empty string.
 */
#include "embedded_files.h"

#include "base/log.h"

#include <brotli/decode.h>

namespace vorn::desktop {

EmbeddedFile const* find_embedded_file(std::span<EmbeddedFile const> files, std::string_view path)
{
    for (auto const& file : files) {
        if (file.path == path)
            return &file;
    }
    return nullptr;
}

Result<std::string> embedded_file_contents(EmbeddedFile const& file)
{
    if (!file.compressed)
        return std::string(file.stored);
    std::string plain(file.plain_size, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written. With
    // plain_size 100, a stream of 90 bytes decodes but fails the size comparison, and one of 110
    // fails in the decoder for lack of room.
    size_t size = plain.size();
    auto status = BrotliDecoderDecompress(file.stored.size(), reinterpret_cast<uint8_t const*>(file.stored.data()), &size,
        reinterpret_cast<uint8_t*>(plain.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != plain.size())
        return AppError::message("Embedded file " + std::string(file.path) + " is damaged");
    return plain;
}

std::string embedded_resource(std::string_view path)
{
    auto const* file = find_embedded_file(embedded_resource_files(), path);
    if (!file) {
        log_error("vorn_lib", "missing embedded resource " + std::string(path));
        return {};
    }
    auto contents = embedded_file_contents(*file);
    return contents ? std::move(*contents) : std::string();
}

}
