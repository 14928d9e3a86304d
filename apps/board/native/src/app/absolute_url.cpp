/*
 * Decides whether a text is an absolute URL and answers its scheme in lower case, or nothing. The
 * text is first cleaned of characters that URL parsing ignores, then split at the first colon.
 * What follows is checked only where an authority is expected, and then only for its host and
 * port; paths, queries and "file" URLs pass unexamined.
 */
#include "app/absolute_url.hpp"

#include <algorithm>
#include <array>

namespace board::app {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_special(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> special = {"ftp", "file", "http", "https", "ws", "wss"};
  return std::ranges::find(special, scheme) != special.end();
}

// Characters no host may hold.
bool forbidden_in_host(char c) {
  // The length is given because the list starts with a NUL, at which a plain literal would end and
  // leave nothing forbidden.
  return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

bool valid_port(std::string_view port) {
  if (!std::ranges::all_of(port, is_digit)) return false;
  // Leading zeros do not count: "00080" becomes "80". For an empty or all-zero port the search
  // finds nothing, and min turns that into an empty rest, which is valid.
  const auto digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
  // With five digits on both sides, text order is number order: "65535" passes and "65536" does
  // not.
  return digits.size() < 5 || (digits.size() == 5 && digits <= "65535");
}

// The authority after "//": [userinfo@]host[:port].
bool valid_authority(std::string_view authority, bool host_required) {
  // The last @ ends the user part, so "a@b@host" leaves "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && valid_port(rest.substr(1)))) return false;
    // The closing bracket at index 1 means "[]", an empty address. What stands between the
    // brackets is not checked further.
    return close > 1;
  }
  // Only the last colon starts a port; an earlier one stays in the host and is refused there, as
  // in "a:b:80".
  if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!valid_port(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  if (host_required && host.empty()) return false;
  return std::ranges::none_of(host, forbidden_in_host);
}

}  // namespace

std::optional<std::string> absolute_url_scheme(std::string_view text) {
  // The URL rules drop surrounding C0 controls and blanks, and tabs and line breaks anywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string url;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') url += c;

  if (url.empty() || !is_alpha(url.front())) return std::nullopt;
  const auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    // Lowered before is_special compares it, so "HTTP" is treated as "http".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  std::string_view rest = std::string_view(url).substr(colon + 1);
  const bool special = is_special(scheme);
  if (special && scheme != "file") {
    // Special schemes always have a host, also when the slashes are missing or backslashes.
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    // Without a delimiter end is npos, and substr then takes all that is left. "http:example.com"
    // passes with the host "example.com".
    const auto end = rest.find_first_of("/\\?#");
    if (!valid_authority(rest.substr(0, end), true)) return std::nullopt;
  } else if (!special && rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    if (!valid_authority(rest.substr(0, end), false)) return std::nullopt;
  }
  return scheme;
}

}  // namespace board::app
