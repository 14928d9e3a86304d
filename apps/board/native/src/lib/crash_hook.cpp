/*
 * Wraps the current fatal hook in a new one that passes each report on to it.
 */
#include "lib/crash_hook.hpp"

namespace board::lib {

void install_crash_hook() {
  auto previous = shell::take_fatal_hook();
  shell::set_fatal_hook([previous](const shell::FatalInfo& info) {
    if (previous) previous(info);
  });
}

}  // namespace board::lib
