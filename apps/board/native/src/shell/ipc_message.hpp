#pragma once
// The page's IPC message: {"cmd": name, "args": {...}} or {"cmd": name,
// "bytes": Base64}. Decoded without exceptions; anything else is refused.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc.hpp"

namespace board::shell {

struct IpcMessage {
  std::string command;
  Json args = Json::object();
  std::optional<std::string> bytes;
  std::vector<core::DuplicateMember> duplicates;
};

std::expected<IpcMessage, std::string> decode_ipc_message(std::string_view text);

// A message from the main window's page, now at `page_url`, as the router's
// call; its reply channel is the host's to give.
std::expected<core::Invocation, std::string> main_window_call(std::string_view text, std::string_view page_url);

}  // namespace board::shell
