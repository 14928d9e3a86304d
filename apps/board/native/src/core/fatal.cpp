/*
 * Funnels fatal errors, escaping exceptions and std::terminate into one replaceable hook, then
 * ends the process with status 101 or, inside run_catching_fatal, unwinds to that call and hands
 * the details back. The hook is shared by all threads under a mutex. The name, the re-entry flag
 * and the unwind flag belong to each thread, so catching on one thread does not change how another
 * one ends.
 */
#include "core/fatal.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "core/throw_site.hpp"

namespace board::core {

namespace {
std::mutex hook_mutex;
// Built on first use, so it does not depend on the order of static initialisation. Callers hold
// hook_mutex for as long as they use the reference.
FatalHook& hook_slot() {
  static FatalHook hook = default_fatal_hook;
  return hook;
}
thread_local std::string thread_name;
// Set before the hook runs on the way to the exit: if the hook itself raises a fatal error, the
// second pass skips it and exits instead of recursing.
thread_local bool in_fatal = false;
thread_local bool unwind_on_fatal = false;

// Carries a fatal error, already reported, out of a job.
struct FatalUnwind {
  FatalInfo info;
};
}  // namespace

FatalHook set_fatal_hook(FatalHook hook) {
  std::lock_guard lock(hook_mutex);
  auto previous = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return previous;
}

// Returns a copy; the slot keeps its hook.
FatalHook take_fatal_hook() {
  std::lock_guard lock(hook_mutex);
  return hook_slot();
}

void run_fatal_hook(const FatalInfo& info) {
  FatalHook hook;
  {
    std::lock_guard lock(hook_mutex);
    // Copied under the lock and called after it is released, so a hook may itself call
    // set_fatal_hook without deadlocking.
    hook = hook_slot();
  }
  if (hook) hook(info);
}

void default_fatal_hook(const FatalInfo& info) {
  const std::string who = info.thread.empty() ? "<unnamed>" : info.thread;
  const std::string what = info.has_message ? info.message : "a fatal error with a non-string payload";
  std::fprintf(stderr, "board: fatal error on thread '%s' at %s:%u:%u: %s\n", who.c_str(), info.file.c_str(),
               info.line, info.column, what.c_str());
  std::fflush(stderr);
}

namespace {

// The exception being handled as a fatal error, located where it was thrown.
FatalInfo info_of_current_exception() {
  const std::exception_ptr current = std::current_exception();
  FatalInfo info{{}, false, "unknown", 0, 0, current_thread_name()};
  if (auto site = throw_site_of(current)) {
    info.file = std::move(site->file);
    info.line = site->line;
    info.column = site->column;
  }
  try {
    // The pointer is null when std::terminate was called with no exception in flight; the info
    // then has no message. Rethrowing is how the exception's type can be examined.
    if (current) std::rethrow_exception(current);
  } catch (const std::exception& e) {
    info.message = e.what();
    info.has_message = true;
  } catch (...) {
  }
  return info;
}

[[noreturn]] void fatal_with(FatalInfo info) {
  if (unwind_on_fatal) {
    run_fatal_hook(info);
    // FatalUnwind does not derive from std::exception, so a handler for that type inside the job
    // does not swallow it.
    throw FatalUnwind{std::move(info)};
  }
  if (!in_fatal) {
    in_fatal = true;
    run_fatal_hook(info);
  }
  // _Exit skips static destructors and atexit handlers, which could disturb threads still running.
  std::_Exit(101);
}

}  // namespace

[[noreturn]] void fatal(std::string message, std::source_location where) {
  fatal_with(FatalInfo{std::move(message), true, where.file_name(), static_cast<unsigned>(where.line()),
                       static_cast<unsigned>(where.column()), current_thread_name()});
}

std::optional<FatalInfo> run_catching_fatal(const std::function<void()>& body) {
  // Restored at the end, so after a nested call the outer one still catches.
  const bool saved = unwind_on_fatal;
  unwind_on_fatal = true;
  std::optional<FatalInfo> failure;
  try {
    body();
  } catch (FatalUnwind& f) {
    // fatal_with has already run the hook for this one; other exceptions arrive unreported, so the
    // branch below runs it.
    failure = std::move(f.info);
  } catch (...) {
    failure = info_of_current_exception();
    run_fatal_hook(*failure);
  }
  unwind_on_fatal = saved;
  return failure;
}

void guard_thread_entry(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    fatal_with(info_of_current_exception());
  }
}

void set_thread_name(std::string_view name) {
  thread_name = std::string(name);
  // Linux allows 16 bytes with the terminator, so the system gets at most 15; thread_name keeps
  // the full name.
  std::string os_name(name.substr(0, 15));
  pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string current_thread_name() { return thread_name; }

void install_terminate_handler() {
  // Called before anything unwinds when no handler exists; the record
  // names the throwing line, not this handler.
  std::set_terminate([] { fatal_with(info_of_current_exception()); });
}

}  // namespace board::core
