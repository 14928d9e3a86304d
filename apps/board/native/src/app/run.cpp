/*
 * Starts the board: crash and terminate handlers go in first to cover the later steps, then a
 * builder collects the plug-ins, the setup hook and the command handler. A helper thread creates
 * the application context, which the builder needs to produce the app. The normal path ends in
 * std::exit with the event loop's code, so nothing is returned to the caller.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "app/app_context.hpp"
#include "app/crash_hook.hpp"
#include "app/dispatcher.hpp"
#include "app/inline_commands.hpp"
#include "app/setup.hpp"
#include "shell/builder.hpp"
#include "core/fatal.hpp"
#include "shell/plugins/plugins.hpp"

namespace board::app {

namespace {

// Lives on run()'s stack and is lent to the helper thread; the join below keeps it valid and makes
// `result` readable afterwards.
struct ContextJob {
  const shell::AssetTable* assets;
  std::optional<shell::AppContext> result;
};

}  // namespace

int run(std::vector<std::string> args) {
  // 1. Crash hook in front of the default hook.
  install_crash_hook();
  core::install_terminate_handler();
  core::set_thread_name("main");

  // 2-5. Builder, plug-ins in order, setup hook, command handler.
  shell::Builder builder;
  // Seeded from this start's arguments and shared by the deep-link plug-in and the second-instance
  // callback, whose copy keeps it alive.
  auto links = std::make_shared<shell::DeepLinks>(shell::deep_links_in(args));
  builder
      .single_instance([links](core::AppHandle& app, const std::vector<std::string>& second_args,
                               const std::string& cwd) { on_second_instance(app, links.get(), second_args, cwd); })
      .plugin(shell::make_deep_link_plugin(links))
      .plugin(shell::make_fs_plugin())
      .plugin(shell::make_notification_plugin())
      .plugin(shell::make_opener_plugin())
      .plugin(shell::make_shell_plugin(source_root()))
      .plugin(shell::make_updater_plugin())
      .plugin(shell::make_process_plugin())
      .setup(setup_hook)
      .invoke_handler(invoke_handler)
      .args(args);

  // 6. The application context, on a thread of its own with an 8 MiB stack.
  ContextJob job{&shell::embedded_assets(), std::nullopt};
  // std::thread offers no way to set a stack size, hence pthread.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        core::run_catching_fatal([j] { j->result = context_thread(*j->assets); });
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error code instead of setting errno.
  if (rc != 0) core::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  // Still empty when context_thread delivered nothing; _Exit then skips static destructors and
  // exit handlers.
  if (!job.result) {
    std::fprintf(stderr, "board: the generated application context failed during its creation\n");
    std::_Exit(101);
  }

  // 7. Build.
  auto app = builder.build(std::move(*job.result));
  if (!app) core::fatal("error while running the board application: " + app.error());

  // 8. The event loop; the process ends with its exit code.
  std::exit((*app)->run());
}

}  // namespace board::app
