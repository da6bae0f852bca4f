#pragma once
// UTF-8 text from outside (program output, files): checked and made valid.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
// Whether decode_utf8_lossy would give the bytes back unchanged.
bool is_valid_utf8(std::string_view bytes);
// For valid text, its length in UTF-16 code units (JavaScript's String length), found in the same
// pass as the check; nullopt for text that is not valid.
std::optional<uint64_t> utf16_length_if_valid(std::string_view bytes);
// The length of valid UTF-8 text in UTF-16 code units (JavaScript's String length).
uint64_t utf16_length(std::string_view utf8);
// The length of the valid character that starts at this byte (1 for ASCII), or 0 when none does.
size_t utf8_character_at(std::string_view bytes, size_t at);
// decode_utf8_lossy for text that is usually valid already: valid text is handed back as it is,
// without a copy.
std::string make_valid_utf8(std::string bytes);

}
