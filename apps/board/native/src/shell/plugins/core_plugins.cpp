// The core plug-ins the page uses: path, event and resources.
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/command_args.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

Reply resolve_directory(const PluginCall& in) {
  auto dir = lib::CommandArgs(in.call).string("directory");
  if (!dir) return std::unexpected(dir.error());
  if (*dir == "Home") return in.app.fs_scope().home().string();
  if (*dir == "Temp") {
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec) return std::unexpected("no temporary folder: " + ec.message());
    return temp.string();
  }
  return std::unexpected("unknown directory: " + *dir);
}

Reply join(const PluginCall& in) {
  auto paths = lib::CommandArgs(in.call).string_list("paths");
  if (!paths) return std::unexpected(paths.error());
  std::filesystem::path out;
  for (const auto& p : *paths) out /= p;
  return out.lexically_normal().string();
}

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  const std::vector<PluginCommand> commands_{PluginCommand::inline_("resolve_directory", resolve_directory),
                                             PluginCommand::inline_("join", join)};
};

// Events are dispatched to listeners inside the page; listening here hands
// out the id the page later unlistens with.
class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  std::atomic<std::uint64_t> next_id_{1};
  const std::vector<PluginCommand> commands_{
      PluginCommand::inline_("listen",
                             [this](const PluginCall& in) -> Reply {
                               if (auto event = lib::CommandArgs(in.call).string("event"); !event)
                                 return std::unexpected(event.error());
                               return next_id_.fetch_add(1);
                             }),
      PluginCommand::inline_("unlisten", [](const PluginCall&) -> Reply { return nullptr; }),
  };
};

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  const std::vector<PluginCommand> commands_{
      PluginCommand::inline_("close", [](const PluginCall&) -> Reply { return nullptr; })};
};

class DeepLinkPlugin final : public Plugin {
 public:
  explicit DeepLinkPlugin(std::shared_ptr<DeepLinks> links) : links_(std::move(links)) {}
  std::string_view name() const override { return "deep-link"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  std::shared_ptr<DeepLinks> links_;
  const std::vector<PluginCommand> commands_{PluginCommand::inline_("get_current", [this](const PluginCall&) -> Reply {
    auto links = links_->current();
    return links.empty() ? Json(nullptr) : Json(std::move(links));
  })};
};

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  // The answer goes out before the restart; the router's own answer after it is dropped.
  const std::vector<PluginCommand> commands_{PluginCommand::inline_("restart", [](const PluginCall& in) -> Reply {
    in.call.reply.ok(nullptr);
    in.app.restart();
    return nullptr;
  })};
};

}  // namespace

std::vector<std::string> deep_links_in(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args)
    if (a.starts_with("orlim:")) out.push_back(a);
  return out;
}

std::unique_ptr<Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }
std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }
std::unique_ptr<Plugin> make_resources_plugin() { return std::make_unique<ResourcesPlugin>(); }
std::unique_ptr<Plugin> make_deep_link_plugin(std::shared_ptr<DeepLinks> links) {
  return std::make_unique<DeepLinkPlugin>(std::move(links));
}
std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace board::shell
