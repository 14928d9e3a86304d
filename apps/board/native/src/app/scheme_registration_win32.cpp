// Scheme registration in the current user's registry classes.
#if defined(_WIN32)
#include <windows.h>

#include <string>

#include "app/scheme_registration.hpp"

namespace board::app {

namespace {

// Converts UTF-8 in two calls, one for the length and one for the text. Empty input returns early
// because the API rejects a length of 0. With an explicit length no terminator is counted, so
// "orlim" gives 5 characters.
std::wstring to_wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The system allocates the text, so it is released with LocalFree. Its trailing line break is
// trimmed to let the message end a sentence; a code without a text, say 5, gives "error 5".
std::string system_message(LSTATUS code) {
  char* buffer = nullptr;
  const DWORD n =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string out = n && buffer ? std::string(buffer, n) : "error " + std::to_string(code);
  if (buffer) ::LocalFree(buffer);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// An open registry key, closed with the object.
class Key {
 public:
  Key() = default;
  // A copy would close the same key twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }

  // Opens the key or creates it along with missing parents, for writing values only. Call it once
  // per object, before set(): another call would replace the handle without closing the first.
  std::expected<void, std::string> create(const std::wstring& path) {
    const LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_SET_VALUE, nullptr, &key_, nullptr);
    if (rc != ERROR_SUCCESS)
      return std::unexpected("could not create HKCU\\" + narrow(path) + ": " + system_message(rc));
    return {};
  }

  // `name` empty sets the key's default value.
  std::expected<void, std::string> set(const std::wstring& name, const std::wstring& value) {
    // REG_SZ sizes are in bytes and include the terminator: an empty value is 2 bytes, "ab" is 6.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS rc = ::RegSetValueExW(key_, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (rc != ERROR_SUCCESS) return std::unexpected("could not set a registry value: " + system_message(rc));
    return {};
  }

 private:
  static std::string narrow(const std::wstring& w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
  }
  HKEY key_ = nullptr;
};

// A path that does not fit is cut and the buffer's full size returned, so only a smaller count
// proves it whole. The buffer doubles until then: 260, 520, 1040.
std::expected<std::wstring, std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected("could not find the board's executable: " + system_message(::GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Writes the scheme's key, icon and open command in that order. A failure returns at once and
// leaves the keys already written; running it again rewrites the same values.
std::expected<void, std::string> register_scheme(std::string_view scheme_utf8, const std::wstring& exe) {
  const std::wstring scheme = to_wide(scheme_utf8);
  const std::wstring base = L"Software\\Classes\\" + scheme;

  Key root;
  if (auto r = root.create(base); !r) return r;
  if (auto r = root.set(L"", L"URL:" + scheme + L" protocol"); !r) return r;
  // The presence of this value, even empty, is what makes Windows treat the key as a URL scheme.
  if (auto r = root.set(L"URL Protocol", L""); !r) return r;

  Key icon;
  if (auto r = icon.create(base + L"\\DefaultIcon"); !r) return r;
  // Index 0 picks the executable's first icon.
  if (auto r = icon.set(L"", exe + L",0"); !r) return r;

  Key command;
  if (auto r = command.create(base + L"\\shell\\open\\command"); !r) return r;
  // The quotes keep a path with spaces in one piece, and %1 becomes the opened link: "C:\My
  // Apps\board.exe" "%1".
  return command.set(L"", L"\"" + exe + L"\" \"%1\"");
}

}  // namespace

// An empty list succeeds without touching the registry, provided the executable's path is found.
std::expected<void, std::string> register_url_schemes(std::span<const std::string_view> schemes) {
  auto exe = executable_path();
  if (!exe) return std::unexpected(exe.error());
  for (auto scheme : schemes)
    if (auto r = register_scheme(scheme, *exe); !r) return r;
  return {};
}

std::expected<std::string, std::string> desktop_entry_text(const std::filesystem::path&,
                                                           std::span<const std::string_view>) {
  return std::unexpected("desktop entries are not used on windows");
}

// No desktop entries are written here, so no text can be a former one.
bool is_former_handler_entry(std::string_view, std::span<const std::string_view>) { return false; }

}  // namespace board::app
#endif
