/*
 * Copies text, keeping well-formed UTF-8 and putting U+FFFD in place of the rest; a helper
 * measures the sequence at each position and the loop moves on by the length it reports.
 */
#include "shell/utf8_text.hpp"

namespace board::shell {

namespace {

// The length of the well-formed sequence at `s[i]`, or 0; `*prefix` gets the
// length of its longest valid start, which one U+FFFD replaces.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t* prefix) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  *prefix = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  // These bounds narrow the second byte only: after E0 or F0 they shut out overlong forms, after
  // ED surrogates, after F4 values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) need = 2, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) need = 2, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) need = 3, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) need = 3, hi = 0x8F;
  else return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char n = b(i + k);
    const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
    if (n < low || n > high) return 0;
    *prefix = k + 1;
  }
  return need + 1;
}

}  // namespace

std::string valid_utf8_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t prefix = 1;
    if (std::size_t n = sequence_at(bytes, i, &prefix)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // At least 1, so the loop ends. E2 82 41 has prefix 2: one U+FFFD, then "A" is kept.
      i += prefix;
    }
  }
  return out;
}

}  // namespace board::shell
