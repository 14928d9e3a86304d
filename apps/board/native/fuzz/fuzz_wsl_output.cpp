// What wsl.exe and the distribution print: lossy UTF-8, UTF-16LE, trimming,
// line splitting, the home-path picker and output cut into lines as it
// arrives. Every output must be valid UTF-8, the pickers must answer slices of
// their input, and the lines of output fed in pieces must end as those of all
// of it decoded at once; a line cut for the page's batches keeps its characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "wsl/operator_log.hpp"
#include "wsl/output_decoding.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_status.hpp"
#include "core/text.hpp"

namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace board::core;
  using namespace board::wsl;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = lossy_utf8(bytes);
  check(valid_utf8(text));
  if (valid_utf8(bytes)) check(text == bytes);
  check(valid_utf8(utf16le_to_utf8(bytes)));
  const auto trimmed = trim(text);
  check(trimmed.size() <= text.size());
  check(trim(trimmed) == trimmed);
  for (auto line : split_lines(text)) check(!line.contains('\n'));
  const auto first = first_non_blank_line(text);
  check(trim(first) == first);
  if (auto home = first_output_line(text)) check(home->starts_with('/'));
  (void)is_normalised_linux_path(text);
  (void)is_usable_distro_name(text);
  (void)first_word(text);

  const std::string partial = decode_partial_output(bytes);
  check(valid_utf8(partial));
  // Fed in pieces cut by the input's first byte, with a small line limit:
  // after the last new start, the lines are those of all of it.
  const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
  constexpr std::size_t kLimit = 16;
  OutputLines lines(kLimit);
  std::vector<std::string> got;
  const auto take = [&](std::vector<std::string> now) {
    if (lines.restarted()) got.clear();
    for (auto& line : now) {
      check(valid_utf8(line) && !line.contains('\n'));
      got.push_back(std::move(line));
    }
  };
  for (std::size_t at = 0; at < size; at += step) take(lines.add(bytes.substr(at, step)));
  take(lines.finish());
  std::vector<std::string> whole;
  for (auto line : split_lines(partial)) whole.emplace_back(line);
  if (whole.back().empty()) whole.pop_back();
  else if (whole.back().ends_with('\r')) whole.back().pop_back();
  for (auto& line : whole) line = cut_log_line(std::move(line), kLimit);
  check(got == whole);

  // A line for the page's batches: the start that fits a budget ends on a
  // character and costs no more; the pieces join to the line.
  const std::size_t budget = size > 1 ? data[1] : 0;
  const std::size_t fits = json_prefix_within(text, budget);
  check(fits <= text.size() && valid_utf8(std::string_view(text).substr(0, fits)));
  check(json_line_bytes(std::string_view(text).substr(0, fits)) - 3 <= budget);
  std::string joined;
  for (const auto& piece : batch_pieces(text)) {
    check(json_line_bytes(piece) + kBatchFraming <= kLogBatchBytes && valid_utf8(piece));
    joined += piece;
  }
  check(joined == text);
  return 0;
}
