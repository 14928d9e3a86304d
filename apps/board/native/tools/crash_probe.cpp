// Prints the line it is about to throw from, then throws with nobody to catch
// it, as an uncaught exception ends the board: the crash hook records it under
// $HOME/.orlim/crash and the process ends with 101.
#include <cstdio>
#include <stdexcept>

#include "lib/crash_hook.hpp"
#include "shell/fatal.hpp"

namespace {

[[gnu::noinline]] void fail() {
  std::printf("%d\n", __LINE__ + 2);
  std::fflush(stdout);
  throw std::runtime_error("the crash probe failed on purpose");
}

}  // namespace

int main() {
  board::lib::install_crash_hook();
  board::shell::install_terminate_handler();
  board::shell::set_thread_name("main");
  fail();
}
