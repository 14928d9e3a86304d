// The shell plan on Windows: ShellExecuteW with the verb "open".
#if defined(_WIN32)
// windows.h first: shellapi.h uses its declarations without including it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <mutex>
#include <string>
#include <utility>

#include "opener/open_plan.hpp"

namespace board::opener {

namespace {

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

#ifdef BOARD_TEST_HOOKS
std::mutex stand_in_mutex;
ShellExecuteCall& stand_in() {
  static ShellExecuteCall call;
  return call;
}
#endif

INT_PTR shell_execute(const std::wstring& verb, const std::wstring& file, int show) {
#ifdef BOARD_TEST_HOOKS
  ShellExecuteCall call;
  {
    std::lock_guard lock(stand_in_mutex);
    call = stand_in();
  }
  if (call) return call(verb, file, show);
#endif
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, verb.c_str(), file.c_str(), nullptr, nullptr, show));
}

}  // namespace

#ifdef BOARD_TEST_HOOKS
ShellExecuteCall set_shell_execute(ShellExecuteCall call) {
  std::lock_guard lock(stand_in_mutex);
  return std::exchange(stand_in(), std::move(call));
}
#endif

std::expected<void, std::string> shell_execute_open(const ShellPlan& plan) {
  const INT_PTR code = shell_execute(L"open", to_wide(plan.target), SW_SHOWNORMAL);
  if (code > 32) return {};
  return std::unexpected("the windows shell refused to open " + plan.target + ": code " + std::to_string(code));
}

// Windows opens through the shell plan only.
std::expected<void, std::string> run_opener_program(const ProgramPlan& plan) {
  return std::unexpected("could not start " + plan.program + ": opener programs are not used on windows");
}

}  // namespace board::opener
#endif
