/*
 * Decodes, repairs, trims and cuts text that may hold invalid bytes. A strict one-character
 * decoder underlies the UTF-8 repair, the trimming and the word search; it reports an invalid
 * sequence as length 0, and its caller decides whether to replace it, stop there or step over it.
 * The functions that return string views copy no text, so the caller's buffer must outlive their
 * results.
 */
#include "core/text.hpp"

#include <algorithm>

namespace board::core {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Encodes without a range check; utf16le_to_utf8 replaces unpaired surrogates before it gets here.
// U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3, and 0x80 | 0x29 gives A9.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one code point at `i` of valid UTF-8; returns its length, or 0.
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  // These bounds apply to the second byte alone. The narrower ones below bar overlong forms (after
  // E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4).
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // `cp` is not set on this path, so callers must test the length before they use it.
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// How many bytes of an invalid sequence at `i` make one replacement: the lead
// byte and the continuation bytes that could still have begun a valid form.
std::size_t invalid_span(std::string_view s, std::size_t i) {
  // The length and bounds must match those in decode_at, or the replacements would no longer line
  // up with what it rejects.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3 : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 1;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  // Starting at 1 guarantees that lossy_utf8 moves forward. For E2 82 41 the span is 2, giving one
  // U+FFFD and then "A"; for E0 80 it is 1, as 80 is below A0, and the 80 gets a replacement of
  // its own.
  std::size_t n = 1;
  while (n < len && i + n < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < (n == 1 ? lo : 0x80) || b > (n == 1 ? hi : 0xBF)) break;
    ++n;
  }
  return n;
}

// The last code point of valid UTF-8 text ending at `end`, and its start.
std::size_t last_code_point(std::string_view s, std::size_t end, std::uint32_t& cp) {
  // Needs `end` above 0, which the loop in trim_end ensures.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
  // The character must fill the whole stretch up to `end`. For "A" followed by a stray 80, the
  // walk back reaches "A", which decodes to length 1 against a stretch of 2, so the 80 is taken
  // alone.
  if (decode_at(s, start, cp) != end - start) {
    cp = 0xFFFD;  // a stray byte is never white space
    return end - 1;
  }
  return start;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp;
    if (std::size_t len = decode_at(bytes, i, cp)) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      i += invalid_span(bytes, i);
    }
  }
  return out;
}

std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint32_t next = unit(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    // A high surrogate without its partner also lands here; the unit after it is then read on its
    // own.
    if (u >= 0xD800 && u <= 0xDFFF) out.append(kReplacement);
    else append_code_point(out, u);
  }
  return out;
}

// U+200B and U+FEFF are not in the set, so trimming keeps a leading byte order mark.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::uint32_t cp;
    const std::size_t start = last_code_point(text, end, cp);
    if (!is_white_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::uint32_t cp;
    const std::size_t len = decode_at(text, begin, cp);
    // An invalid byte ends the trimming and stays in the result.
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  return trim_end(text.substr(begin));
}

// Leading white space is not skipped: " abc" gives an empty word.
std::string_view first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp;
    std::size_t len = decode_at(text, i, cp);
    // An invalid byte counts as part of the word and is passed one byte at a time.
    if (len == 0) len = 1;
    else if (is_white_space(cp)) break;
    i += len;
  }
  return text.substr(0, i);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const auto lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      // The rest after the last line feed is taken as it is, so a carriage return at its end
      // stays. "a\r\nb\n" gives "a", "b" and "", and empty text gives one empty line.
      lines.push_back(text.substr(start));
      return lines;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
}

std::string_view first_non_blank_line(std::string_view text) {
  for (auto line : split_lines(text))
    if (auto t = trim(line); !t.empty()) return t;
  return {};
}

std::vector<std::string_view> utf8_parts(std::string_view text, std::size_t max_bytes) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    // With a limit of 4, "abcé" (five bytes) would be cut at A9, a continuation byte, so the cut
    // moves back to 3 and the parts are "abc" and "é".
    std::size_t end = std::min(text.size(), max_bytes);
    // Back off a continuation byte (10xxxxxx): at most three of them end a part early.
    if (end < text.size())
      for (std::size_t back = 0; back < 3 && end > 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return parts;
}

}  // namespace board::core
