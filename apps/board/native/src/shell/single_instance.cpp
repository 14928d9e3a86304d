/*
 * Turns the result of each step of the claim into an exit code and a line for standard error, and
 * acts on both in one place. Forwarding comes first, and listening is tried only when the first
 * verdict carries no exit code.
 */
#include "shell/single_instance.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/utf8_text.hpp"

namespace board::shell {

InstanceVerdict after_hand_over(const HandOverResult& handed) {
  switch (handed.outcome) {
    case HandOver::delivered:
      return {0, {}};
    case HandOver::refused:
      return {1, "board: " + valid_utf8_text(handed.error)};
    case HandOver::no_instance:
      break;
  }
  return {};
}

InstanceVerdict after_listen(const std::expected<void, ListenError>& listening) {
  if (listening) return {};
  if (listening.error().another_instance) return {1, "board: " + listening.error().text};
  // No exit code, so the line is printed and the launch still goes on.
  return {std::nullopt, "board: single instance disabled: " + listening.error().text};
}

namespace {

// Does not return when the verdict has an exit code, even 0.
void carry_out(const InstanceVerdict& verdict) {
  if (!verdict.line.empty()) std::fprintf(stderr, "%s\n", verdict.line.c_str());
  if (verdict.exit_code) std::exit(*verdict.exit_code);
}

}  // namespace

void claim_single_instance(InstanceListener& listener, const std::filesystem::path& socket,
                           std::vector<std::string> args, std::function<void(SecondLaunch)> on_launch) {
  // With an error code, an unreadable working folder gives an empty string instead of an
  // exception.
  std::error_code ec;
  carry_out(after_hand_over(forward_to_running_instance(socket, SecondLaunch{std::move(args), std::filesystem::current_path(ec).string()})));
  carry_out(after_listen(listener.listen(socket, std::move(on_launch))));
}

}  // namespace board::shell
