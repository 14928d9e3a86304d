/*
 * Copies both views into owned strings, so the returned fields outlive the caller's buffers.
 */
#include "shell/asset_headers.hpp"

namespace board::shell {

std::vector<HeaderField> asset_response_headers(std::string_view csp, std::string_view content_type) {
  return {
      {"Content-Security-Policy", std::string(csp)},
      {"Content-Type", std::string(content_type)},
      {"X-Content-Type-Options", "nosniff"},
  };
}

}  // namespace board::shell
