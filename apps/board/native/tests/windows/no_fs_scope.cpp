// The fs scope is not part of the Windows test build (its matching is written
// for POSIX paths), so there is no scope to guard a credential file in, and
// granting a folder or file to it does nothing. No test reaches these: they
// are named only by core objects a batch of the core brings in beside those
// the tests use.
#include "shell/credential_files.hpp"
#include "shell/fs_scope.hpp"

namespace board::shell {

void guard_credential_file(core::AppHandle&, const std::filesystem::path&) {}

bool is_credential_name(std::string_view) { return false; }
void FsScope::allow_directory(const std::filesystem::path&) {}
void FsScope::allow_file(const std::filesystem::path&) {}
void FsScope::allow_credential_file(const std::filesystem::path&) {}

}  // namespace board::shell
