#include "wsl/output_decoding.hpp"

#include <algorithm>
#include <utility>

#include "core/text.hpp"

namespace board::wsl {

namespace {

std::string_view without_bom(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.remove_prefix(2);
  return bytes;
}

std::size_t odd_offset_zeros(std::string_view body, std::size_t even_length) {
  std::size_t zeros = 0;
  for (std::size_t i = 1; i < even_length; i += 2)
    if (body[i] == '\0') ++zeros;
  return zeros;
}

}  // namespace

std::string decode_wsl_output(std::string_view bytes) {
  const std::string_view body = without_bom(bytes);
  const std::size_t n = body.size();
  if (n >= 2 && n % 2 == 0 && 2 * odd_offset_zeros(body, n) > n / 2) return utf16le_to_utf8(body);
  return lossy_utf8(body);
}

namespace {

// Where an unfinished UTF-8 sequence at the end of `bytes` starts (or the size).
std::size_t complete_utf8_prefix(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    if (b < 0xC0) return n;            // ASCII or a stray byte: nothing waits
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return back < need ? n - back : n;
  }
  return n;
}

// How many bytes of UTF-16LE code units can be decoded now: whole units, and
// not a high surrogate whose partner has not arrived.
std::size_t complete_utf16_prefix(std::string_view bytes) {
  std::size_t m = bytes.size() & ~std::size_t{1};
  if (m >= 2) {
    const auto last = static_cast<unsigned>(static_cast<unsigned char>(bytes[m - 2])) |
                      (static_cast<unsigned>(static_cast<unsigned char>(bytes[m - 1])) << 8);
    if (last >= 0xD800 && last <= 0xDBFF) m -= 2;
  }
  return m;
}

}  // namespace

std::string OutputDecoder::add(std::string_view bytes) {
  held_.append(bytes);
  if (encoding_ == Encoding::undecided) {
    const std::string_view body = without_bom(held_);
    // The choice looks at the same bytes however the output was cut: those up
    // to the first line feed (two at least), or the first kDecideBytes.
    const auto lf = body.find('\n');
    const std::size_t n =
        lf == std::string_view::npos ? kDecideBytes : std::min(std::max<std::size_t>(lf + 1, 2), kDecideBytes);
    if (body.size() < n) return {};
    const std::string_view sample = body.substr(0, n);
    encoding_ = 2 * odd_offset_zeros(sample, n & ~std::size_t{1}) > n / 2 ? Encoding::utf16le : Encoding::utf8;
    held_.erase(0, held_.size() - body.size());
  }
  return decode_held(false);
}

std::string OutputDecoder::finish() {
  if (encoding_ == Encoding::undecided) {
    std::string text = decode_wsl_output(held_);
    held_.clear();
    return text;
  }
  return decode_held(true);
}

std::string OutputDecoder::decode_held(bool at_end) {
  const std::string_view bytes = held_;
  const bool utf16 = encoding_ == Encoding::utf16le;
  std::size_t ready = bytes.size();
  if (!at_end) ready = utf16 ? complete_utf16_prefix(bytes) : complete_utf8_prefix(bytes);
  // At the end an odd last byte of UTF-16LE is dropped, as utf16le_to_utf8 does.
  std::string text = utf16 ? utf16le_to_utf8(bytes.substr(0, ready)) : lossy_utf8(bytes.substr(0, ready));
  held_.erase(0, ready);
  return text;
}

std::vector<std::string> OutputLines::add(std::string_view bytes) { return take(decoder_.add(bytes)); }

std::vector<std::string> OutputLines::finish() {
  std::vector<std::string> lines = take(decoder_.finish());
  if (!pending_.empty()) {
    if (pending_.back() == '\r') pending_.pop_back();
    lines.push_back(std::exchange(pending_, {}));
  }
  return lines;
}

std::vector<std::string> OutputLines::take(std::string text) {
  std::vector<std::string> lines;
  std::string_view fresh = text;
  for (std::size_t lf; (lf = fresh.find('\n')) != std::string_view::npos; fresh.remove_prefix(lf + 1)) {
    pending_.append(fresh.substr(0, lf));
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    lines.push_back(std::exchange(pending_, {}));
  }
  pending_.append(fresh);
  return lines;
}

}  // namespace board::wsl
