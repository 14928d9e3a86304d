/*
 * Judges an update address by parsing it with GLib and testing its scheme and host, without
 * contacting it.
 */
#include "shell/updater/url_policy.hpp"

#include <glib.h>

#include <memory>

namespace board::shell::updater {

std::expected<void, std::string> check_update_url(std::string_view url, bool allow_loopback_http) {
  const std::string text(url);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                    &g_uri_unref);
  if (!uri) return std::unexpected("not a valid update address: " + text);
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host) return std::unexpected("not a valid update address: " + text);
  if (g_ascii_strcasecmp(scheme, "https") == 0) return {};
  // The host is compared as text, so "localhost" is refused even with loopback allowed.
  if (allow_loopback_http && g_ascii_strcasecmp(scheme, "http") == 0 && std::string_view(host) == "127.0.0.1" &&
      !g_uri_get_userinfo(uri.get()))
    return {};
  return std::unexpected("update addresses must use HTTPS: " + text);
}

}  // namespace board::shell::updater
