/*
 * Reads a command's arguments out of the JSON the page sent and words each refusal the same way.
 * Every typed getter goes through one lookup, which refuses bytes payloads and duplicated members
 * before it searches for the key. The required getters build on a copy of the member and refuse a
 * missing one, while the optional ones treat missing and null alike. An object argument becomes
 * another decoder of the same kind, which borrows the parent's JSON and carries a key prefix for
 * its messages.
 */
#include "core/command_args.hpp"

namespace board::core {

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // The replace handler matters: by default dump throws on invalid UTF-8, and an error text must
    // not throw.
    case Json::value_t::string: return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // Reached by the remaining kinds, binary and discarded.
    default: return "value";
  }
}

// A 5 where text was wanted gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string CommandArgs::full_key(std::string_view key) const { return prefix_ + std::string(key); }

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + full_key(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

// Three outcomes: an error when the call is refused, a null pointer when the key is missing, else
// a pointer into the caller's JSON, valid only as long as that JSON lives.
std::expected<const Json*, std::string> CommandArgs::lookup(std::string_view key) const {
  if (bytes_)
    return std::unexpected(invalid(key, "command " + command_ + " expected a value for key " + full_key(key) +
                                            " but the IPC call used a bytes payload"));
  // Duplicates are known by the top-level argument they lie in; a nested
  // object was already refused when its argument held one.
  if (duplicates_ && !nested_)
    for (const auto& d : *duplicates_)
      if (d.argument == key) return std::unexpected(invalid(key, "duplicate field `" + d.member + "`"));
  // Absent arguments, or ones that are not an object, count as having no keys; whether that is an
  // error is left to the getter.
  if (!args_ || !args_->is_object()) return nullptr;
  auto it = args_->find(key);
  return it == args_->end() ? nullptr : &*it;
}

std::expected<Json, std::string> CommandArgs::value(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  // Only a missing key is refused here. A JSON null counts as present and fails later in the typed
  // getter, as "invalid type: null, expected a string" for instance.
  if (!*v) return std::unexpected(invalid(key, "command " + command_ + " missing required key " + full_key(key)));
  return **v;
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  if (!v->is_string()) return std::unexpected(invalid(key, invalid_type(*v, "a string")));
  return v->get<std::string>();
}

std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  if (!v->is_boolean()) return std::unexpected(invalid(key, invalid_type(*v, "a boolean")));
  return v->get<bool>();
}

std::expected<std::uint64_t, std::string> CommandArgs::unsigned_integer(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  // The JSON library keeps signed and unsigned integers apart, so a signed 5 is accepted here
  // while -5 is refused. A float such as 5.0 is refused too, though its value is whole.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::unexpected(invalid(key, invalid_type(*v, "u64")));
}

std::expected<std::vector<std::string>, std::string> CommandArgs::string_list(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  if (!v->is_array()) return std::unexpected(invalid(key, invalid_type(*v, "a sequence")));
  std::vector<std::string> out;
  for (const auto& item : *v) {
    // The first item of another type refuses the whole list; the text describes that item but
    // names only the list's key, not the position.
    if (!item.is_string()) return std::unexpected(invalid(key, invalid_type(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_string(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  // `!v` above is a refused call, `!*v` a missing key; mixing them up would turn an error into
  // "not given".
  if (!*v || (*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return std::unexpected(invalid(key, invalid_type(**v, "a string")));
  return std::optional<std::string>((*v)->get<std::string>());
}

std::expected<std::optional<bool>, std::string> CommandArgs::optional_bool(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<bool>{};
  if (!(*v)->is_boolean()) return std::unexpected(invalid(key, invalid_type(**v, "a boolean")));
  return std::optional<bool>((*v)->get<bool>());
}

std::expected<bool, std::string> CommandArgs::given(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  // The type is not looked at: false, 0 and an empty string all count as given.
  return *v && !(*v)->is_null();
}

std::expected<std::vector<std::string>, std::string> CommandArgs::optional_string_list(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::vector<std::string>{};
  // Only the missing and null cases differ from the required list, so the rest is left to
  // string_list, which looks the key up again.
  return string_list(key);
}

std::expected<std::map<std::string, std::string>, std::string> CommandArgs::optional_string_map(
    std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  std::map<std::string, std::string> out;
  if (!*v || (*v)->is_null()) return out;
  if (!(*v)->is_object()) return std::unexpected(invalid(key, invalid_type(**v, "a map")));
  for (const auto& [name, item] : (*v)->items()) {
    // One value that is not a string refuses the whole map, and the entries gathered so far are
    // dropped.
    if (!item.is_string()) return std::unexpected(invalid(key, invalid_type(item, "a string")));
    out.emplace(name, item.get<std::string>());
  }
  return out;
}

std::expected<CommandArgs, std::string> CommandArgs::optional_object(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  const Json* inner = *v;
  // Null is folded into missing: the nested decoder then has no keys, so its optional getters give
  // none and its required ones report the key as missing.
  if (inner && inner->is_null()) inner = nullptr;
  if (inner && !inner->is_object()) return std::unexpected(invalid(key, invalid_type(*inner, "a map")));
  // No duplicates are passed on, since the lookup above has already refused an argument that holds
  // one.
  CommandArgs out(command_, inner, false, nullptr);
  // Built from the full key, so prefixes add up: `b` inside `a` gives "a.b.", and a key `c` there
  // is reported as `a.b.c`.
  out.prefix_ = full_key(key) + ".";
  out.nested_ = true;
  return out;
}

}  // namespace board::core
