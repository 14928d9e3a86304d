/*
 * Looks up a command's arguments in its JSON payload and words each failure with the key and
 * command it concerns. The typed readers go through value() first, so a bytes payload or a missing
 * key is reported before a wrong type is.
 */
#include "lib/command_args.hpp"

namespace board::lib {

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // dump() keeps the quotes and escapes, so the text is delimited without backticks.
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

std::expected<Json, std::string> CommandArgs::value(std::string_view key) const {
  if (bytes_)
    return std::unexpected(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  // A payload that is absent or not an object counts as a missing key. A key that is present with
  // null passes here and fails later in the typed readers.
  if (!args_ || !args_->is_object() || !args_->contains(key))
    return std::unexpected(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
  // The const operator[] needs an existing key, which the check above ensures.
  return (*args_)[std::string(key)];
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  // For 9790 under `daemon`, the reason reads: invalid type: integer `9790`, expected a string.
  if (!v->is_string()) return std::unexpected(invalid(key, invalid_type(*v, "a string")));
  return v->get<std::string>();
}

std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  if (!v->is_boolean()) return std::unexpected(invalid(key, invalid_type(*v, "a boolean")));
  return v->get<bool>();
}

}  // namespace board::lib
