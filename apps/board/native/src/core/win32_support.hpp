#pragma once
// Small Windows helpers shared by the process code of the WSL runs and the
// setup run: an owned handle, UTF-8 to UTF-16 and back, and the system's text
// for an error code. Windows only.
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/text.hpp"

namespace board::core::win32 {

// The creation flag for processes started without a console window.
inline constexpr DWORD kNoWindow = 0x08000000;  // CREATE_NO_WINDOW

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

inline std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

inline std::string narrow(const wchar_t* text, std::size_t length) {
  std::string bytes;
  bytes.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    bytes.push_back(static_cast<char>(text[i] & 0xFF));
    bytes.push_back(static_cast<char>((text[i] >> 8) & 0xFF));
  }
  return core::utf16le_to_utf8(bytes);
}

// The folder of the system's own programs (System32), without a trailing backslash.
inline std::wstring system_directory() {
  wchar_t buffer[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring(L"C:\\Windows\\System32");
}

// The file to start for a program: a bare wsl.exe or powershell.exe is the
// system's own copy, never one found in the current folder by the search
// CreateProcessW makes; a program given with a path is used as it is.
inline std::wstring program_file(std::string_view program) {
  if (program.find_first_of("\\/:") != std::string_view::npos) return widen(program);
  if (program == "powershell.exe") return system_directory() + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  return system_directory() + L"\\" + widen(program);
}

// The system's description of an error, with its number.
inline std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? std::string(core::trim(narrow(buffer, n))) : std::string("unknown error");
  if (buffer) ::LocalFree(buffer);
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace board::core::win32
#endif
