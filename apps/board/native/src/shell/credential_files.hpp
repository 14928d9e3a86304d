#pragma once
// Credential files the board writes itself (the setup answers): no read through
// the fs scope may reach one, by a hard link either.
#include <filesystem>

namespace board::shell {

class AppHandle;

void guard_credential_file(AppHandle& app, const std::filesystem::path& path);

}  // namespace board::shell
