// The core plug-ins the page uses: path, event and resources.
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/command_args.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

core::Reply resolve_directory(const PluginCall& in) {
  auto dir = core::CommandArgs(in.call).string("directory");
  if (!dir) return std::unexpected(dir.error());
  if (*dir == "Home") return in.app.fs_scope().home().string();
  if (*dir == "Temp") {
    // The error_code overload turns a failed lookup into an error reply instead of an exception.
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec) return std::unexpected("no temporary folder: " + ec.message());
    return temp.string();
  }
  return std::unexpected("unknown directory: " + *dir);
}

core::Reply join_paths(const PluginCall& in) {
  auto paths = core::CommandArgs(in.call).string_list("paths");
  if (!paths) return std::unexpected(paths.error());
  std::filesystem::path out;
  // An absolute part replaces what was joined before it: "/a" then "/b" gives "/b". Normalising
  // then folds the dots by text alone, without looking at the disk, so "a", "../b", "c" becomes
  // "b/c". An empty list gives an empty string.
  for (const auto& p : *paths) out /= p;
  return out.lexically_normal().string();
}

}  // namespace

// Keeps matching arguments in their order, duplicates included; the prefix match is
// case-sensitive.
std::vector<std::string> deep_links_in(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args)
    if (a.starts_with("orlim:")) out.push_back(a);
  return out;
}

std::unique_ptr<Plugin> make_path_plugin() {
  return std::make_unique<TablePlugin>(
      "path", std::vector{PluginCommand::inline_("resolve_directory", resolve_directory),
                          PluginCommand::inline_("join", join_paths)});
}

// Events are dispatched to listeners inside the page; listening here hands
// out the id the page later unlistens with.
std::unique_ptr<Plugin> make_event_plugin() {
  // Held through a shared pointer because std::function needs a copyable handler and an atomic
  // cannot be copied; copies of the handler thus draw from one counter.
  auto next_id = std::make_shared<std::atomic<std::uint64_t>>(1);
  return std::make_unique<TablePlugin>(
      "event", std::vector{PluginCommand::inline_("listen",
                                                  [next_id](const PluginCall& in) -> core::Reply {
                                                    // The name is required but not stored; a call
                                                    // without it fails before an id is used up.
                                                    if (auto event = core::CommandArgs(in.call).string("event"); !event)
                                                      return std::unexpected(event.error());
                                                    // Returns the value before the increment, so the
                                                    // first listener gets 1 and the next 2.
                                                    return next_id->fetch_add(1);
                                                  }),
                           PluginCommand::inline_("unlisten", [](const PluginCall&) -> core::Reply { return nullptr; })});
}

// Closing answers null without reading its arguments, as this plug-in keeps no resources of its
// own.
std::unique_ptr<Plugin> make_resources_plugin() {
  return std::make_unique<TablePlugin>(
      "resources", std::vector{PluginCommand::inline_("close", [](const PluginCall&) -> core::Reply { return nullptr; })});
}

std::unique_ptr<Plugin> make_deep_link_plugin(std::shared_ptr<DeepLinks> links) {
  return std::make_unique<TablePlugin>(
      "deep-link", std::vector{PluginCommand::inline_("get_current", [links](const PluginCall&) -> core::Reply {
        auto current = links->current();
        // No links is answered as null, not as an empty array.
        return current.empty() ? Json(nullptr) : Json(std::move(current));
      })});
}

// The answer goes out before the restart; the router's own answer after it is dropped.
std::unique_ptr<Plugin> make_process_plugin() {
  return std::make_unique<TablePlugin>(
      "process", std::vector{PluginCommand::inline_("restart", [](const PluginCall& in) -> core::Reply {
        // Sent by hand because the handler's return value exists only once restart() has come
        // back.
        in.call.reply.ok(nullptr);
        in.app.restart();
        return nullptr;
      })});
}

}  // namespace board::shell
