/*
 * Asks Windows for the path of the running module, retrying with a larger buffer until the whole
 * path fits.
 */
#ifdef _WIN32
#include <windows.h>

#include "core/win32_support.hpp"
#include "shell/executable.hpp"

namespace board::shell {

std::expected<std::filesystem::path, std::string> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(core::win32::system_text(::GetLastError()));
    // A cut-off path returns the full buffer size, so only a smaller count is complete; at 260 of
    // 260 the buffer doubles to 520.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace board::shell
#endif
