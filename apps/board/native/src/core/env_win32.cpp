// Environment values on Windows: read as UTF-16 and converted, so a value
// outside the ANSI code page (a profile folder with "é") is not lost.
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "core/env.hpp"
#include "core/win32_support.hpp"

namespace board::core {

namespace {

bool has_unpaired_surrogate(const std::wstring& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
  const std::wstring wide_name = core::win32::widen(name);
  const DWORD needed = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;  // unset (a set, empty value needs 1)
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length >= needed) return std::nullopt;  // changed between the two calls
  value.resize(length);
  // Not valid Unicode counts as unset, as on the other systems.
  if (has_unpaired_surrogate(value)) return std::nullopt;
  return core::win32::narrow(value.data(), value.size());
}

}  // namespace board::core
#endif
