#pragma once
// The provisioning run: the shipped tool's setup with the operator's
// answers, handed over in a private temporary file, its output streamed as
// `provision://log` events.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command_args.hpp"
#include "core/app_handle.hpp"
#include "core/json.hpp"
#include "wsl/wsl_path.hpp"

namespace board::app {

struct ProvisionOptions {
  Json answers = Json::object();  // keys in byte order, as the file lists them
  bool restart_services = false;
  bool keep_targets = false;
};

// The object {answers, restartServices?, keepTargets?} or the array of the
// same in that order; the error is the whole "invalid args …" text.
std::expected<ProvisionOptions, std::string> decode_provision_options(const core::CommandArgs& args);

// Owns the answers file; dropping it removes the file.
class AnswersFile {
 public:
  explicit AnswersFile(std::filesystem::path path) : path_(std::move(path)) {}
  AnswersFile(AnswersFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  AnswersFile& operator=(AnswersFile&&) = delete;
  AnswersFile(const AnswersFile&) = delete;
  ~AnswersFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// <temp>/orlim-setup-answers-<pid>-<nanoseconds>.json holding the answers as
// one compact JSON object, created new with mode 0600.
std::expected<AnswersFile, std::string> write_setup_answers(const Json& answers);

// Deletes the file; a failure other than "not there" is printed to standard
// error (the reply never changes for it).
void remove_setup_answers(const std::filesystem::path& path);

// The answers path as the setup sees it: as it is natively, or translated
// into the target's distribution.
std::expected<std::string, std::string> setup_answers_arg(const std::optional<wsl::WslCliTarget>& target,
                                                          const std::filesystem::path& answers);

std::vector<std::string> setup_args(const std::string& answers_arg, bool restart_services, bool keep_targets);

// Runs the setup to its end; the last non-blank standard-output line (or
// none), or the error text of a failed start, wait or exit code.
std::expected<std::optional<std::string>, std::string> run_setup(core::AppHandle& app,
                                                                 const std::filesystem::path& tool,
                                                                 const std::optional<wsl::WslCliTarget>& target,
                                                                 const std::vector<std::string>& args);

// The whole run. Blocking.
std::expected<std::optional<std::string>, std::string> provision(core::AppHandle& app,
                                                                 const ProvisionOptions& options);

}  // namespace board::app
