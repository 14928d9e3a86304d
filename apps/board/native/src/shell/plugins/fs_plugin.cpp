#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/command_args.hpp"
#include "core/env.hpp"
#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "shell/fs_scope.hpp"
#include "shell/hand_off.hpp"
#include "shell/nofollow_fs.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/utf8_text.hpp"

namespace board::shell {

namespace fs = std::filesystem;

namespace {

std::expected<bool, std::string> recursive_option(const core::CommandArgs& args) {
  auto options = args.optional_object("options");
  if (!options) return std::unexpected(options.error());
  auto recursive = options->optional_bool("recursive");
  if (!recursive) return std::unexpected(recursive.error());
  return recursive->value_or(false);
}

// Whether `file` is one of the runner's exchange files, "orlim-<app>-<uuid>.json"
// or ".txt" in a `tmp` folder: a report a program wrote with `--out` is program
// output and is read up to that limit, not the page's.
bool is_report_file(const fs::path& file) {
  if (file.parent_path().filename() != "tmp") return false;
  const std::string name = file.filename().string();
  constexpr std::string_view kUuidForm = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  const bool json = name.ends_with(".json");
  if (!json && !name.ends_with(".txt")) return false;
  const std::string_view stem = std::string_view(name).substr(0, name.size() - (json ? 5 : 4));
  constexpr std::string_view kPrefix = "orlim-";
  if (!stem.starts_with(kPrefix) || stem.size() < kPrefix.size() + 2 + kUuidForm.size()) return false;
  const std::string_view uuid = stem.substr(stem.size() - kUuidForm.size());
  if (stem[stem.size() - kUuidForm.size() - 1] != '-') return false;
  for (std::size_t i = 0; i < kUuidForm.size(); ++i)
    if (kUuidForm[i] == '-' ? uuid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(uuid[i]))) return false;
  return true;
}

// The parts a long text is sent in through a channel: each is a task of its own
// in the page, where one reply of a long text held the page while it arrived.
constexpr std::size_t kTextPartBytes = 256 * 1024;

core::Reply run_fs_command(FsCommand which, const core::Invocation& call, const FsScope& scope, core::AppHandle& app) {
  const core::CommandArgs args(call);
  // A raw-bytes write carries its path beside the bytes.
  auto raw = core::CommandArgs(call.command, &call.args, false, &call.duplicates).string("path");
  if (!raw) return std::unexpected(raw.error());
  auto resolved = scope.admit(which, *raw);
  if (!resolved) return std::unexpected(resolved.error());
  const fs::path& p = *resolved;
  const std::string shown = valid_utf8_text(p.native());
  switch (which) {
    case FsCommand::read_text_file: {
      // The file opened is judged again: it may have been swapped for a
      // hard link to a credential since the scope looked at its path.
      std::optional<std::string> refused;
      const std::size_t limit = is_report_file(p) ? core::limits::kProgramOutput : core::limits::kPageFile;
      auto text = nofollow_read_file(p, limit, [&](const FileIdentity& opened) {
        refused = scope.credential_refusal(*raw, opened);
        return refused;
      });
      if (refused) return std::unexpected(std::move(*refused));
      if (!text && text.error().over_limit)
        return std::unexpected(core::limits::file_too_large_error(shown, *text.error().over_limit, limit));
      if (!text)
        return std::unexpected("failed to open file at path: " + shown + " with error: " + text.error().text);
      // A NUL byte is valid UTF-8, but such a file is not text to show.
      if (text->find('\0') != std::string::npos)
        return std::unexpected(shown + " holds NUL bytes: it is not text and is not shown");
      if (!core::is_valid_utf8(*text))
        return std::unexpected("failed to read file at path: " + shown + " with error: the file is not UTF-8 text");
      // With a channel the text goes through it in parts, and the answer is how many were sent.
      if (!call.args.contains("onPart")) return std::move(*text);
      auto channel = args.unsigned_integer("onPart");
      if (!channel) return std::unexpected(channel.error());
      const auto parts = core::utf8_parts(*text, kTextPartBytes);
      for (const auto part : parts) app.send_channel(*channel, Json(std::string(part)));
      return parts.size();
    }
    case FsCommand::write_text_file: {
      std::string contents;
      if (call.bytes) {
        contents = *call.bytes;
      } else {
        auto c = args.string("contents");
        if (!c) return std::unexpected(c.error());
        contents = std::move(*c);
      }
      auto written = nofollow_write_file(p, contents);
      if (!written) {
        const std::string& why = written.error().text;
        if (why == core::kLinkNotFollowed || why == std::strerror(ELOOP))
          return std::unexpected("refusing to write through the symbolic link at path: " + shown);
        // Opening names the path's fault; a write that began names what stopped it (a full disk).
        return std::unexpected((written.error().at_create ? "failed to open file at path: " : "failed to write file at path: ") +
                               shown + " with error: " + why);
      }
      return nullptr;
    }
    case FsCommand::read_dir: {
      // One entry past the limit tells a folder that holds more from one that ends there.
      auto listed = nofollow_read_dir(p, core::limits::kDirEntries + 1);
      if (!listed)
        return std::unexpected("failed to read directory at path: " + shown + " with error: " + listed.error());
      const bool stopped = listed->size() > core::limits::kDirEntries;
      if (stopped) listed->resize(core::limits::kDirEntries);
      Json entries = Json::array();
      for (const auto& e : *listed)
        entries.push_back({{"name", valid_utf8_text(e.name)},
                           {"isDirectory", e.is_directory},
                           {"isFile", e.is_file},
                           {"isSymlink", e.is_symlink}});
      if (!stopped) return entries;
      // A longer listing answers its first entries and says that it stopped.
      return Json{{"entries", std::move(entries)},
                  {"stopped", shown + " holds more than " + std::to_string(core::limits::kDirEntries) +
                                  " entries; only the first " + std::to_string(core::limits::kDirEntries) + " are listed"}};
    }
    case FsCommand::mkdir: {
      auto recursive = recursive_option(args);
      if (!recursive) return std::unexpected(recursive.error());
      auto made = nofollow_mkdir(p, *recursive);
      if (!made)
        return std::unexpected("failed to create directory at path: " + shown + " with error: " + made.error());
      return nullptr;
    }
    case FsCommand::remove: {
      auto recursive = recursive_option(args);
      if (!recursive) return std::unexpected(recursive.error());
      auto removed = nofollow_remove(p, *recursive);
      if (!removed) return std::unexpected("failed to remove path: " + shown + " with error: " + removed.error());
      return nullptr;
    }
    case FsCommand::exists: {
      auto there = nofollow_exists(p);
      if (!there) return std::unexpected("failed to check path: " + shown + " with error: " + there.error());
      return *there;
    }
  }
  return std::unexpected("unknown fs command");
}

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() {
  // The scope is checked on the worker, just before the path is used, and
  // the operation walks exactly the resolved path that was checked.
  std::vector<PluginCommand> commands;
  for (auto c : {FsCommand::read_text_file, FsCommand::write_text_file, FsCommand::read_dir, FsCommand::mkdir,
                 FsCommand::remove, FsCommand::exists})
    commands.push_back(PluginCommand::worker(
        fs_command_name(c), [c](const PluginCall& in) { return run_fs_command(c, in.call, in.app.fs_scope(), in.app); }));
  return std::make_unique<TablePlugin>("fs", std::move(commands));
}

}  // namespace board::shell
