#pragma once
// Checking for, downloading and installing an update of the board itself.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/manifest.hpp"
#include "shell/updater/updater_config.hpp"

namespace board::shell::updater {

inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  PackageRef package;
};

// The file a package was signed as, from its signed trusted comment
// ("timestamp:…<TAB>file:orlim-board-<version>…"): it must name the version
// the manifest offers, and that version must be newer than the running one.
// Else the refusal's text.
std::expected<void, std::string> check_signed_identity(std::string_view trusted_comment, std::string_view offered_version,
                                                       std::string_view current_version);

// Package bytes whose signature verified and whose signed identity is the
// offered update's. Only `verify` makes one, so nothing unverified (nor an
// older build signed by the same key) can reach the installer.
class VerifiedPackage {
 public:
  static std::expected<VerifiedPackage, std::string> verify(std::string_view pubkey, std::string bytes,
                                                            std::string_view signature,
                                                            std::string_view offered_version,
                                                            std::string_view current_version);
  std::string_view bytes() const { return bytes_; }

 private:
  explicit VerifiedPackage(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

// None when the manifest's version is not newer than the running one.
std::expected<std::optional<UpdateOffer>, std::string> check_for_update(const UpdaterConfig& config);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t>)> started;  // the length when known
  std::function<void(std::size_t)> chunk;                      // bytes received in this chunk
};

std::expected<VerifiedPackage, std::string> download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                                            const DownloadProgress& progress);

std::expected<void, std::string> install_update(const UpdaterConfig& config, const VerifiedPackage& package);

}  // namespace board::shell::updater
