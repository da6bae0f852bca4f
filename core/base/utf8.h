#pragma once
// UTF-8 text from outside (program output, files): checked and made valid.

#include <string>
#include <string_view>

namespace vorn {

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
// Whether decode_utf8_lossy would give the bytes back unchanged.
bool is_valid_utf8(std::string_view bytes);
// decode_utf8_lossy for text that is usually valid already: valid text is handed back as it is,
// without a copy.
std::string make_valid_utf8(std::string bytes);

}
