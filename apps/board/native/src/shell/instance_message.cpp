/*
 * Turns a second launch's arguments and working folder into JSON text ending in a newline, and
 * back. The decoder answers oversized text, repeated members and wrong types with an error text
 * and gives no partly filled result.
 */
#include "core/json_reader.hpp"
#include "shell/single_instance.hpp"

namespace board::shell {

std::string encode_second_launch(const SecondLaunch& launch) {
  return core::json_text(Json{{"args", launch.args}, {"cwd", launch.cwd}}) + "\n";
}

std::expected<SecondLaunch, std::string> decode_second_launch(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > kMaxHandOver) return std::unexpected("the hand-over is larger than 1 MiB");
  auto read = core::read_json(text);
  if (!read) return std::unexpected(read.error());
  // Each duplicate is a path into the message; its last part is the repeated member's name.
  if (!read->duplicates.empty())
    return std::unexpected("duplicate field `" + read->duplicates.front().back() + "`");
  const Json& message = read->value;
  if (!message.is_object()) return std::unexpected("the hand-over is not a JSON object");
  SecondLaunch launch;
  auto args = message.find("args");
  if (args == message.end() || !args->is_array()) return std::unexpected("the hand-over has no `args` list");
  for (const auto& a : *args) {
    if (!a.is_string()) return std::unexpected("an argument of the hand-over is not a string");
    launch.args.push_back(a.get<std::string>());
  }
  // Unlike `args`, `cwd` may be missing; the field then stays as SecondLaunch starts it.
  if (auto cwd = message.find("cwd"); cwd != message.end()) {
    if (!cwd->is_string()) return std::unexpected("the hand-over's `cwd` is not a string");
    launch.cwd = cwd->get<std::string>();
  }
  return launch;
}

}  // namespace board::shell
