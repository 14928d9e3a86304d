#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

#include <algorithm>

#include "app/provision_files.hpp"
#include "core/win32_support.hpp"
#include "core/text.hpp"

namespace board::lib {

namespace {

using win32::Handle;
using win32::narrow;
using win32::system_text;
using win32::widen;

// "D:P(A;;FA;;;<the current user's SID>)": full access for this user alone,
// nothing inherited. Not the owner-rights SID: under an elevated token the
// owner of a new file is the Administrators group.
std::expected<std::wstring, DWORD> user_only_descriptor() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::unexpected(::GetLastError());
  Handle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    return std::unexpected(::GetLastError());
  wchar_t* sid = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
    return std::unexpected(::GetLastError());
  std::wstring text = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  ::LocalFree(sid);
  return text;
}

}  // namespace

std::expected<void, PrivateFileFailure> write_private_file(const std::filesystem::path& path, std::string_view bytes,
                                                           void (*remove)(const std::filesystem::path&)) {
  // Full access for the current user and nobody else, not inherited from the folder.
  auto sddl = user_only_descriptor();
  if (!sddl) return std::unexpected(PrivateFileFailure{PrivateFileFailure::create, system_text(sddl.error())});
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl->c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return std::unexpected(PrivateFileFailure{PrivateFileFailure::create, system_text(::GetLastError())});
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Others may open it for reading, writing and deleting, so that a failed
  // write can remove it while it is still open.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD create_error = ::GetLastError();
  ::LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE)
    return std::unexpected(PrivateFileFailure{PrivateFileFailure::create, system_text(create_error)});
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      const DWORD error = ::GetLastError();
      remove(path);
      ::CloseHandle(file);
      return std::unexpected(PrivateFileFailure{PrivateFileFailure::write, system_text(error)});
    }
    done += wrote;
  }
  ::CloseHandle(file);
  return {};
}

bool is_missing_file_error(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return ec == std::errc::no_such_file_or_directory;
  switch (ec.value()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return true;
    default: return false;
  }
}

}  // namespace board::lib
#endif
