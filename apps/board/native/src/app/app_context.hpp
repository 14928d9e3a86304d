#pragma once
#include "core/version.hpp"
#include "shell/app_context.hpp"

namespace board::app {

inline constexpr const char* kIdentifier = "com.nobex.orlim.board";
inline constexpr const char* kVersion = core::kVersion;

// Builds the fixed application context around the embedded assets.
shell::AppContext generate_context(const shell::AssetTable& assets);

// The body of the context thread.
shell::AppContext context_thread(const shell::AssetTable& assets);

}  // namespace board::app
