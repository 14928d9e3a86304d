// The fs scope is not part of the Windows test build (its matching is written
// for POSIX paths), so there is no scope to guard a credential file in.
#include "shell/credential_files.hpp"

namespace board::shell {

void guard_credential_file(AppHandle&, const std::filesystem::path&) {}

}  // namespace board::shell
