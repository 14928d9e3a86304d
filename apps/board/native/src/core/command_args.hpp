#pragma once
// Decodes a command's arguments by key, with the bridge's own error texts:
//   invalid args `key` for command `cmd`: <reason>
// Every command and plug-in reads page input through it: nothing here throws.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc.hpp"
#include "core/json.hpp"

namespace board::core {

// What the JSON reader says it found, e.g. "integer `9790`", "string \"x\"".
std::string describe_json_value(const Json& v);
// "invalid type: <found>, expected <what>"
std::string invalid_type(const Json& found, std::string_view expected);

class CommandArgs {
 public:
  CommandArgs(std::string command, const Json* args, bool bytes_payload,
              const std::vector<core::DuplicateMember>* duplicates = nullptr)
      : command_(std::move(command)), args_(args), bytes_(bytes_payload), duplicates_(duplicates) {}
  explicit CommandArgs(const core::Invocation& call)
      : CommandArgs(call.command, &call.args, call.bytes.has_value(), &call.duplicates) {}

  const std::string& command() const { return command_; }

  std::expected<std::string, std::string> string(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<std::uint64_t, std::string> unsigned_integer(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> string_list(std::string_view key) const;
  // Missing or null gives none; a value of another type is refused.
  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  std::expected<std::optional<bool>, std::string> optional_bool(std::string_view key) const;
  // Whether the key is given with a value other than null.
  std::expected<bool, std::string> given(std::string_view key) const;
  // Missing or null gives an empty list or map; anything but strings is refused.
  std::expected<std::vector<std::string>, std::string> optional_string_list(std::string_view key) const;
  std::expected<std::map<std::string, std::string>, std::string> optional_string_map(std::string_view key) const;
  // The members of an object argument, decoded with the same rules (keys
  // named `outer.inner` in the texts); missing or null gives an empty one.
  std::expected<CommandArgs, std::string> optional_object(std::string_view key) const;

  // A value decoded by `decode`, which returns the JSON reader's message on failure.
  std::expected<Json, std::string> value(std::string_view key) const;
  template <class T>
  std::expected<T, std::string> decode(std::string_view key,
                                       const std::function<std::expected<T, std::string>(const Json&)>& decoder) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    auto out = decoder(*v);
    if (!out) return std::unexpected(invalid(key, out.error()));
    return out;
  }

  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  // The member as it is, or null when it is missing (after the bytes and duplicate checks).
  std::expected<const Json*, std::string> lookup(std::string_view key) const;
  std::string full_key(std::string_view key) const;

  std::string command_;
  const Json* args_;
  bool bytes_;
  const std::vector<core::DuplicateMember>* duplicates_;
  std::string prefix_;  // "outer." inside an object argument
  bool nested_ = false;
};

}  // namespace board::core
