/*
 * Decides which paths the page's file commands may touch. A request is resolved first and then
 * matched against the command's own patterns, the global ones for commands that change nothing,
 * and those added at run time. Reads have a second stage: once the caller has opened the file, its
 * identity is compared with the known credentials, so a link under another name is refused. The
 * run-time patterns, credential paths and identities share one mutex; the compiled sets are filled
 * in the constructor.
 */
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

// For these commands the last path component is left unresolved, so removing a link is judged by
// the place of the link and not by its target.
bool fs_command_keeps_final_link(FsCommand c) {
  return c == FsCommand::write_text_file || c == FsCommand::mkdir || c == FsCommand::remove;
}

bool is_credential_name(std::string_view path) {
  // Both separators count, so only the last component is compared.
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == "daemon-token" || (name.starts_with("orlim-setup-answers-") && name.ends_with(".json"));
}

FsScope::FsScope(fs::path home, std::map<FsCommand, std::vector<std::string>> sets, std::vector<std::string> global,
                 std::vector<std::string> credentials)
    : home_(normalise_path(home)) {
  // Patterns are compiled against the normalised home_, set before this body runs.
  for (auto& [command, patterns] : sets)
    for (auto& p : patterns) sets_[command].push_back(compile_pattern(p, home_));
  for (auto& p : global) global_.push_back(compile_pattern(p, home_));
  // Kept as written: each is resolved when a read is judged.
  for (auto& c : credentials) credentials_.emplace_back(c.starts_with("$HOME") ? home_.string() + c.substr(5) : c);
}

// The token file stands both among the readable patterns and in the credential list: the first
// lets its own path be admitted, the second makes other routes to it refusable.
FsScope FsScope::standard(const fs::path& home) {
  using enum FsCommand;
  return FsScope(home,
                 {
                     {read_text_file,
                      {"$HOME/.orlim/sequence/**", "$HOME/.orlim/tmp/**", "$HOME/.orlim/crash/**",
                       "$HOME/.orlim/sequence-drafts/**", "$HOME/.orlim/daemon-token"}},
                     {write_text_file, {"$HOME/.orlim/tmp/**", "$HOME/.orlim/sequence-drafts/**"}},
                     // "tmp" itself: the page removes at start the exchange files a crash left there.
                     {read_dir, {"$HOME/.orlim/crash", "$HOME/.orlim/crash/**", "$HOME/.orlim/sequence-drafts", "$HOME/.orlim/tmp"}},
                     {mkdir, {"$HOME/.orlim/sequence-drafts", "$HOME/.orlim/sequence-drafts/**"}},
                     {remove, {"$HOME/.orlim/tmp/**", "$HOME/.orlim/crash/**", "$HOME/.orlim/sequence-drafts/**"}},
                     {exists,
                      {"$HOME/.orlim/sequence/**", "$HOME/.orlim/bin/**", "$HOME/.orlim/crash",
                       "$HOME/.orlim/sequence-drafts", "$HOME/.orlim/setup-complete"}},
                 },
                 {"$HOME/.orlim/sequence/**", "$HOME/.orlim/bin/**", "$HOME/.orlim/tmp/**", "$HOME/.orlim/crash",
                  "$HOME/.orlim/crash/**", "$HOME/.orlim/sequence-drafts", "$HOME/.orlim/sequence-drafts/**",
                  "$HOME/.orlim/daemon-token", "$HOME/.orlim/setup-complete"},
                 {"$HOME/.orlim/daemon-token"});
}

// The credential's own path as written: no ".." (which the kernel takes after
// the links before it) and no link to reach it by another name.
bool FsScope::names_own_credential(std::string_view raw) const {
  // Most paths end in no credential's name: those are told without parsing.
  if (!is_credential_name(raw)) {
    std::lock_guard lock(*added_mutex_);
    // The slash before the name must match too: for a credential "a.json", "/x/a.json" goes on to
    // the full comparison while "/x/my-a.json" and a bare "a.json" stop here.
    if (std::none_of(credentials_.begin(), credentials_.end(), [&](const fs::path& c) {
          const std::string name = c.filename().string();
          return raw.ends_with(name) && raw.size() > name.size() && raw[raw.size() - name.size() - 1] == '/';
        }))
      return false;
  }
  const fs::path asked(raw);
  // This must come before the normalising below, which would fold "link/../name" into "name" by
  // text alone, though the kernel would go through the link first.
  if (std::any_of(asked.begin(), asked.end(), [](const fs::path& part) { return part == ".."; })) return false;
  // Only harmless spelling is left to fold, such as "/h/./t" into "/h/t".
  const fs::path place = asked.lexically_normal();
  std::vector<fs::path> credentials;
  {
    // Copied under the lock so that the comparison runs without holding it.
    std::lock_guard lock(*added_mutex_);
    credentials = credentials_;
  }
  return std::any_of(credentials.begin(), credentials.end(),
                     [&](const fs::path& c) { return c.lexically_normal() == place; });
}

