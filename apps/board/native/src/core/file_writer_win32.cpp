/*
 * Replaces or creates a file on Windows by writing a temporary file in the same folder, flushing
 * it and moving it over the target. Checks on the target and the access list come first, so
 * failures there leave nothing on disk. Once the temporary exists, errors go through one cleanup
 * step that closes and deletes it. The steps depend on their order: flush, close, then move.
 */
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>

#include "core/file_writer.hpp"
#include "core/win32_support.hpp"

namespace board::core {

namespace {

using core::win32::Handle;
using core::win32::system_text;

// Shared by all threads, so two writers of the same target in this process get different temporary
// names.
std::atomic<unsigned> temp_serial{0};

std::unexpected<FileWriteError> failure(std::string text, bool at_create) {
  return std::unexpected(FileWriteError{std::move(text), at_create});
}

std::string error_text(DWORD code) {
  // Worded by hand to match the text promised in FileWriteError; other codes use the system's
  // message.
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return "no space left on device";
  std::string text = system_text(code);
  // Only ASCII capitals are changed, so a message in another script is left as it is.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// "D:P(A;;FA;;;<the current user's SID>)": full access for this user alone,
// nothing inherited. Not the owner-rights SID: under an elevated token the
// owner of a new file is the Administrators group.
std::expected<std::wstring, DWORD> user_only_descriptor() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::unexpected(::GetLastError());
  Handle owned(token);
  // The first call is expected to fail and only reports how many bytes the user record needs, as
  // its SID varies in length.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    return std::unexpected(::GetLastError());
  wchar_t* sid = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
    return std::unexpected(::GetLastError());
  // The SID string is copied here before the system's buffer is freed.
  std::wstring text = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  ::LocalFree(sid);
  return text;
}

// Owns the descriptor the system allocates. It must outlive the CreateFileW calls, because the
// security attributes hold just a pointer to it.
class Descriptor {
 public:
  ~Descriptor() {
    if (d_) ::LocalFree(d_);
  }
  PSECURITY_DESCRIPTOR* out() { return &d_; }
  PSECURITY_DESCRIPTOR get() const { return d_; }

 private:
  PSECURITY_DESCRIPTOR d_ = nullptr;
};

}  // namespace

std::expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                          const FileWriteOptions& options) {
  const std::wstring name = path.filename().wstring();
  if (name.empty() || name == L"." || name == L"..") return failure("not a file name", true);
  const std::filesystem::path dir = path.parent_path().empty() ? std::filesystem::path(L".") : path.parent_path();

  // Reports a link's own attributes, not its target's, so a link is caught here.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return failure(kLinkNotFollowed, true);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failure("is a directory", true);
    // A missing target is the one lookup error accepted; a missing folder gives a different code
    // and fails here.
    if (!options.replace) return failure("file exists", true);
  } else if (const DWORD e = ::GetLastError(); e != ERROR_FILE_NOT_FOUND) {
    return failure(error_text(e), true);
  }

  Descriptor descriptor;
  // A null descriptor means the default access list, and FALSE keeps child processes from
  // inheriting the handle.
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (options.private_to_user) {
    auto sddl = user_only_descriptor();
    if (!sddl) return failure(error_text(sddl.error()), true);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl->c_str(), SDDL_REVISION_1, descriptor.out(),
                                                               nullptr))
      return failure(error_text(::GetLastError()), true);
    sa.lpSecurityDescriptor = descriptor.get();
  }

  std::filesystem::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // A taken name is tried again with the next serial, up to 16 times; other errors end the write
  // at once.
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
    // For "a.json" in process 42 the first name begins ".a.json.tmp-42-0-". Cutting the name at
    // 180 characters leaves room for the suffix when the target's name is long.
    temp = dir / (L"." + name.substr(0, 180) + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                  std::to_wstring(temp_serial.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64() % 1000000));
    // CREATE_NEW: never a file (or link) already there.
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD e = ::GetLastError();
      if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return failure(error_text(e), true);
    }
  }
  if (file == INVALID_HANDLE_VALUE) return failure("file exists", true);

  Handle open(file);
  const auto fail = [&](DWORD error) {
    // The file was opened without sharing, so it must be closed before it can be deleted. The
    // error code was passed in beforehand, as these calls may overwrite it.
    open.reset();
    ::DeleteFileW(temp.c_str());
    return failure(error_text(error), false);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    // WriteFile takes a 32-bit count and may write less than asked, so the data goes out in pieces
    // of at most 1 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return fail(::GetLastError());
    done += wrote;
  }
  // Flushed before the move, so the target's name does not come to stand for data still waiting in
  // the cache.
  if (!::FlushFileBuffers(file)) return fail(::GetLastError());
  // The unshared handle would make the move fail.
  open.reset();
  // Without the replace flag the move fails if the target appeared after the check above, so that
  // file is not overwritten.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (options.replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(temp.c_str(), path.c_str(), flags)) return fail(::GetLastError());
  return {};
}

}  // namespace board::core
#endif
