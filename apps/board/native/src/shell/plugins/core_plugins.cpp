// The core plug-ins the page uses: path, event and resources.
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/command_args.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle& app) override {
    const lib::CommandArgs args(call);
    if (command == "resolve_directory") {
      auto dir = args.string("directory");
      if (!dir) return call.reply.fail(dir.error());
      if (*dir == "Home") return call.reply.ok(app.fs_scope().home().string());
      if (*dir == "Temp") {
        std::error_code ec;
        auto temp = std::filesystem::temp_directory_path(ec);
        if (ec) return call.reply.fail("no temporary folder: " + ec.message());
        return call.reply.ok(temp.string());
      }
      return call.reply.fail("unknown directory: " + *dir);
    }
    if (command == "join") {
      auto paths = args.string_list("paths");
      if (!paths) return call.reply.fail(paths.error());
      std::filesystem::path out;
      for (const auto& p : *paths) out /= p;
      return call.reply.ok(out.lexically_normal().string());
    }
    call.reply.fail(not_supported("path", command));
  }
};

// Events are dispatched to listeners inside the page; listening here hands
// out the id the page later unlistens with.
class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    if (command == "listen") {
      if (auto event = lib::CommandArgs(call).string("event"); !event) return call.reply.fail(event.error());
      return call.reply.ok(next_id_.fetch_add(1));
    }
    if (command == "unlisten") return call.reply.ok(nullptr);
    call.reply.fail(not_supported("event", command));
  }

 private:
  std::atomic<std::uint64_t> next_id_{1};
};

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    if (command == "close") return call.reply.ok(nullptr);
    call.reply.fail(not_supported("resources", command));
  }
};

class UnsupportedPlugin final : public Plugin {
 public:
  explicit UnsupportedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    call.reply.fail(not_supported(name_, command));
  }

 private:
  std::string name_;
};

class DeepLinkPlugin final : public Plugin {
 public:
  explicit DeepLinkPlugin(std::shared_ptr<DeepLinks> links) : links_(std::move(links)) {}
  std::string_view name() const override { return "deep-link"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    if (command == "get_current") {
      auto links = links_->current();
      return call.reply.ok(links.empty() ? Json(nullptr) : Json(std::move(links)));
    }
    call.reply.fail(not_supported("deep-link", command));
  }

 private:
  std::shared_ptr<DeepLinks> links_;
};

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle& app) override {
    if (command == "restart") {
      call.reply.ok(nullptr);
      app.restart();
      return;
    }
    call.reply.fail(not_supported("process", command));
  }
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
std::unique_ptr<Plugin> make_unsupported_plugin(std::string name) {
  return std::make_unique<UnsupportedPlugin>(std::move(name));
}
std::unique_ptr<Plugin> make_deep_link_plugin(std::shared_ptr<DeepLinks> links) {
  return std::make_unique<DeepLinkPlugin>(std::move(links));
}
std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace board::shell
