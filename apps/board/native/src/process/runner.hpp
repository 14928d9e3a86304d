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
// With `spec.time_limit` the program leads its own process group; past the
// deadline the group is ended (SIGTERM, then SIGKILL after
// `limits::kProgramEndGrace`) and the end is `timed_out`; once the program
// has exited, the streams are read for `limits::kProgramOutputGrace` more at
// most, so a child that holds them open does not hold the run.
std::expected<Exit, std::string> stream_program(const Spec& spec, const Sink& sink,
                                                const std::function<void(int pid)>& started = {});

// Splits accumulated text into complete lines; keeps the unfinished tail in `pending`.
std::vector<std::string> take_lines(std::string& pending, std::string_view chunk);

}  // namespace board::process
