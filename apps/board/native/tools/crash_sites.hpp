#pragma once
// Board functions that fail inside library code inlined into them (a bounds
// check, a JSON look-up or conversion, an empty optional). The crash record of
// each must name the board's line, not the library header's nor the caller's.
// Shared by crash_probe and the unit tests, which build it with the operator
// package's debug flags.
#include <span>

namespace board::tools {

struct CrashSite {
  const char* name;
  // Throws; sets `line` to the line of the library call first.
  void (*fail)(unsigned& line);
};

std::span<const CrashSite> inlined_library_failures();

}  // namespace board::tools
