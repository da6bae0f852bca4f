#pragma once
// minisign signatures: Ed25519 over the BLAKE2b-512 hash of the file ("ED"), with the signer's key
// id and a global signature over the signature and its trusted comment. Every failure's text
// contains "signature".

#include "base/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id {};
    std::array<uint8_t, 32> key {};
};

struct MinisignSignature {
    std::array<uint8_t, 8> key_id {};
    std::array<uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<uint8_t, 64> global_signature {};
};

// The key as its base64 line, or a whole .pub file (the base64 line is the one after the comment).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// The text of a .minisig file: untrusted comment, signature, trusted comment, global signature.
// Only prehashed ("ED") signatures are accepted.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Verifies the file behind an open descriptor, reading it from its start.
Result<void> verify_minisign_fd(int fd, MinisignSignature const& signature, MinisignPublicKey const& key);

}
