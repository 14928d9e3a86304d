/*
 * Carries an update through three calls: check_for_update reads the manifest and returns an offer
 * if its version is newer, download_update fetches and verifies the package in memory, and
 * install_update writes it to disk. The offer takes the version, address and signature from the
 * first call to the second. Installing needs a VerifiedPackage, which is built here only after the
 * signature, the signed file name and the version order have passed. Failures come back as text
 * for the caller to show.
 */
#include "shell/updater/updater.hpp"

#include "shell/updater/http_get.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/minisign.hpp"

namespace board::shell::updater {

namespace {

// Tells a key that was never configured apart from one that cannot be parsed.
std::expected<PublicKey, std::string> configured_key(const UpdaterConfig& config) {
  if (config.pubkey.empty()) return std::unexpected("no update public key is configured");
  return parse_public_key(config.pubkey);
}

}  // namespace

// Ties the package to a version through the file name in the signed comment, since the manifest's
// own version text is not covered by that signature. With a field "file:orlim-board-1.7.0", an
// offer of 1.7.0 passes on a running 1.6.2 and is refused on a running 1.7.0.
std::expected<void, std::string> check_signed_identity(std::string_view trusted_comment, std::string_view offered_version,
                                                       std::string_view current_version) {
  constexpr std::string_view kPrefix = "orlim-board-";
  std::optional<std::string_view> file;
  // Fields are separated by tabs and the first "file:" field counts. The last field has no tab
  // after it, which ends the search.
  for (std::string_view rest = trusted_comment; !file;) {
    const auto tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    if (field.starts_with("file:")) file = field.substr(5);
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (!file) return std::unexpected(std::string("refusing the update: its signature names no file"));
  const std::string name(*file);
  const auto offered = parse_semver(offered_version);
  const auto signed_version = name.starts_with(kPrefix) ? parse_semver(std::string_view(name).substr(kPrefix.size()))
                                                        : std::nullopt;
  if (!signed_version)
    return std::unexpected("refusing the update: it was signed as " + name + ", not as orlim-board-<version>");
  // compare() ignores build metadata, so it is checked separately: 1.7.0+a and 1.7.0+b compare
  // equal but are refused as different.
  if (!offered || compare(*signed_version, *offered) != std::strong_ordering::equal ||
      signed_version->build != offered->build)
    return std::unexpected("refusing the update: it was signed as " + name + ", but the manifest offers version " +
                           std::string(offered_version));
  const auto current = parse_semver(current_version);
  // Strictly newer, so neither the same version nor an older one is accepted, however valid its
  // signature. A pre-release such as 1.7.0-rc.1 does not replace 1.7.0.
  if (!current || compare(*signed_version, *current) != std::strong_ordering::greater)
    return std::unexpected("refusing the update: it was signed as " + name + ", which is not newer than the running " +
                           std::string(current_version));
  return {};
}

// The order matters: the comment may be used for the identity check only once verify_signature has
// accepted it. The bytes move into the package last, after every check.
std::expected<VerifiedPackage, std::string> VerifiedPackage::verify(std::string_view pubkey, std::string bytes,
                                                                    std::string_view signature,
                                                                    std::string_view offered_version,
                                                                    std::string_view current_version) {
  auto key = parse_public_key(pubkey);
  if (!key) return std::unexpected(key.error());
  auto comment = verify_signature(*key, bytes, signature);
  if (!comment) return std::unexpected("the update's signature did not verify: " + comment.error());
  if (auto same = check_signed_identity(*comment, offered_version, current_version); !same)
    return std::unexpected(same.error());
  return VerifiedPackage(std::move(bytes));
}

std::expected<std::optional<UpdateOffer>, std::string> check_for_update(const UpdaterConfig& config) {
  if (config.endpoint.empty()) return std::unexpected("no update endpoint is configured");
  // Without a usable key no update could be installed; say so now.
  if (auto key = configured_key(config); !key) return std::unexpected(key.error());
  auto current = parse_semver(config.current_version);
  if (!current) return std::unexpected("the running version is not a semantic version: " + config.current_version);

  // The timeout is not given, so it keeps its default of 30 seconds.
  auto text = http_get_text(config.endpoint, {config.allow_loopback_http, kMaxManifestBytes});
  if (!text) return std::unexpected(text.error());
  auto manifest = parse_manifest(*text, config.target);
  if (!manifest) return std::unexpected(manifest.error());
  // An equal or older version means there is no update, not an error. This comes before the
  // package check, so a manifest without this platform fails only when it offers something newer.
  if (compare(manifest->semver, *current) != std::strong_ordering::greater) return std::nullopt;
  if (!manifest->package) return std::unexpected("the update manifest has no package for " + config.target);
  return UpdateOffer{manifest->version, config.current_version, manifest->notes, *manifest->package};
}

std::expected<VerifiedPackage, std::string> download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                                            const DownloadProgress& progress) {
  // Checked before the transfer, so a missing or malformed key does not cost a whole download.
  if (auto key = configured_key(config); !key) return std::unexpected(key.error());
  std::string bytes;
  auto got = http_get(offer.package.url, {config.allow_loopback_http, kMaxPackageBytes},
                      {[&](std::optional<std::uint64_t> length) {
                         // http_get has already refused lengths above kMaxPackageBytes, so the
                         // announced length cannot make this reserve more than that.
                         if (length) bytes.reserve(static_cast<std::size_t>(*length));
                         if (progress.started) progress.started(length);
                       },
                       [&](std::string_view chunk) {
                         bytes.append(chunk);
                         if (progress.chunk) progress.chunk(chunk.size());
                       }});
  // Whatever arrived before the failure is dropped with `bytes`; a later attempt starts from the
  // beginning.
  if (!got) return std::unexpected(got.error());
  // Judged against the version running now, not the one of the check.
  return VerifiedPackage::verify(config.pubkey, std::move(bytes), offer.package.signature, offer.version,
                                 config.current_version);
}

std::expected<void, std::string> install_update(const UpdaterConfig& config, const VerifiedPackage& package) {
  std::filesystem::path target;
  // A configured path takes precedence; the running executable is looked up only without one.
  if (config.install_path) {
    target = *config.install_path;
  } else {
    auto exe = running_executable();
    if (!exe) return std::unexpected(exe.error());
    target = *exe;
  }
  // The rename gives the name to a new file, so a process running from the old one keeps it until
  // it exits.
  return replace_file_atomically(target, package.bytes());
}

}  // namespace board::shell::updater
