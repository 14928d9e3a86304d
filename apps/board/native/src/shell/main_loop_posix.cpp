#include <glib.h>

#include "shell/main_loop.hpp"

namespace board::shell {

void post_to_main_loop(std::function<void()> work) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    work();
    return;
  }
  // Not g_main_context_invoke: from a thread that finds the context free
  // (no loop running) it runs the work on that thread, where GTK and WebKit
  // must not be touched.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace board::shell
