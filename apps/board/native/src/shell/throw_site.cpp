#include "shell/throw_site.hpp"
#include "shell/last_throw.hpp"

#ifdef BOARD_HAVE_BACKTRACE
#include <backtrace.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <typeinfo>
#endif

namespace board::shell {

bool is_own_source(std::string_view file) {
  return file.find("apps/board/native/") != std::string_view::npos && !file.starts_with("/usr/");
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

}  // namespace board::shell

// Every throw in the process passes here first (the executable's definition
// wins over the C++ runtime's), records its stack and goes on to the runtime.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, void*, void (*)(void*));
  static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  auto& last = board::shell::last_throw;
  last.object = object;
  last.depth = backtrace(last.frames, board::shell::kMaxThrowFrames);
  real(object, type, destroy);
  __builtin_unreachable();
}

#elif !defined(_WIN32)

std::optional<ThrowSite> throw_site_of(const std::exception_ptr&) { return std::nullopt; }

}  // namespace board::shell

#else

// Windows records throws itself (throw_site_win32.cpp).
}  // namespace board::shell

#endif
