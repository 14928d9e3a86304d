#pragma once
// Decodes a command's arguments by key, with the bridge's own error texts:
//   invalid args `key` for command `cmd`: <reason>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace board::lib {

// What the JSON reader says it found, e.g. "integer `9790`", "string \"x\"".
std::string describe_json_value(const Json& v);
// "invalid type: <found>, expected <what>"
std::string invalid_type(const Json& found, std::string_view expected);

class CommandArgs {
 public:
  CommandArgs(std::string command, const Json* args, bool bytes_payload)
      : command_(std::move(command)), args_(args), bytes_(bytes_payload) {}

  const std::string& command() const { return command_; }

  std::expected<std::string, std::string> string(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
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
  std::string command_;
  const Json* args_;
  bool bytes_;
};

}  // namespace board::lib
