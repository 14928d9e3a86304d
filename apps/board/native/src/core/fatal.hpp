#pragma once
// Fatal errors: every one goes through one process-wide hook chain, whatever
// the thread, and ends the process. The crash hook sits in front of the
// default hook (which prints the error and its location).
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace board::core {

struct FatalInfo {
  std::string message;            // empty when the payload was not a string
  bool has_message = true;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  std::string thread;             // empty for an unnamed thread
};

using FatalHook = std::function<void(const FatalInfo&)>;

// Replaces the hook; returns the previous one.
FatalHook set_fatal_hook(FatalHook hook);
FatalHook take_fatal_hook();
void run_fatal_hook(const FatalInfo& info);

// The default hook: one line on standard error.
void default_fatal_hook(const FatalInfo& info);

// Raises a fatal error: runs the hook chain, then ends the process with 101.
[[noreturn]] void fatal(std::string message, std::source_location where = std::source_location::current());

// Runs a thread entry; an escaping exception becomes a fatal error of the process.
void guard_thread_entry(const std::function<void()>& body);

// Runs `body` so that a fatal error inside it (after the hook chain has run)
// ends only `body`: the returned info says what happened. Used for blocking
// jobs and the context thread, whose failures the joining side reports.
std::optional<FatalInfo> run_catching_fatal(const std::function<void()>& body);

// Names the calling thread (shown in crash files).
void set_thread_name(std::string_view name);
std::string current_thread_name();

// Routes uncaught exceptions and std::terminate to the hook chain.
void install_terminate_handler();

}  // namespace board::core
