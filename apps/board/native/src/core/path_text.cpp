/*
 * Converts file-system paths to UTF-8 text and back. On Windows the text and the loss check both
 * come from one conversion of the UTF-16 units; elsewhere the native bytes are repaired or
 * validated as UTF-8 directly.
 */
#include "core/path_text.hpp"

#include "core/env.hpp"
#include "core/text.hpp"

namespace board::core {

#ifdef _WIN32
namespace {
// Native Windows paths are UTF-16 and may hold unpaired surrogates.
std::string wide_to_utf8(const std::wstring& wide, bool& lossless) {
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (wchar_t c : wide) {
    // Low byte first, the order utf16le_to_utf8 reads: 0x00E9 becomes E9 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  std::string text = utf16le_to_utf8(bytes);
  lossless = true;
  // Loss is judged from the units, not from the text, because a path may hold a genuine U+FFFD.
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto u = static_cast<unsigned>(wide[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && static_cast<unsigned>(wide[i + 1]) >= 0xDC00 &&
        static_cast<unsigned>(wide[i + 1]) <= 0xDFFF) {
      // Skips the low half of a pair, which would otherwise count as unpaired.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      lossless = false;
    }
  }
  return text;
}
}  // namespace

std::string path_text(const std::filesystem::path& path) {
  bool lossless;
  return wide_to_utf8(path.native(), lossless);
}

bool path_is_unicode(const std::filesystem::path& path) {
  bool lossless;
  wide_to_utf8(path.native(), lossless);
  return lossless;
}
#else
std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

bool path_is_unicode(const std::filesystem::path& path) { return core::is_valid_utf8(path.native()); }
#endif

std::filesystem::path text_path(std::string_view utf8) {
  // The char8_t view is what makes the path constructor read the bytes as UTF-8.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}  // namespace board::core
