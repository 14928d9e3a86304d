// What wsl.exe and the distribution print: lossy UTF-8, UTF-16LE, trimming,
// line splitting and the home-path picker. Every output must be valid UTF-8
// and the pickers must answer slices of their input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
  return 0;
}
