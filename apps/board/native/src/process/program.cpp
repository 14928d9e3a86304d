/*
 * Turns time spans into run limits whose end point is fixed at the call, and words exit codes for
 * messages.
 */
#include "process/program.hpp"

namespace board::process {

namespace {
std::chrono::steady_clock::time_point from_now(std::chrono::milliseconds span) {
  return std::chrono::steady_clock::now() + span;
}
}  // namespace

TimeLimit answer_limit(std::chrono::milliseconds limit) {
  return {TimeLimit::Kind::answer, from_now(limit), limit, {}};
}

TimeLimit long_run_limit(std::chrono::milliseconds idle, std::chrono::milliseconds ceiling) {
  // Only the ceiling becomes a fixed point; `idle` stays a span because each output restarts it.
  return {TimeLimit::Kind::long_run, from_now(ceiling), ceiling, idle};
}

TimeLimit launch_limit(std::chrono::milliseconds hand_over) {
  return {TimeLimit::Kind::launch, from_now(hand_over), hand_over, {}};
}

std::string exit_code_text(const Exit& end, std::string_view no_code) {
  // Tests presence, not value: code 0 gives "0".
  return end.code ? std::to_string(*end.code) : std::string(no_code);
}

}  // namespace board::process
