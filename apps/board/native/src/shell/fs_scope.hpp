#pragma once
// Which paths each file-system command may touch: its own scope set, the
// global scope (for reads and existence tests only) and the paths added at
// run time. Paths are resolved (links and ".." taken as the kernel takes
// them) before they are matched.
//
// Credential files (the daemon token, the setup answers) are read only
// through their own entry: a read whose path leads to one by any other way
// (a symbolic link, a hard link, a file of a credential's name) is refused.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/nofollow_fs.hpp"
#include "shell/path_pattern.hpp"

namespace board::shell {

enum class FsCommand { read_text_file, write_text_file, read_dir, mkdir, remove, exists };

std::string_view fs_command_name(FsCommand c);
bool fs_command_may_use_global_scope(FsCommand c);
// Whether the command acts on a final link itself (write, mkdir, remove)
// rather than on what it points to.
bool fs_command_keeps_final_link(FsCommand c);

// The start of every refusal of a read that would reach a credential file.
inline constexpr std::string_view kCredentialRefusal = "refusing to read a credential file";

// Whether the last part of `path` (after a '/' or a '\\') is a credential's name:
// "daemon-token" or "orlim-setup-answers-*.json".
bool is_credential_name(std::string_view path);

class FsScope {
 public:
  // `sets` maps each command to its own patterns; `global` is the plug-in's
  // global scope; `credentials` the credential files (exact paths, "$HOME"
  // allowed) that may be read through their own path.
  FsScope(std::filesystem::path home, std::map<FsCommand, std::vector<std::string>> sets,
          std::vector<std::string> global, std::vector<std::string> credentials = {});

  // The board's own scope sets under `home` (the user's home folder).
  static FsScope standard(const std::filesystem::path& home);

  // The resolved path when `command` may touch `raw`, else the refusal's text.
  // A read that leads to a file of a credential's name, but not through
  // that credential's own path, is refused here.
  std::expected<std::filesystem::path, std::string> admit(FsCommand command, std::string_view raw) const;

  // For the file a read of `raw` opened: the refusal when it is a credential
  // (the same file as one, by device and inode) and `raw` is not that
  // credential's own path.
  std::optional<std::string> credential_refusal(std::string_view raw, const FileIdentity& opened) const;
  bool allows(FsCommand command, const std::filesystem::path& path) const;

  // Run-time additions; callable from any thread. A folder with everything below it, or one file.
  void allow_directory(const std::filesystem::path& dir);
  void allow_file(const std::filesystem::path& file);
  // A credential file, readable through this path only.
  void allow_credential_file(const std::filesystem::path& file);
  // A credential the board wrote elsewhere (the setup answers): no read
  // through the scope may reach it. Kept for the life of the scope, as a hard
  // link to it may outlive the file's own name.
  void add_credential_identity(const FileIdentity& identity);

  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path home_;
  std::map<FsCommand, std::vector<PathPattern>> sets_;
  std::vector<PathPattern> global_;
  std::unique_ptr<std::mutex> added_mutex_ = std::make_unique<std::mutex>();
  std::vector<PathPattern> added_;
  std::vector<std::filesystem::path> credentials_;  // guarded by added_mutex_
  std::vector<FileIdentity> credential_identities_;  // guarded by added_mutex_

  // Where the credentials are now: their resolved paths and their files.
  struct Credentials {
    std::vector<std::filesystem::path> targets;
    std::vector<FileIdentity> identities;
  };
  Credentials credentials_now() const;
  bool names_own_credential(std::string_view raw) const;
  static bool is_credential(const Credentials& known, const std::filesystem::path& resolved,
                            const std::optional<FileIdentity>& identity);
};

}  // namespace board::shell
