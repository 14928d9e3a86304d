#pragma once
// The WSL bootstrap wizard's memory: wsl-bootstrap.json in the application
// config directory. Values are stored and returned as given.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace board::wsl {

struct BootstrapRecord {
  std::string step;
  std::optional<std::string> distro;
  std::string attempted_at;
  std::optional<std::string> last_error;
  std::optional<bool> pending;
};

// $APPDATA (set, valid Unicode, not empty) joined with com.nobex.orlim.board.
std::optional<std::filesystem::path> app_config_dir();

// An object with `step` and `attemptedAt` (null optional members count as
// absent), or an array in field order of three to five values. The error is
// the JSON reader's reason.
std::expected<BootstrapRecord, std::string> bootstrap_record_from_json(const Json& value);

// Compact, members in field order, absent optional members left out.
std::string bootstrap_record_text(const BootstrapRecord& record);
Json bootstrap_record_json(const BootstrapRecord& record);

// None when there is no directory, no readable UTF-8 file or no record in it.
std::optional<BootstrapRecord> read_bootstrap_record();
std::expected<void, std::string> save_bootstrap_record(const BootstrapRecord& record);

// The file's `distro` member when it is a usable name; nothing else is read.
std::optional<std::string> recorded_distro();

}  // namespace board::wsl
