#include "wsl/output_decoding.hpp"

#include <algorithm>
#include <utility>

#include "core/text.hpp"
#include "wsl/operator_log.hpp"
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
  if (n >= 2 && n % 2 == 0 && 2 * odd_offset_zeros(body, n) > n / 2) return core::utf16le_to_utf8(body);
  return core::lossy_utf8(body);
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

std::string decode_partial_output(std::string_view bytes) {
  const std::string_view body = without_bom(bytes);
  const std::size_t n = body.size();
  const std::size_t m = n & ~std::size_t{1};
  // The mark stays in front, so that only it is taken off (a second FF FE is text).
  if (n >= 2 && 2 * odd_offset_zeros(body, m) > n / 2) return decode_wsl_output(bytes.substr(0, bytes.size() - n + m));
  return decode_wsl_output(bytes);
}

std::vector<std::string> OutputLines::add(std::string_view bytes) {
  bytes_.append(bytes);
  return step(false);
}

std::vector<std::string> OutputLines::finish() { return step(true); }

std::vector<std::string> OutputLines::step(bool at_end) {
  restarted_ = false;
  std::vector<std::string> lines;
  if (bytes_.size() < 2 && !at_end) return lines;
  if (encoding_ == Encoding::undecided)
    body_ = bytes_.size() >= 2 && bytes_[0] == '\xFF' && bytes_[1] == '\xFE' ? 2 : 0;
  for (std::size_t i = std::max(counted_, body_); i < bytes_.size(); ++i)
    if ((i - body_) % 2 == 1 && bytes_[i] == '\0') ++zeros_;
  counted_ = bytes_.size();
  const std::size_t n = bytes_.size() - body_;
  const Encoding wanted = n >= 2 && 2 * zeros_ > n / 2 ? Encoding::utf16le : Encoding::utf8;
  if (encoding_ == Encoding::undecided) {
    encoding_ = wanted;
    chosen_at_ = n;
    decoded_ = body_;
  } else if (wanted != encoding_ && (at_end || n >= 2 * chosen_at_)) {
    encoding_ = wanted;
    chosen_at_ = n;
    decoded_ = body_;
    pending_.clear();
    cut_ = false;
    restarted_ = true;
  }
  const std::string_view fresh = std::string_view(bytes_).substr(decoded_);
  const bool utf16 = encoding_ == Encoding::utf16le;
  std::size_t ready = fresh.size();
  // At the end an odd last byte of UTF-16LE is dropped, as utf16le_to_utf8 does.
  if (!at_end) ready = utf16 ? complete_utf16_prefix(fresh) : complete_utf8_prefix(fresh);
  const std::string_view part = fresh.substr(0, ready);
  take(utf16 ? core::utf16le_to_utf8(part) : core::lossy_utf8(part), lines);
  decoded_ += ready;
  if (at_end && !pending_.empty()) {
    if (!cut_ && pending_.back() == '\r') pending_.pop_back();
    lines.push_back(line_out());
  }
  return lines;
}

std::string OutputLines::line_out() {
  // A line that lost bytes holds the limit and one byte more, so it is cut.
  cut_ = false;
  return cut_log_line(std::exchange(pending_, {}), line_limit_);
}

void OutputLines::take(std::string_view text, std::vector<std::string>& lines) {
  const auto keep = [&](std::string_view piece) {
    const std::size_t room = line_limit_ + 1 - std::min(pending_.size(), line_limit_ + 1);
    if (piece.size() > room) cut_ = true;
    pending_.append(piece.substr(0, room));
  };
  for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos; text.remove_prefix(lf + 1)) {
    keep(text.substr(0, lf));
    if (!cut_ && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    lines.push_back(line_out());
  }
  keep(text);
}

}  // namespace board::wsl
