#pragma once
// A streaming HTTP GET (libsoup) for the manifest and the package. Every
// address, redirects included, must pass the update URL policy.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace board::shell::updater {

struct HttpGetOptions {
  bool allow_loopback_http = false;
  std::size_t max_bytes = 0;  // the body may not be longer
  unsigned timeout_seconds = 30;
};

struct HttpGetSink {
  // Once the response headers of a 200 answer arrived; the length when known.
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::string_view)> chunk;
};

std::expected<void, std::string> http_get(const std::string& url, const HttpGetOptions& options,
                                          const HttpGetSink& sink);

// Collects the whole body.
std::expected<std::string, std::string> http_get_text(const std::string& url, const HttpGetOptions& options);

}  // namespace board::shell::updater
