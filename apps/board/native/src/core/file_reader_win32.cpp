/*
 * Reads whole files up to a limit, or a slice of one, on Windows. open_regular opens the file and
 * checks its type, attributes and size through that handle, and read_at then fetches bytes at
 * explicit offsets until the buffer is full or the file ends. Other programs may write to the file
 * meanwhile, so the whole-file reader watches for growth and the slice reader accepts a short
 * result.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include "core/file_reader.hpp"
#include "core/win32_support.hpp"

namespace board::core {

namespace {

using core::win32::Handle;

// A missing folder on the way counts as a missing file, which callers may treat as no error.
std::unexpected<FileReadError> os_failure(DWORD code) {
  return std::unexpected(FileReadError{core::win32::system_text(code), std::nullopt,
                                       code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND});
}

std::unexpected<FileReadError> refused(std::string text) {
  return std::unexpected(FileReadError{std::move(text), std::nullopt});
}

// The size was taken through this same handle, so both describe one file even if the name is given
// to another later.
struct Opened {
  Handle file;
  std::uint64_t size = 0;
};

// Opened for reading beside other readers and writers (a log another program
// is writing), and seen as a plain file on disk, with its size.
std::expected<Opened, FileReadError> open_regular(const std::filesystem::path& path, bool follow_link) {
  // With this flag the link itself is opened rather than its target, which is what lets the
  // attribute check below see and refuse it.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file) return os_failure(::GetLastError());
  // Pipes and consoles have another type and are turned away before their size is asked for.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return refused("not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return os_failure(::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return refused("a link, which is not followed");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refused("a folder, not a file");
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return Opened{std::move(file), size};
}

// Reads into `out` from `offset` until it is full or the file ends.
std::expected<std::size_t, FileReadError> read_at(HANDLE file, std::uint64_t offset, char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // On a handle opened for synchronous use this only carries the read position, so the calls do
    // not rely on the handle's file pointer.
    OVERLAPPED at{};
    const std::uint64_t where = offset + got;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD n = 0;
    // ReadFile takes a 32-bit count while size_t may be wider, so each request is capped at 1 MiB
    // and the loop does the rest.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 20));
    if (!::ReadFile(file, out + got, ask, &n, &at)) {
      const DWORD code = ::GetLastError();
      // A positioned read that starts at the end fails with this code; it marks the end of the
      // file, not an error.
      if (code == ERROR_HANDLE_EOF) break;
      return os_failure(code);
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

std::expected<std::string, FileReadError> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
  auto opened = open_regular(path, false);
  if (!opened) return std::unexpected(opened.error());
  if (opened->size > limit) return std::unexpected(FileReadError{"the file is over the limit", opened->size});
  // One byte past the limit is asked for, to tell a file that grew from one
  // that ends exactly there.
  std::string out(std::min<std::size_t>(static_cast<std::size_t>(opened->size) + 1, limit + 1), '\0');
  std::size_t got = 0;
  for (;;) {
    auto n = read_at(opened->file.get(), got, out.data() + got, out.size() - got);
    if (!n) return std::unexpected(n.error());
    got += *n;
    // A short read means the file ended. With size 10 and limit 100 the buffer holds 11 bytes, 10
    // arrive and the loop stops; a full buffer within the limit means there may be more.
    if (got < out.size() || got > limit) break;
    out.resize(std::min(limit + 1, std::max(out.size() * 2, std::size_t{65536})));
  }
  // The size given is the count of bytes read, one past the limit, not the file's present size.
  if (got > limit) return std::unexpected(FileReadError{"the file grew over the limit while it was read", got});
  out.resize(got);
  return out;
}

std::expected<FilePart, FileReadError> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                                      std::size_t max_bytes, bool follow_link) {
  auto opened = open_regular(path, follow_link);
  if (!opened) return std::unexpected(opened.error());
  FilePart part{{}, opened->size};
  // Past the end there is nothing to read, and the unsigned subtraction below would wrap.
  if (offset >= part.size) return part;
  part.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, part.size - offset)));
  auto n = read_at(opened->file.get(), offset, part.bytes.data(), part.bytes.size());
  if (!n) return std::unexpected(n.error());
  // Trims the unread tail if the file shrank after it was opened.
  part.bytes.resize(*n);
  return part;
}

}  // namespace board::core
#endif
