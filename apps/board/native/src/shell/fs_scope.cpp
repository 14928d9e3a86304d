#include "shell/fs_scope.hpp"

#include <algorithm>

namespace board::shell {

namespace fs = std::filesystem;

std::string_view fs_command_name(FsCommand c) {
  switch (c) {
    case FsCommand::read_text_file: return "read_text_file";
    case FsCommand::write_text_file: return "write_text_file";
    case FsCommand::read_dir: return "read_dir";
    case FsCommand::mkdir: return "mkdir";
    case FsCommand::remove: return "remove";
    case FsCommand::exists: return "exists";
  }
  return "";
}

// Writes, folder creation and removal stay within their own sets; the wider
// global scope only serves commands that change nothing.
bool fs_command_may_use_global_scope(FsCommand c) {
  return c == FsCommand::read_text_file || c == FsCommand::read_dir || c == FsCommand::exists;
}

FsScope::FsScope(fs::path home, std::map<FsCommand, std::vector<std::string>> sets, std::vector<std::string> global)
    : home_(normalise_path(home)) {
  for (auto& [command, patterns] : sets)
    for (auto& p : patterns) sets_[command].push_back(compile_pattern(p, home_));
  for (auto& p : global) global_.push_back(compile_pattern(p, home_));
}

FsScope FsScope::standard(const fs::path& home) {
  using enum FsCommand;
  return FsScope(home,
                 {
                     {read_text_file,
                      {"$HOME/.orlim/sequence/**", "$HOME/.orlim/tmp/**", "$HOME/.orlim/crash/**",
                       "$HOME/.orlim/sequence-drafts/**", "$HOME/.orlim/daemon-token"}},
                     {write_text_file, {"$HOME/.orlim/tmp/**", "$HOME/.orlim/sequence-drafts/**"}},
                     {read_dir, {"$HOME/.orlim/crash", "$HOME/.orlim/crash/**", "$HOME/.orlim/sequence-drafts"}},
                     {mkdir, {"$HOME/.orlim/sequence-drafts", "$HOME/.orlim/sequence-drafts/**"}},
                     {remove, {"$HOME/.orlim/tmp/**", "$HOME/.orlim/crash/**", "$HOME/.orlim/sequence-drafts/**"}},
                     {exists,
                      {"$HOME/.orlim/sequence/**", "$HOME/.orlim/bin/**", "$HOME/.orlim/crash",
                       "$HOME/.orlim/sequence-drafts", "$HOME/.orlim/setup-complete"}},
                 },
                 {"$HOME/.orlim/sequence/**", "$HOME/.orlim/bin/**", "$HOME/.orlim/tmp/**", "$HOME/.orlim/crash",
                  "$HOME/.orlim/crash/**", "$HOME/.orlim/sequence-drafts", "$HOME/.orlim/sequence-drafts/**",
                  "$HOME/.orlim/daemon-token", "$HOME/.orlim/setup-complete"});
}

bool FsScope::allows(FsCommand command, const fs::path& path) const {
  const fs::path p = normalise_path(path);
  auto hit = [&](const std::vector<PathPattern>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const PathPattern& pat) { return pat.matches(p); });
  };
  if (auto it = sets_.find(command); it != sets_.end() && hit(it->second)) return true;
  if (fs_command_may_use_global_scope(command) && hit(global_)) return true;
  std::lock_guard lock(*added_mutex_);
  return hit(added_);
}

void FsScope::allow_directory(const fs::path& dir) {
  PathPattern self{normalise_path(dir), false};
  PathPattern below{self.base, true};
  std::lock_guard lock(*added_mutex_);
  added_.push_back(self);
  added_.push_back(below);
}

void FsScope::allow_file(const fs::path& file) {
  std::lock_guard lock(*added_mutex_);
  added_.push_back(PathPattern{normalise_path(file), false});
}

}  // namespace board::shell
