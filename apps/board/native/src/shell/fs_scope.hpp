#pragma once
// Which paths each file-system command may touch: its own scope set, the
// global scope (for reads and existence tests only) and the paths added at
// run time. Paths are resolved (links and ".." taken as the kernel takes
// them) before they are matched.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/path_pattern.hpp"

namespace board::shell {

enum class FsCommand { read_text_file, write_text_file, read_dir, mkdir, remove, exists };

std::string_view fs_command_name(FsCommand c);
bool fs_command_may_use_global_scope(FsCommand c);
// Whether the command acts on a final link itself (write, mkdir, remove)
// rather than on what it points to.
bool fs_command_keeps_final_link(FsCommand c);

class FsScope {
 public:
  // `sets` maps each command to its own patterns; `global` is the plug-in's global scope.
  FsScope(std::filesystem::path home, std::map<FsCommand, std::vector<std::string>> sets,
          std::vector<std::string> global);

  // The board's own scope sets under `home` (the user's home folder).
  static FsScope standard(const std::filesystem::path& home);

  // The resolved path when `command` may touch `raw`, else the refusal's text.
  std::expected<std::filesystem::path, std::string> admit(FsCommand command, std::string_view raw) const;
  bool allows(FsCommand command, const std::filesystem::path& path) const;

  // Run-time additions; callable from any thread. A folder with everything below it, or one file.
  void allow_directory(const std::filesystem::path& dir);
  void allow_file(const std::filesystem::path& file);

  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path home_;
  std::map<FsCommand, std::vector<PathPattern>> sets_;
  std::vector<PathPattern> global_;
  std::unique_ptr<std::mutex> added_mutex_ = std::make_unique<std::mutex>();
  std::vector<PathPattern> added_;
};

}  // namespace board::shell
