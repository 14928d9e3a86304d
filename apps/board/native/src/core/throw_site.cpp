#include "core/throw_site.hpp"
#include "core/last_throw.hpp"

#include <algorithm>
#include <vector>

#ifdef BOARD_HAVE_BACKTRACE
#include <backtrace.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <typeinfo>
#endif

namespace board::core {

namespace {

// Both slashes separate (a Windows build may name either).
bool is_separator(char c) { return c == '/' || c == '\\'; }

// The path's segments, "." dropped and ".." taking back the segment before it
// (kept when there is none to take back).
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view segment = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." && !out.empty() && out.back() != "..")
      out.pop_back();
    else
      out.push_back(segment);
  }
  return out;
}

}  // namespace

bool is_own_source(std::string_view file) {
  static constexpr std::string_view native[] = {"apps", "board", "native"};
  const auto path = segments_of(file);
  // A file below the folder, not the folder itself.
  for (std::size_t at = 0; at + std::size(native) < path.size(); ++at)
    if (std::equal(std::begin(native), std::end(native), path.begin() + static_cast<std::ptrdiff_t>(at))) return true;
  return false;
}

#ifdef BOARD_HAVE_BACKTRACE

namespace {

thread_local LastThrow last_throw;

backtrace_state* symbols() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, [](void*, const char*, int) {}, nullptr);
  return state;
}

// The first frame whose source is ours; frames without line tables are skipped.
struct Found {
  std::optional<ThrowSite> site;
};
int take_frame(void* data, uintptr_t, const char* file, int line, const char*) {
  if (!file || line <= 0 || !is_own_source(file)) return 0;
  static_cast<Found*>(data)->site = ThrowSite{file, static_cast<unsigned>(line), 0};
  return 1;
}

}  // namespace

std::optional<ThrowSite> throw_site_of(const std::exception_ptr& error) {
  if (!error || thrown_object_of(error) != last_throw.object) return std::nullopt;
  backtrace_state* state = symbols();
  if (!state) return std::nullopt;
  Found found;
  // Frame 0 is the recording hook; the others are return addresses, so step
  // back into the calling instruction.
  for (int i = 1; i < last_throw.depth && !found.site; ++i) {
    const auto pc = reinterpret_cast<uintptr_t>(last_throw.frames[i]) - 1;
    backtrace_pcinfo(state, pc, take_frame, [](void*, const char*, int) {}, &found);
  }
  return found.site;
}

}  // namespace board::core

// Every throw in the process passes here first (the executable's definition
// wins over the C++ runtime's), records its stack and goes on to the runtime.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, void*, void (*)(void*));
  static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  auto& last = board::core::last_throw;
  last.object = object;
  last.depth = backtrace(last.frames, board::core::kMaxThrowFrames);
  real(object, type, destroy);
  __builtin_unreachable();
}

#elif !defined(_WIN32)

std::optional<ThrowSite> throw_site_of(const std::exception_ptr&) { return std::nullopt; }

}  // namespace board::core

#else

// Windows records throws itself (throw_site_win32.cpp).
}  // namespace board::core

#endif
