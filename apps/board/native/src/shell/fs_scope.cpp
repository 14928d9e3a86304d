#include "shell/fs_scope.hpp"

#include <algorithm>

#include "shell/path_resolve.hpp"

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

bool fs_command_keeps_final_link(FsCommand c) {
  return c == FsCommand::write_text_file || c == FsCommand::mkdir || c == FsCommand::remove;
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

std::expected<fs::path, std::string> FsScope::admit(FsCommand command, std::string_view raw) const {
  const std::string shown(raw.substr(0, raw.find('\0')));
  auto resolved = resolve_path(raw, !fs_command_keeps_final_link(command));
  if (!resolved)
    return std::unexpected("forbidden path: " + shown + " (" + resolved.error() + ") is not in the scope of fs " +
                           std::string(fs_command_name(command)));
  const fs::path& p = *resolved;
  auto hit = [&](const std::vector<PathPattern>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const PathPattern& pat) { return pat.matches(p); });
  };
  bool admitted = false;
  if (auto it = sets_.find(command); it != sets_.end() && hit(it->second)) admitted = true;
  else if (fs_command_may_use_global_scope(command) && hit(global_)) admitted = true;
  else {
    std::lock_guard lock(*added_mutex_);
    admitted = hit(added_);
  }
  if (!admitted)
    return std::unexpected("forbidden path: " + shown + " is not in the scope of fs " +
                           std::string(fs_command_name(command)));
  return p;
}

bool FsScope::allows(FsCommand command, const fs::path& path) const {
  return admit(command, path.native()).has_value();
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
