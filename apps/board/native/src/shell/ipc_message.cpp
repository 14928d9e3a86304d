/*
 * Decodes the text a page sends into a command with either arguments or raw bytes, then makes a
 * router call from the main window out of it. The first fault ends decoding with an error text,
 * and no partial call comes out.
 */
#include "shell/ipc_message.hpp"

#include "shell/asset_pack.hpp"
#include "core/json_reader.hpp"

namespace board::shell {

std::expected<IpcMessage, std::string> decode_ipc_message(std::string_view text) {
  auto read = core::read_json(text);
  if (!read) return std::unexpected("malformed IPC message: " + read.error());
  const Json& message = read->value;
  if (!message.is_object()) return std::unexpected("malformed IPC message: not an object");
  IpcMessage out;
  // A repeated top-level member refuses the message. One inside `args` is passed on as the
  // argument's name and the member's: the path args, x, y becomes {x, y}, and args, x becomes {x,
  // x}.
  for (const auto& path : read->duplicates) {
    if (path.size() == 1) return std::unexpected("malformed IPC message: duplicate field `" + path.front() + "`");
    if (path.front() == "args") out.duplicates.push_back({path[1], path.back()});
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return std::unexpected("malformed IPC message: missing string member `cmd`");
  out.command = cmd->get<std::string>();
  // Bytes win: when they are present and not null, an `args` member is ignored and the arguments
  // stay an empty object.
  if (auto b = message.find("bytes"); b != message.end() && !b->is_null()) {
    if (!b->is_string()) return std::unexpected("malformed IPC bytes payload");
    auto raw = base64_decode(b->get<std::string>());
    if (!raw) return std::unexpected("malformed IPC bytes payload");
    out.bytes = std::move(*raw);
    return out;
  }
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) out.args = *a;
  return out;
}

std::expected<core::Invocation, std::string> main_window_call(std::string_view text, std::string_view page_url) {
  auto message = decode_ipc_message(text);
  if (!message) return std::unexpected(message.error());
  core::Invocation call;
  call.command = std::move(message->command);
  call.args = std::move(message->args);
  call.bytes = std::move(message->bytes);
  call.duplicates = std::move(message->duplicates);
  // The label is fixed and the address is the caller's, so nothing in the message text can set the
  // origin.
  call.origin = core::Origin{"main", std::string(page_url)};
  return call;
}

}  // namespace board::shell
