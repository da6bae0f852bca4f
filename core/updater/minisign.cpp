/*
 * Checks a package file against a minisign signature and a public key. Two parsers turn the base64
 * lines into fixed-size structures; verification then hashes the open file in chunks and hands the
 * hash to the signature checks. These run in order: the key id, the signature over the file's
 * hash, then the global signature that ties the trusted comment to that signature. The check
 * succeeds only when all three hold.
 */
#include "updater/minisign.h"

#include "base/ignore_error.h"

#include <cerrno>
#include <sodium.h>
#include <unistd.h>
#include <vector>

namespace vorn {

namespace {

AppError signature_error(std::string text) { return AppError::message("Update signature " + std::move(text)); }

// A key line and a signature line decode to a two-letter algorithm, the key id, then the key or the
// signature itself.
constexpr size_t key_id_offset = 2;
// The sizes come from the arrays in the header, so the length checks and copies below follow when
// an array changes.
constexpr size_t key_id_bytes = std::tuple_size_v<decltype(MinisignPublicKey::key_id)>;
constexpr size_t payload_offset = key_id_offset + key_id_bytes;
constexpr size_t key_bytes = std::tuple_size_v<decltype(MinisignPublicKey::key)>;
constexpr size_t signature_bytes = std::tuple_size_v<decltype(MinisignSignature::signature)>;
constexpr size_t global_signature_bytes = std::tuple_size_v<decltype(MinisignSignature::global_signature)>;
// BLAKE2b-512: what an "ED" signature signs.
constexpr size_t file_hash_bytes = 64;
using FileHash = std::array<uint8_t, file_hash_bytes>;
// How much of the package is hashed at a time.
constexpr size_t read_chunk_bytes = 1 << 16;
// A .minisig file has four lines; a longer text is not read further than this.
constexpr size_t max_signature_lines = 16;

std::optional<std::vector<uint8_t>> decode_base64(std::string_view text)
{
    // Repeated calls are fine: sodium_init returns 1 when the library is already set up, and only
    // a negative value means failure.
    if (sodium_init() < 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(text.size());
    size_t length = 0;
    // No characters are skipped here, so a space or line break inside the text makes decoding
    // fail. Callers therefore pass one trimmed line.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string_view trim_line(std::string_view line)
{
    // Lines are split at '\n' alone, so a file with Windows line ends leaves a '\r' here that
    // would spoil the base64.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// The views point into text, which must outlive them. A final line break adds no empty line:
// "a\nb\n" gives two lines.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < max_signature_lines) {
        auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string key_id_text(std::array<uint8_t, 8> const& id)
{
    // minisign shows the id as the little-endian number in upper-case hexadecimal.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Runs from the last byte to the first. The test comes before the decrement, so the unsigned
    // index stops after 0. An id of bytes 01 02 03 04 05 06 07 08 reads "0807060504030201".
    for (size_t i = id.size(); i-- > 0;) {
        text += digits[id[i] >> 4];
        text += digits[id[i] & 15];
    }
    return text;
}

constexpr std::string_view trusted_prefix = "trusted comment: ";

// BLAKE2b-512 over data fed in pieces.
class Blake2bHasher {
public:
    Blake2bHasher()
    {
        ignore_error(sodium_init(), "hashing works without the random source sodium_init prepares");
        // BLAKE2b mixes the output length into the hash, so the length given here must be the one
        // finish asks for.
        crypto_generichash_init(&m_state, nullptr, 0, file_hash_bytes);
    }
    void update(std::string_view data)
    {
        crypto_generichash_update(&m_state, reinterpret_cast<unsigned char const*>(data.data()), data.size());
    }
    // Ends the hash. The state cannot be fed or finished again, so each file needs a hasher of its
    // own.
    FileHash finish()
    {
        FileHash hash {};
        crypto_generichash_final(&m_state, hash.data(), hash.size());
        return hash;
    }

private:
    crypto_generichash_state m_state {};
};

}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text)
{
    // Stays in use when every line is blank or a comment; the checks on the decoded bytes then
    // turn it down.
    std::string_view line = trim_line(text);
    for (auto candidate : lines_of(text))
        if (auto trimmed = trim_line(candidate); !trimmed.empty() && !trimmed.starts_with("untrusted comment:")) {
            line = trimmed;
            break;
        }
    auto bytes = decode_base64(line);
    // The length is tested before the letters, so the indexing stays in range. A key is marked
    // "Ed", while the signatures accepted below are marked "ED".
    if (!bytes || bytes->size() != payload_offset + key_bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return signature_error("check failed: the public key is not a minisign Ed25519 key");
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + key_id_offset, key_id_bytes, key.key_id.begin());
    std::copy_n(bytes->begin() + payload_offset, key_bytes, key.key.begin());
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text)
{
    auto lines = lines_of(text);
    // Lines after the fourth are ignored.
    if (lines.size() < 4 || !trim_line(lines[0]).starts_with("untrusted comment:"))
        return signature_error("is malformed: expected the four lines of a minisign signature");
    auto signature_line = decode_base64(trim_line(lines[1]));
    if (!signature_line || signature_line->size() != payload_offset + signature_bytes)
        return signature_error("is malformed: the signature line is not valid");
    if ((*signature_line)[0] != 'E' || (*signature_line)[1] != 'D')
        return signature_error("is not accepted: only prehashed (ED) minisign signatures are");
    // Only the '\r' of a line end is removed, not other trailing blanks: the global signature
    // covers the comment byte for byte, so trimming a space would make a genuine one fail.
    std::string_view comment = lines[2];
    if (!comment.empty() && comment.back() == '\r')
        comment.remove_suffix(1);
    if (!comment.starts_with(trusted_prefix))
        return signature_error("is malformed: the trusted comment is missing");
    auto global_bytes = decode_base64(trim_line(lines[3]));
    if (!global_bytes || global_bytes->size() != global_signature_bytes)
        return signature_error("is malformed: the global signature is not valid");
    MinisignSignature signature;
    std::copy_n(signature_line->begin() + key_id_offset, key_id_bytes, signature.key_id.begin());
    std::copy_n(signature_line->begin() + payload_offset, signature_bytes, signature.signature.begin());
    signature.trusted_comment = std::string(comment.substr(trusted_prefix.size()));
    std::copy_n(global_bytes->begin(), global_signature_bytes, signature.global_signature.begin());
    return signature;
}

static Result<void> verify_hash(FileHash const& file_hash, MinisignSignature const& signature,
    MinisignPublicKey const& key)
{
    if (sodium_init() < 0)
        return signature_error("check failed: the crypto library did not start");
    // Comparing ids first lets a package signed with another key get an error that names both
    // keys, instead of a plain mismatch.
    if (signature.key_id != key.key_id)
        return signature_error("was made with key " + key_id_text(signature.key_id) + ", not with the trusted key "
            + key_id_text(key.key_id));
    if (crypto_sign_verify_detached(signature.signature.data(), file_hash.data(), file_hash.size(), key.key.data()) != 0)
        return signature_error("verification failed: the package does not match its signature");
    // The global signature covers the 64 raw signature bytes followed by the comment's text
    // without its "trusted comment: " prefix. The order and the bytes must match what the signer
    // used.
    std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
        return signature_error("verification failed: the global signature over the trusted comment is invalid");
    return {};
}

Result<void> verify_minisign_fd(int fd, MinisignSignature const& signature, MinisignPublicKey const& key)
{
    // The descriptor must be seekable, so a pipe fails here. Reading leaves the offset at the end
    // of the file, and a later reader has to rewind it.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return signature_error("check failed: cannot read the package: " + os_error_text(errno));
    Blake2bHasher hasher;
    std::vector<char> buffer(read_chunk_bytes);
    for (;;) {
        auto count = ::read(fd, buffer.data(), buffer.size());
        // A signal arriving before any data is read is no failure, so the read is repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return signature_error("check failed: cannot read the package: " + os_error_text(errno));
        if (count == 0)
            break;
        // Only the bytes just read are hashed, since a short read leaves older data in the rest of
        // the buffer.
        hasher.update(std::string_view(buffer.data(), static_cast<size_t>(count)));
    }
    return verify_hash(hasher.finish(), signature, key);
}

}