// Gathers what the credentials are at this moment: the recorded identities plus the resolved path
// and identity of the listed files. Reading them anew means a credential file that was replaced is
// still matched. One that does not resolve or has no identity adds nothing.
FsScope::Credentials FsScope::credentials_now() const {
  Credentials out;
  std::vector<fs::path> credentials;
  {
    // The lock covers only the copies; the file system calls below run without it, so a slow disk
    // does not hold up other users of the scope.
    std::lock_guard lock(*added_mutex_);
    credentials = credentials_;
    out.identities = credential_identities_;
  }
  for (const auto& c : credentials) {
    if (auto target = resolve_path(c.native(), true)) out.targets.push_back(std::move(*target));
    if (auto identity = file_identity(c)) out.identities.push_back(*identity);
  }
  return out;
}

// Three tests, any of which is enough: a reserved name, the same resolved path, or the same file
// identity. The last one catches a hard link, whose path resolves to itself and gives nothing
// away.
bool FsScope::is_credential(const Credentials& known, const fs::path& resolved,
                            const std::optional<FileIdentity>& identity) {
  if (is_credential_name(resolved.native())) return true;
  if (std::find(known.targets.begin(), known.targets.end(), resolved) != known.targets.end()) return true;
  return identity && std::find(known.identities.begin(), known.identities.end(), *identity) != known.identities.end();
}

// Call this after opening the file and before handing out its contents, with the identity taken
// from the opened file. An empty result means no refusal.
std::optional<std::string> FsScope::credential_refusal(std::string_view raw, const FileIdentity& opened) const {
  if (names_own_credential(raw)) return std::nullopt;
  // A path that no longer resolves becomes an empty one, which leaves the opened file's identity
  // to decide.
  auto resolved = resolve_path(raw, true);
  if (!is_credential(credentials_now(), resolved ? *resolved : fs::path(), opened)) return std::nullopt;
  return std::string(kCredentialRefusal) + ": " + std::string(raw.substr(0, raw.find('\0')));
}

std::expected<fs::path, std::string> FsScope::admit(FsCommand command, std::string_view raw) const {
  // Messages show the path up to its first NUL character; without one, find gives npos and the
  // whole text is kept.
  const std::string shown(raw.substr(0, raw.find('\0')));
  // Only the name is judged here (nothing may lie between resolving the path
  // and the caller opening it): the file a read opens is judged by
  // `credential_refusal`, links of both kinds included.
  const bool judge_name = command == FsCommand::read_text_file && !names_own_credential(raw);
  // Matching and the returned value both use this resolved path, so the caller should open the
  // returned path rather than the raw one.
  auto resolved = resolve_path(raw, !fs_command_keeps_final_link(command));
  if (!resolved)
    return std::unexpected("forbidden path: " + shown + " (" + resolved.error() + ") is not in the scope of fs " +
                           std::string(fs_command_name(command)));
  const fs::path& p = *resolved;
  auto hit = [&](const std::vector<PathPattern>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const PathPattern& pat) { return pat.matches(p); });
  };
  // The three sources are tried in turn. Asking whether a file in "tmp" exists misses the
  // command's own set but passes by the global one; removing a file in "bin" skips the global set
  // and needs a run-time pattern, which counts for all commands.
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
  // Judged after the scope, so a path outside it gets the scope message even when it bears a
  // credential's name.
  if (judge_name && is_credential_name(p.native()))
    return std::unexpected(std::string(kCredentialRefusal) + ": " + shown);
  return p;
}

// Runs the full admission, file system lookups included, and drops the path and the reason.
bool FsScope::allows(FsCommand command, const fs::path& path) const {
  return admit(command, path.native()).has_value();
}

void FsScope::allow_directory(const fs::path& dir) {
  // Two patterns are needed, one for the folder itself and one for what lies below it; both are
  // added under one lock, so no other thread sees just one.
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

// Needs both lists: the pattern lets the file be admitted, and the credential entry exempts its
// own path while other routes to it are refused. The path is stored there as given, because the
// users of that list normalise or resolve it themselves.
void FsScope::allow_credential_file(const fs::path& file) {
  std::lock_guard lock(*added_mutex_);
  added_.push_back(PathPattern{normalise_path(file), false});
  credentials_.push_back(file);
}

// Records no path, so this alone exempts no name: a read that opens the file is refused unless its
// path is also a listed credential.
void FsScope::add_credential_identity(const FileIdentity& identity) {
  std::lock_guard lock(*added_mutex_);
  credential_identities_.push_back(identity);
}

}  // namespace board::shell
