/*
 * Records the file's identity with the app's fs scope; when none can be had, nothing is recorded.
 */
#include "shell/credential_files.hpp"

#include "core/app_handle.hpp"
#include "shell/fs_scope.hpp"
#include "shell/nofollow_fs.hpp"

namespace board::shell {

void guard_credential_file(core::AppHandle& app, const std::filesystem::path& path) {
  if (auto identity = file_identity(path)) app.fs_scope().add_credential_identity(*identity);
}

}  // namespace board::shell
