/*
 * Checks text for strict UTF-8 and reads environment variables through that check, so a value with
 * malformed bytes looks the same as an unset one. env_non_empty builds on env_var, whichever
 * platform supplies it, and turns an empty value into none as well.
 */
#include "core/env.hpp"

#include <cstdlib>

namespace board::core {

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte such
    // as 0x80 matches no pattern, gives 0 and is refused.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // The mask drops the length bits: for 0xC3 0xA9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives
    // 0xE9.
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

#ifndef _WIN32
// Windows reads its environment as UTF-16 (env_win32.cpp).
std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}
#endif

std::optional<std::string> env_non_empty(const char* name) {
  auto v = env_var(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace board::core
