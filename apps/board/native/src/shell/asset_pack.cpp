/*
 * Turns raw file bytes into the forms an asset table holds: Brotli data and quoted script hashes.
 * The hash path runs SHA-256 first and then the Base64 encoder here.
 */
#include "shell/asset_pack.hpp"

#include <brotli/encode.h>
#include <sodium.h>

namespace board::shell {

std::expected<std::string, std::string> brotli_compress(std::string_view raw) {
  size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
  // Brotli's bound is 0 when it does not fit a size_t; the raw size plus 1024 then serves as the
  // capacity.
  if (out_size == 0) out_size = raw.size() + 1024;
  std::string out(out_size, '\0');
  // out_size goes in as the capacity and comes back as the bytes written, which is why the string
  // is cut to it afterwards.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::unexpected("Brotli compression failed");
  out.resize(out_size);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // The extra 3 covers what the division drops: 10 characters give 2 * 3 + 3 = 9 bytes, enough for
  // the 7 they can hold.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // No end pointer is passed, so sodium fails on text it cannot consume to its end instead of
  // returning a decoded prefix.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::unexpected("invalid Base64 text");
  out.resize(len);
  return out;
}

std::string csp_sha256(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

}  // namespace board::shell
