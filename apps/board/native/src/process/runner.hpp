#pragma once
// Runs programs from an argument vector (never a shell string), with both
// output streams piped. Outside Windows.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process/program.hpp"

namespace board::process {

// Runs to completion and collects both streams. The end has the code, or
// the signal (and no code) when a signal ended it.
std::expected<Captured, std::string> run_program(const Spec& spec);

// Starts the program and feeds its output to `sink.on_bytes` from the
// calling thread until both streams close, then answers the end once the
// program has exited (`on_end` is not called). `started` receives the pid.
// A stream that passes `spec.output_limit` ends the run: the program is
// killed and the error is `limits::output_limit_error`.
// With `spec.time_limit` the program leads its own process group, and its
// kind decides:
// - an answer past its deadline, or a long run past its ceiling or silent for
//   its idle limit, is ended with its group (SIGTERM, then SIGKILL after
//   `limits::kProgramEndGrace`): the end is `timed_out` or `went_idle`; once
//   the program has exited, the streams are read for
//   `limits::kProgramOutputGrace` more at most, so a child that holds them
//   open does not hold the run;
// - a launch still running at its hand-over answers `handed_over` at once with
//   what it printed so far, and is let go (`let_go`), as are the streams a
//   child of an exited launcher holds; a launch is never ended, also not past
//   the output limit.
std::expected<Exit, std::string> stream_program(const Spec& spec, const Sink& sink,
                                                const std::function<void(int pid)>& started = {});

// Splits accumulated text into complete lines; keeps the unfinished tail in `pending`.
std::vector<std::string> take_lines(std::string& pending, std::string_view chunk);

}  // namespace board::process
