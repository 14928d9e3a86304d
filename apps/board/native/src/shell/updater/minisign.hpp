#pragma once
// Minisign public keys and signatures, checked with libsodium's Ed25519.
// Both come Base64-wrapped: the Base64 text of the whole key or .sig file.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace board::shell::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Standard Base64 (whitespace ignored); none when the text is not Base64.
std::optional<std::string> decode_base64(std::string_view text);

// The key id as minisign shows it: 16 upper-case hex digits.
std::string key_id_text(const std::array<unsigned char, 8>& id);

// "untrusted comment: ..." then the key line (Ed, key id, 32-byte key).
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file);

// Accepts only when the signature's key id is the key's, the signature
// matches `payload` (plain "Ed", or "ED" over its BLAKE2b-512 hash) and the
// global signature covers the trusted comment. The trusted comment's text.
std::expected<std::string, std::string> verify_signature(const PublicKey& key, std::string_view payload,
                                                  std::string_view base64_signature_file);

}  // namespace board::shell::updater
