// Prints the line it is about to throw from, then throws with nobody to catch
// it, as an uncaught exception ends the board: the crash hook records it under
// $HOME/.orlim/crash and the process ends with 101.
//   crash_probe          throws from its own line
//   crash_probe <name>   fails inside an inlined library call (crash_sites.cpp)
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "crash_sites.hpp"
#include "app/crash_hook.hpp"
#include "core/fatal.hpp"

namespace {

[[gnu::noinline]] void fail() {
  std::printf("%d\n", __LINE__ + 2);
  std::fflush(stdout);
  throw std::runtime_error("the crash probe failed on purpose");
}

}  // namespace

int main(int argc, char** argv) {
  const board::tools::CrashSite* site = nullptr;
  if (argc > 1) {
    for (const auto& s : board::tools::inlined_library_failures())
      if (std::strcmp(s.name, argv[1]) == 0) site = &s;
    if (!site) {
      std::fprintf(stderr, "usage: crash_probe [vector-at|json-at|json-get|optional-value]\n");
      return 64;
    }
  }
  board::app::install_crash_hook();
  board::core::install_terminate_handler();
  board::core::set_thread_name("main");
  if (!site) fail();
  // The failing function sets the line just before its library call: print
  // it on the way out and let the error go on, uncaught (a rethrow keeps the
  // stack recorded at the throw).
  unsigned line = 0;
  try {
    site->fail(line);
  } catch (...) {
    std::printf("%u\n", line);
    std::fflush(stdout);
    throw;
  }
}
