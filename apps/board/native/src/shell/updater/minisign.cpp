/*
 * Decodes Base64-wrapped key and signature files and checks a payload against them. Each file is
 * split into lines, and a fixed-size record on the second line holds the algorithm, the key id and
 * the key or signature. verify_signature goes from layout to algorithm and key id, then to the
 * payload's signature and last to the global one. The trusted comment is returned only when all of
 * these pass.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace board::shell::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The static makes the call happen once, even with several threads. sodium_init gives 1 when the
// library was already started, so only negative values are failures.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four characters carry three bytes, and the extra 3 covers an incomplete group: 10 characters
  // get 2 * 3 + 3 = 9 bytes of room for at most 7.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // When given `end`, libsodium stops at the first foreign character and still reports success, so
  // `end` must also have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string key_id_text(const std::array<unsigned char, 8>& id) {
  // Stored little-endian; shown as the number.
  std::string out;
  char hex[3];
  // Walks from the last byte to the first: 01 02 03 04 05 06 07 08 becomes 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(hex, sizeof hex, "%02X", *it);
    out += hex;
  }
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file) {
  auto file = decode_base64(base64_key_file);
  if (!file) return std::unexpected("the update public key is not Base64 text");
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected("the update public key is not a minisign public key");
  auto line = decode_base64(lines[1]);
  // The 42 bytes are the algorithm at 0, the key id at 2 and the key at 10.
  if (!line || line->size() != 2 + 8 + 32 || !line->starts_with("Ed"))
    return std::unexpected("the update public key is not a minisign Ed25519 key");
  PublicKey key;
  std::copy_n(bytes(*line) + 2, 8, key.key_id.begin());
  std::copy_n(bytes(*line) + 10, 32, key.key.begin());
  return key;
}

std::expected<std::string, std::string> verify_signature(const PublicKey& key, std::string_view payload,
                                                  std::string_view base64_signature_file) {
  if (!sodium_ready()) return std::unexpected("the signature library could not start");
  auto file = decode_base64(base64_signature_file);
  if (!file) return std::unexpected("the signature is not Base64 text");
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("the signature is not a minisign signature");
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // The signature record is 2 + 8 + 64 = 74 bytes and the global signature 64. These checks keep
  // the fixed offsets below within bounds.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    return std::unexpected("the signature is not a minisign signature");

  const std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg != "Ed" && alg != "ED") return std::unexpected("the signature uses an unknown algorithm");
  std::array<unsigned char, 8> id;
  std::copy_n(bytes(*sig) + 2, 8, id.begin());
  // Comparing ids first gives a message that names both keys; the proof itself is the signature
  // check below.
  if (id != key.key_id)
    return std::unexpected("the signature was made with another key (key id " + key_id_text(id) + ", expected " +
                           key_id_text(key.key_id) + ")");

  const unsigned char* signature = bytes(*sig) + 10;
  int bad;
  if (alg == "ED") {
    // BYTES_MAX is 64 bytes, the full BLAKE2b-512 length; a shorter hash would be a different
    // message and would not verify.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes(payload), payload.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(signature, bytes(payload), payload.size(), key.key.data());
  }
  if (bad) return std::unexpected("the signature does not match the downloaded package");

  // The global signature binds the trusted comment to this signature.
  std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  // The signed message is the 64 signature bytes followed by the comment without its "trusted
  // comment: " prefix or line ending.
  signed_comment += lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(), key.key.data()))
    return std::unexpected("the signature's trusted comment has been altered");
  // Copied, because the lines are views into `file`, which ends with this call.
  return std::string(lines[2].substr(kTrusted.size()));
}

}  // namespace board::shell::updater
