/*
 * Turns the manifest's text into an UpdateManifest, checking the type of each field before reading
 * it. Only the entry for `target` is examined, so a malformed entry for another platform does no
 * harm.
 */
#include "shell/updater/manifest.hpp"

#include "core/json.hpp"

namespace board::shell::updater {

std::expected<UpdateManifest, std::string> parse_manifest(std::string_view text, std::string_view target) {
  // The parser would take a NUL byte for the end of the text.
  Json doc = text.contains('\0') ? Json(Json::value_t::discarded) : Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected("the update manifest is not a JSON object");
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return std::unexpected("the update manifest has no `version`");
  UpdateManifest m;
  m.version = version->get<std::string>();
  // `version` keeps the text as written, such as "v1.7.0", for display and messages; `semver` is
  // the form to compare.
  auto semver = parse_semver(m.version);
  if (!semver) return std::unexpected("the update manifest's version is not a semantic version: \"" + m.version + "\"");
  m.semver = *semver;
  // Notes are optional: a value that is not a string counts as absent.
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string()) m.notes = notes->get<std::string>();

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return std::unexpected("the update manifest has no `platforms`");
  auto entry = platforms->find(std::string(target));
  // Not an error here: the caller compares versions first and needs a package only when the
  // manifest's version is newer.
  if (entry == platforms->end()) return m;
  const std::string where = "the update manifest's entry for " + std::string(target);
  if (!entry->is_object()) return std::unexpected(where + " is not an object");
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  // Empty strings are refused too, so a `package` that is set has both a non-empty address and a
  // non-empty signature.
  if (url == entry->end() || !url->is_string() || url->get<std::string>().empty())
    return std::unexpected(where + " has no `url`");
  if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty())
    return std::unexpected(where + " has no `signature`");
  m.package = PackageRef{url->get<std::string>(), signature->get<std::string>()};
  return m;
}

}  // namespace board::shell::updater
