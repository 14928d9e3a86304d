// Throw sites on Windows. The linker routes every call of __cxa_throw here
// first (-Wl,--wrap=__cxa_throw; the build links the C++ runtime statically),
// which records the return addresses (CaptureStackBackTrace) and goes on to
// the runtime. DbgHelp turns them into source lines from the executable's
// debug information when a fatal error is reported.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <cstring>
#include <mutex>
#include <string_view>

#include "shell/throw_site.hpp"

namespace board::shell {

namespace {

constexpr int kMaxFrames = 32;

struct LastThrow {
  void* object = nullptr;
  void* frames[kMaxFrames];
  int depth = 0;
};
thread_local LastThrow last_throw;

void* object_of(const std::exception_ptr& error) {
  // libstdc++'s exception_ptr is one pointer to the thrown object, the same
  // pointer the throw hands to __cxa_throw.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<const void*>(&error), sizeof raw);
  return raw;
}

// DbgHelp may be used by one thread at a time.
std::mutex symbols_mutex;

bool symbols_ready() {
  static const bool ready = [] {
    ::SymSetOptions(::SymGetOptions() | SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS);
    return ::SymInitializeW(::GetCurrentProcess(), nullptr, TRUE) != FALSE;
  }();
  return ready;
}

std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Library headers (a container's bounds check) are not the throwing code.
bool is_library_source(std::string_view file) {
  for (std::string_view root : {"/usr/", "\\usr\\"})
    if (file.find(root) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error) {
  if (!error || object_of(error) != last_throw.object) return std::nullopt;
  std::lock_guard lock(symbols_mutex);
  if (!symbols_ready()) return std::nullopt;
  // Frame 0 is the recorder; the others are return addresses, so step back
  // into the calling instruction.
  for (int i = 1; i < last_throw.depth; ++i) {
    const auto pc = reinterpret_cast<DWORD64>(last_throw.frames[i]) - 1;
    IMAGEHLP_LINEW64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD displacement = 0;
    if (!::SymGetLineFromAddrW64(::GetCurrentProcess(), pc, &displacement, &line)) continue;
    if (!line.FileName || line.LineNumber == 0) continue;
    std::string file = utf8(line.FileName);
    if (file.empty() || is_library_source(file)) continue;
    return ThrowSite{std::move(file), static_cast<unsigned>(line.LineNumber), 0};
  }
  return std::nullopt;
}

}  // namespace board::shell

extern "C" [[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  auto& last = board::shell::last_throw;
  last.object = object;
  last.depth = ::CaptureStackBackTrace(0, board::shell::kMaxFrames, last.frames, nullptr);
  __real___cxa_throw(object, type, destroy);
}
#endif
