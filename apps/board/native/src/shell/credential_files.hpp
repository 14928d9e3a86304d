#pragma once
// Credential files the board writes itself (the setup answers): no read through
// the fs scope may reach one, by a hard link either.
#include <filesystem>

namespace board::core {

class AppHandle;

}  // namespace board::core

namespace board::shell {

void guard_credential_file(core::AppHandle& app, const std::filesystem::path& path);

}  // namespace board::shell
