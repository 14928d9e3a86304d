/*
 * Keeps a small record as JSON in a file under the application config directory. Reading goes from
 * file to text to a strictly parsed document to the struct, and a failure at any of these steps
 * gives no record. Saving goes the other way and shortens a long error so that the text stays
 * within the size the reader accepts. The lookup of the distro name alone parses more loosely, so
 * it can succeed on a file that gives no full record.
 */
#include "wsl/bootstrap_record.hpp"

#include <set>
#include <system_error>

#include "core/command_args.hpp"
#include "core/env.hpp"
#include "core/file_reader.hpp"
#include "core/file_writer.hpp"
#include "core/input_limits.hpp"
#include "core/path_text.hpp"
#include "wsl/operator_log.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_settings.hpp"

namespace board::wsl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordFile = "wsl-bootstrap.json";
constexpr const char* kStructName = "struct BootstrapRecord";

std::expected<std::string, std::string> required_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(core::invalid_type(v, "a string"));
  return v.get<std::string>();
}

// A missing member (null pointer) and a JSON null both give an empty optional, but a value of
// another type is an error, which makes the whole record unreadable.
std::expected<std::optional<std::string>, std::string> optional_string(const Json* v) {
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(core::invalid_type(*v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::optional<bool>, std::string> optional_bool(const Json* v) {
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return std::unexpected(core::invalid_type(*v, "a boolean"));
  return std::optional<bool>(v->get<bool>());
}

// Takes pointers so that objects and arrays share one set of checks; null means the member is
// absent. The first failing field, in this order, decides the error text.
std::expected<BootstrapRecord, std::string> from_fields(const Json* step, const Json* distro, const Json* attempted,
                                                        const Json* last_error, const Json* pending) {
  BootstrapRecord r;
  if (!step) return std::unexpected("missing field `step`");
  if (auto v = required_string(*step)) r.step = *v;
  else return std::unexpected(v.error());
  if (auto v = optional_string(distro)) r.distro = *v;
  else return std::unexpected(v.error());
  if (!attempted) return std::unexpected("missing field `attemptedAt`");
  if (auto v = required_string(*attempted)) r.attempted_at = *v;
  else return std::unexpected(v.error());
  if (auto v = optional_string(last_error)) r.last_error = *v;
  else return std::unexpected(v.error());
  if (auto v = optional_bool(pending)) r.pending = *v;
  else return std::unexpected(v.error());
  return r;
}

std::optional<std::string> read_file(const fs::path& file) {
  auto text = core::read_own_file(file, core::limits::kOwnRecord);
  if (!text || !core::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

// One JSON value, only JSON white space after it; a member named twice in
// the top-level object makes the document unusable.
std::optional<Json> parse_strict(const std::string& text) {
  // The reader would skip a byte-order mark; the record never starts with one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The parser accepts a repeated name without an error, so the callback has to note it here.
  bool duplicate = false;
  std::set<std::string> keys;
  Json doc = Json::parse(
      text,
      [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Keys of the top-level object arrive at depth 1; a name repeated inside a nested object
        // is not counted.
        if (event == Json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second)
          duplicate = true;
        return true;
      },
      false);
  // With exceptions turned off in the call above, malformed text comes back as a discarded value.
  if (doc.is_discarded() || duplicate) return std::nullopt;
  return doc;
}

// The record's text within what the reader takes: a `lastError` too long
// for it is cut, with a mark, to what fits.
std::string bounded_record_text(const BootstrapRecord& record) {
  std::string text = bootstrap_record_text(record);
  // Only the error text is ever shortened, so an oversized record without one is returned as it is
  // and save_bootstrap_record refuses it.
  if (text.size() <= core::limits::kOwnRecord || !record.last_error) return text;
  constexpr std::string_view kCutMark = "\xE2\x80\xA6 [cut]";
  // What the record takes besides the error's escaped body.
  const std::size_t rest = text.size() - (json_line_bytes(*record.last_error) - 3);
  // Not even an empty error plus the mark would fit. Leaving here also keeps the unsigned
  // subtraction below from wrapping round.
  if (rest + kCutMark.size() > core::limits::kOwnRecord) return text;
  BootstrapRecord cut = record;
  // The budget counts escaped bytes, not raw ones. With a limit of 1000, a rest of 100 and the
  // 9-byte mark, 891 remain for the error; the mark needs no escapes, so its size counts as it
  // stands.
  cut.last_error->resize(json_prefix_within(*cut.last_error, core::limits::kOwnRecord - rest - kCutMark.size()));
  cut.last_error->append(kCutMark);
  return bootstrap_record_text(cut);
}

}  // namespace

// Only works out the path; the directory may not exist until save_bootstrap_record creates it.
std::optional<fs::path> app_config_dir() {
  auto appdata = wsl_env("APPDATA");
  if (!appdata || appdata->empty()) return std::nullopt;
  return core::text_path(*appdata) / "com.nobex.orlim.board";
}

std::expected<BootstrapRecord, std::string> bootstrap_record_from_json(const Json& value) {
  // The pointer refers into `value`, and from_fields copies what it needs. Members with other
  // names are ignored.
  auto member = [&](const char* key) -> const Json* {
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  };
  if (value.is_object())
    return from_fields(member("step"), member("distro"), member("attemptedAt"), member("lastError"),
                       member("pending"));
  if (value.is_array()) {
    const std::size_t n = value.size();
    // `attemptedAt` is the third element, so a shorter array cannot hold the required fields.
    if (n < 3)
      return std::unexpected("invalid length " + std::to_string(n) + ", expected " + kStructName + " with 5 elements");
    if (n > 5) return std::unexpected("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    // Elements past the end count as absent: with three values, at(3) and at(4) are null and leave
    // `last_error` and `pending` empty.
    auto at = [&](std::size_t i) -> const Json* { return i < n ? &value[i] : nullptr; };
    return from_fields(at(0), at(1), at(2), at(3), at(4));
  }
  return std::unexpected(core::invalid_type(value, kStructName));
}

// Goes through the text so that both forms leave out the same members.
Json bootstrap_record_json(const BootstrapRecord& r) { return Json::parse(bootstrap_record_text(r)); }

std::string bootstrap_record_text(const BootstrapRecord& r) {
  OrderedJson out = OrderedJson::object();
  out["step"] = r.step;
  if (r.distro) out["distro"] = *r.distro;
  out["attemptedAt"] = r.attempted_at;
  if (r.last_error) out["lastError"] = *r.last_error;
  if (r.pending) out["pending"] = *r.pending;
  // Throws when a string is not valid UTF-8; save_bootstrap_record catches that and returns it as
  // an error.
  return out.dump();
}

std::optional<BootstrapRecord> read_bootstrap_record() {
  auto dir = app_config_dir();
  if (!dir) return std::nullopt;
  auto text = read_file(*dir / kRecordFile);
  if (!text) return std::nullopt;
  auto doc = parse_strict(*text);
  if (!doc) return std::nullopt;
  auto record = bootstrap_record_from_json(*doc);
  if (!record) return std::nullopt;
  return *record;
}

std::expected<void, std::string> save_bootstrap_record(const BootstrapRecord& record) {
  auto dir = app_config_dir();
  if (!dir) return std::unexpected("no config directory to record into");
  const fs::path file = *dir / kRecordFile;
  std::error_code ec;
  // A directory that already exists is not an error, so this can run on every save.
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected("could not create " + core::path_text(file.parent_path()) + ": " + ec.message());
  std::string bytes;
  try {
    bytes = bounded_record_text(record);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("could not encode: ") + e.what());
  }
  // The reader takes no more: a record over it would save and read back as none.
  if (bytes.size() > core::limits::kOwnRecord)
    return std::unexpected("could not encode: the record is over " + core::limits::size_text(core::limits::kOwnRecord));
  auto written = core::write_file_atomically(file, bytes);
  if (!written) return std::unexpected("could not write " + core::path_text(file) + ": " + written.error().text);
  return {};
}

std::optional<std::string> recorded_distro() {
  auto dir = app_config_dir();
  if (!dir) return std::nullopt;
  auto text = read_file(*dir / kRecordFile);
  if (!text) return std::nullopt;
  // Does not use parse_strict or from_fields: a file without `step`, or with a `pending` of the
  // wrong type, can still give its distro name.
  const Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto distro = doc.find("distro");
  if (distro == doc.end() || !distro->is_string()) return std::nullopt;
  auto name = distro->get<std::string>();
  // The name comes from a file, so it is checked before a caller gets it; an unusable one counts
  // as none recorded.
  if (!is_usable_distro_name(name)) return std::nullopt;
  return name;
}

}  // namespace board::wsl
