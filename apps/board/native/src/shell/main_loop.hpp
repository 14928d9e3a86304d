#pragma once
// Hands work to the thread that runs GLib's default main context.
#include <functional>

namespace board::shell {

// Runs `work` on the thread iterating the default main context: at once when
// that is the calling thread, otherwise from an idle source there. It never
// runs on another thread, also not while no loop runs (before the event loop
// starts or after it ended): it then waits for the next one, or never runs.
void post_to_main_loop(std::function<void()> work);

}  // namespace board::shell
