#pragma once
// Build-time side of the asset table: compression and script hashes.
#include <expected>
#include <string>
#include <string_view>

namespace board::shell {

std::expected<std::string, std::string> brotli_compress(std::string_view raw);
// The CSP source expression of a script: "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string csp_sha256(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace board::shell
