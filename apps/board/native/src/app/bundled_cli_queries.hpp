#pragma once
// The shipped tool's version report and its setup questions, passed on as
// the tool prints them (decoded as UTF-8 and trimmed); the interface reads
// the JSON. Blocking.
#include <expected>
#include <optional>
#include <string>

#include "core/app_handle.hpp"

namespace board::app {

// None whenever the tool cannot be found, started or exits non-zero.
std::optional<std::string> query_bundled_cli_version(const core::AppHandle& app);

std::expected<std::string, std::string> query_setup_questions(const core::AppHandle& app);

}  // namespace board::app
