#pragma once
// Which addresses the updater may fetch from.
#include <expected>
#include <string>
#include <string_view>

namespace board::shell::updater {

// HTTPS with a host; plain HTTP only to 127.0.0.1 and only when
// `allow_loopback_http` (test builds) says so.
std::expected<void, std::string> check_update_url(std::string_view url, bool allow_loopback_http);

}  // namespace board::shell::updater
