/*
 * Finds the command-line tool that ships with the app and makes it ready to run. A program in the
 * resource folder is used in place; otherwise the archive is unpacked into a staging folder under
 * the home, renamed to a folder named after its stamp, and other copies are pruned. Later calls
 * with the same stamp find that folder and skip the unpacking. The last two functions turn the
 * tool's path and arguments into a process description, native or inside a WSL distribution.
 */
#include "app/bundled_cli.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "app/bundled_cli_archive.hpp"
#include "core/env.hpp"
#include "core/file_reader.hpp"
#include "core/input_limits.hpp"
#include "core/home_config.hpp"
#include "process/program.hpp"
#include "core/json.hpp"
#include "core/path_text.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_settings.hpp"

namespace board::app {

namespace fs = std::filesystem;

namespace {

// Shared by all threads: with the process id it keeps two calls from getting the same staging
// name.
std::atomic<std::uint64_t> staging_counter{0};

constexpr std::chrono::seconds kStagingMaxAge{86'400};

fs::path member(const fs::path& dir, std::string_view name) { return dir / fs::path(std::string(name)); }

std::expected<std::string, std::string> read_text_file(const fs::path& file) {
  auto text = core::read_bounded_text(file, core::limits::kOwnRecord);
  if (!text) return std::unexpected(core::file_refusal_reason(text.error(), core::limits::kOwnRecord));
  if (!core::is_valid_utf8(*text)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*text);
}

// The stamp's folder name, or the error that names the stamp file.
std::expected<std::string, std::string> stamp_name(const fs::path& stamp) {
  auto text = read_text_file(stamp);
  if (!text) return std::unexpected("could not read " + core::path_text(stamp) + ": " + text.error());
  // With exceptions turned off, broken JSON comes back as a discarded value, which the check below
  // turns into an error.
  const Json value = Json::parse(*text, nullptr, false);
  const auto non_empty_string = [&](const char* key) {
    return value.is_object() && value.contains(key) && value[key].is_string() &&
           !value[key].get_ref<const std::string&>().empty();
  };
  if (value.is_discarded() || !non_empty_string("product") || !non_empty_string("build"))
    return std::unexpected(core::path_text(stamp) + " does not name a product and a build");
  // The "-" put between the two parts means the name can never be "." or "..", and sanitizing
  // takes out path separators. Product "orlim" with build "1.2+a" gives "orlim-1.2-a".
  return sanitize_name(value["product"].get<std::string>() + "-" + value["build"].get<std::string>());
}

// Errors are dropped because this is only cleanup: the caller's own result must not depend on it.
void remove_tree_quietly(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Matches the shape that staging_dir builds; the two must change together, or pruning would delete
// folders still being filled.
bool is_staging_name(std::string_view name) {
  return name.starts_with('.') && name.find(".tmp-") != std::string_view::npos;
}

// Old enough to be a leftover; a staging folder whose age cannot be told is kept.
bool is_stale(const fs::path& dir) {
  std::error_code ec;
  const auto modified = fs::last_write_time(dir, ec);
  if (ec) return false;
  const auto now = fs::file_time_type::clock::now();
  if (modified > now) return false;
  // The age is cut to whole seconds: 86,399.9 seconds counts as 86,399 and is kept, 86,400 is
  // stale. A time in the future was already treated as fresh above.
  return std::chrono::floor<std::chrono::seconds>(now - modified) >= kStagingMaxAge;
}

// The program text handed to the process layer: the path's own bytes here,
// UTF-8 on Windows.
std::string program_text(const fs::path& tool) {
#ifdef _WIN32
  return core::path_text(tool);
#else
  return tool.string();
#endif
}

}  // namespace

std::expected<fs::path, std::string> bundled_cli_resource_dir(const core::AppHandle& app) {
  auto dir = app.resource_dir();
  if (!dir) return std::unexpected("could not resolve the app resource dir: " + dir.error());
  return *dir / "orlim-cli";
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  // A status that cannot be read counts as absent, and so does a link whose target is missing.
  const auto status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

bool has_bundled_cli(const fs::path& dir) {
  return path_exists(member(dir, kCliProgram)) || path_exists(member(dir, kCliArchive));
}

std::expected<fs::path, std::string> bundled_cli_path(const core::AppHandle& app) {
  auto base = bundled_cli_resource_dir(app);
  if (!base) return std::unexpected(base.error());
  auto dir = ensure_bundled_cli(*base, core::orlim_home_dir());
  if (!dir) return std::unexpected(dir.error());
  return member(*dir, kCliProgram);
}

std::expected<fs::path, std::string> ensure_bundled_cli(const fs::path& base, const std::optional<fs::path>& home) {
  if (path_exists(member(base, kCliProgram))) return base;
  const fs::path archive = member(base, kCliArchive);
  // With neither program nor archive this is still no error: the caller gets a folder without the
  // program and has to check for it.
  if (!path_exists(archive)) return base;
  if (!home) return std::unexpected("could not resolve the orlim home directory to extract the bundled CLI into");

  auto name = stamp_name(member(base, kCliStamp));
  if (!name) return std::unexpected(name.error());
  const fs::path root = *home / "bundled-cli";
  const fs::path target = member(root, *name);
  // A target folder appears only through the rename below, after a full unpacking, so its presence
  // is enough to use it.
  if (path_exists(target)) return target;

  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return std::unexpected("could not create " + core::path_text(root) + ": " + ec.message());

  // Staging lies beside the target, so the move is a plain rename within one folder and no
  // half-filled target is ever seen.
  const fs::path staging = staging_dir(root, *name);
  remove_tree_quietly(staging);  // a leftover of an earlier process with our id
  if (auto extracted = extract_cli_archive(archive, staging); !extracted) {
    remove_tree_quietly(staging);
    return std::unexpected(extracted.error());
  }
  // A folder cannot be renamed onto one that has files in it, so the slower of two calls fails
  // here and goes on to look for the other's copy.
  fs::rename(staging, target, ec);
  if (!ec) {
    prune_bundled_cli(root, *name);
    return target;
  }
  remove_tree_quietly(staging);
  // Another call or process placed the same copy first: use theirs.
  if (path_exists(target)) {
    prune_bundled_cli(root, *name);
    return target;
  }
  // The code still holds the rename's error, because the cleanup and the existence check above use
  // error codes of their own.
  return std::unexpected("could not move the extracted CLI into " + core::path_text(target) + ": " + ec.message());
}

fs::path staging_dir(const fs::path& parent, std::string_view stamp) {
  // The value before the increment is used: stamp "orlim-5" in process 42 first gives
  // ".orlim-5.tmp-42-0", then ".orlim-5.tmp-42-1".
  const std::uint64_t n = staging_counter.fetch_add(1);
  return member(parent, "." + std::string(stamp) + ".tmp-" + std::to_string(process::current_process_id()) + "-" +
                            std::to_string(n));
}

void prune_bundled_cli(const fs::path& root, std::string_view keep) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    const fs::path path = entry.path();
    const fs::path file_name = path.filename();
    if (!core::path_is_unicode(file_name)) continue;
    const std::string name = core::path_text(file_name);
    if (name == keep) continue;
    // The age test covers staging folders only; a finished copy with another stamp goes at once,
    // however new it is.
    if (is_staging_name(name) && !is_stale(path)) continue;
    // Only real folders are removed; a link is never followed.
    std::error_code kind_ec;
    if (!fs::is_directory(fs::symlink_status(path, kind_ec))) continue;
    remove_tree_quietly(path);
  }
}

std::string sanitize_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned so that the range tests hold above 0x7F. For "é", bytes C3 A9, the
  // first gives "-" and the second, a continuation byte, gives nothing.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x80 || c >= 0xC0) {
      out.push_back('-');  // an ASCII character or the first byte of a longer one
    }
  }
  return out;
}

process::Spec setup_command(const std::optional<wsl::WslCliTarget>& target, const fs::path& tool,
                            const std::vector<std::string>& args) {
  if (target) return wsl::wsl_process(wsl::wsl_exec_args(target->distro, target->program, args));
  process::Spec spec;
  spec.program = program_text(tool);
  spec.args = args;
  spec.no_window = true;
  spec.stdin_null = true;
  return spec;
}

std::expected<process::Spec, std::string> setup_command_for_distro(const fs::path& tool,
                                                                   const std::vector<std::string>& args) {
  // Off Windows no distribution is looked up, so this branch cannot fail.
  if (!wsl::wsl_settings()->is_windows) return setup_command(std::nullopt, tool, args);
  auto target = wsl::cli_in_distro(tool);
  if (!target) return std::unexpected(target.error());
  return setup_command(*target, tool, args);
}

}  // namespace board::app
