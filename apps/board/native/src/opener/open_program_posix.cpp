// The program plan on POSIX systems: the opener runs with its standard
// streams on /dev/null, as a launch: it is waited for until it exits or its
// hand-over limit passes, and never ended.
#if !defined(_WIN32)
#include "opener/open_plan.hpp"
#include "process/runner.hpp"

namespace board::opener {

std::expected<void, std::string> run_opener_program(const ProgramPlan& plan) {
  process::Spec spec{plan.program, plan.args};
  spec.discard_output = true;
  spec.time_limit = process::launch_limit(plan.hand_over);
  bool started = false;
  auto end = process::stream_program(spec, {}, [&](int) { started = true; });
  if (!end) {
    // The runner puts the program's name before the system's text.
    std::string why = end.error();
    if (why.starts_with(plan.program + ": ")) why.erase(0, plan.program.size() + 2);
    return std::unexpected((started ? "could not wait on " : "could not start ") + plan.program + ": " + why);
  }
  // Still running at the hand-over: the opener has the target, and what it
  // opens is the operator's.
  if (end->limited == process::Limited::handed_over) return {};
  // A program ended by a signal has no exit code; it counts as -1.
  const int code = end->code.value_or(-1);
  if (code != 0) return std::unexpected(plan.program + " exited " + std::to_string(code));
  return {};
}

std::expected<void, std::string> shell_execute_open(const ShellPlan&) {
  return std::unexpected("the windows shell is not available on this platform");
}

}  // namespace board::opener
#endif
