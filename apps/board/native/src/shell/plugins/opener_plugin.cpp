// Shows an item in the desktop's file manager.
#include <filesystem>

#include "core/command_args.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugins/plugins.hpp"
#include "process/runner.hpp"

namespace board::shell {

namespace {

namespace fs = std::filesystem;

// The freedesktop file-manager interface selects the item; without it the
// folder that holds the item opens.
core::Reply reveal(const fs::path& item) {
  std::error_code ec;
  if (!fs::exists(item, ec)) return std::unexpected("could not reveal " + item.string() + ": no such file or folder");
  const fs::path absolute = fs::absolute(item, ec).lexically_normal();
  const std::string uri = "file://" + absolute.string();
  process::Spec ask{"gdbus",
                    {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                     "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                     "['" + uri + "']", ""}};
  ask.time_limit = process::answer_limit(core::limits::kAnswerTime);
  auto shown = process::run_program(ask);
  if (shown && shown->end.code == 0) return nullptr;
  const fs::path folder = fs::is_directory(absolute, ec) ? absolute : absolute.parent_path();
  // The folder's opener is a launch: past its hand-over it has the folder.
  process::Spec open{"xdg-open", {folder.string()}};
  open.discard_output = true;
  open.time_limit = process::launch_limit(core::limits::kLaunchHandOver);
  auto opened = process::run_program(open);
  if (!opened) return std::unexpected("could not reveal " + item.string() + ": " + opened.error());
  if (opened->end.limited == process::Limited::handed_over) return nullptr;
  if (opened->end.code != 0)
    return std::unexpected("could not reveal " + item.string() + ": xdg-open exited " +
                           std::to_string(opened->end.code.value_or(-1)));
  return nullptr;
}

Prepared reveal_item_in_dir(const PluginCall& in) {
  auto paths = core::CommandArgs(in.call).string_list("paths");
  if (!paths) return core::Reply(std::unexpected(paths.error()));
  if (paths->empty()) return core::Reply(std::unexpected("could not reveal: no path given"));
  // A path that starts with "-" or holds a quote could read as an option or break the call.
  for (const std::string& item : *paths)
    if (item.empty() || item.front() == '-' || item.find('\'') != std::string::npos ||
        item.find('\0') != std::string::npos)
      return core::Reply(std::unexpected("could not reveal " + item + ": not a usable path"));
  return BlockingJob([items = *paths] {
    for (const std::string& item : items)
      if (core::Reply shown = reveal(item); !shown) return shown;
    return core::Reply(nullptr);
  });
}

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<TablePlugin>("opener",
                                       std::vector{PluginCommand::blocking("reveal_item_in_dir", reveal_item_in_dir)});
}

}  // namespace board::shell
