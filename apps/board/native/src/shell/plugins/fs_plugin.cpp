#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "shell/asset_pack.hpp"
#include "shell/fs_scope.hpp"
#include "shell/runtime.hpp"
#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace fs = std::filesystem;

namespace {

std::expected<std::string, std::string> path_arg(const Invocation& call) {
  auto it = call.args.find("path");
  if (it == call.args.end() || !it->is_string()) return std::unexpected("missing string argument `path`");
  return it->get<std::string>();
}

bool recursive_option(const Invocation& call) {
  auto options = call.args.find("options");
  return options != call.args.end() && options->is_object() && options->value("recursive", false);
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle& app) override {
    std::optional<FsCommand> which;
    for (auto c : {FsCommand::read_text_file, FsCommand::write_text_file, FsCommand::read_dir, FsCommand::mkdir,
                   FsCommand::remove, FsCommand::exists})
      if (fs_command_name(c) == command) which = c;
    if (!which) {
      call.reply.fail(not_supported("fs", command));
      return;
    }
    auto path = path_arg(call);
    if (!path) {
      call.reply.fail(path.error());
      return;
    }
    if (!app.fs_scope().allows(*which, *path)) {
      call.reply.fail("forbidden path: " + *path + " is not in the scope of fs " + std::string(command));
      return;
    }
    // File work runs off the event-loop thread.
    app.runtime().spawn([which = *which, p = fs::path(*path), call]() { call.reply.send(run(which, p, call)); });
  }

 private:
  static Reply run(FsCommand which, const fs::path& p, const Invocation& call) {
    std::error_code ec;
    switch (which) {
      case FsCommand::read_text_file: {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::unexpected("failed to open file at path: " + p.string() + " with error: " +
                                        std::strerror(errno));
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
      }
      case FsCommand::write_text_file: {
        std::string contents;
        if (call.bytes) {
          contents = *call.bytes;
        } else {
          auto c = call.args.find("contents");
          if (c == call.args.end() || !c->is_string()) return std::unexpected("missing string argument `contents`");
          contents = c->get<std::string>();
        }
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        if (!out) return std::unexpected("failed to open file at path: " + p.string() + " with error: " +
                                         std::strerror(errno));
        out << contents;
        out.close();
        if (!out) return std::unexpected("failed to write file at path: " + p.string());
        return nullptr;
      }
      case FsCommand::read_dir: {
        Json entries = Json::array();
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
          std::error_code e2;
          entries.push_back({{"name", it->path().filename().string()},
                             {"isDirectory", it->is_directory(e2)},
                             {"isFile", it->is_regular_file(e2)},
                             {"isSymlink", it->is_symlink(e2)}});
        }
        if (ec) return std::unexpected("failed to read directory at path: " + p.string() + " with error: " +
                                       error_text(ec));
        return entries;
      }
      case FsCommand::mkdir: {
        if (recursive_option(call)) fs::create_directories(p, ec);
        else fs::create_directory(p, ec);
        if (ec) return std::unexpected("failed to create directory at path: " + p.string() + " with error: " +
                                       error_text(ec));
        return nullptr;
      }
      case FsCommand::remove: {
        if (recursive_option(call)) fs::remove_all(p, ec);
        else if (!fs::remove(p, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (ec) return std::unexpected("failed to remove path: " + p.string() + " with error: " + error_text(ec));
        return nullptr;
      }
      case FsCommand::exists: return fs::exists(p, ec);
    }
    return std::unexpected("unknown fs command");
  }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace board::shell
