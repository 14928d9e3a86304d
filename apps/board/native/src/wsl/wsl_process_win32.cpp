// The Windows side of the WSL code's process interface: CreateProcessW with
// pipes, CREATE_NO_WINDOW for everything but the elevated install's launcher.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "core/fatal.hpp"
#include "wsl/wsl_settings.hpp"
#include "process/program.hpp"
#include "process/child_win32.hpp"
#include "wsl/wsl_process.hpp"
#include "core/win32_support.hpp"
#include "core/text.hpp"

namespace board::wsl {

namespace {

using core::win32::Handle;
using core::win32::narrow;
using core::win32::system_text;

constexpr DWORD kReadSize = 8192;

using process::create_process;
using process::inherited_stdin;
using process::null_device;
using process::plain_pipe;

// The job a run's process is started into, so that ending it ends what it
// started. Where the job cannot be had (the board itself in a job that
// refuses it), only the process is ended.
class RunJob {
 public:
  RunJob() {
    if (auto job = process::run_job(false)) job_ = std::move(*job);
  }
  HANDLE get() const { return job_.get(); }
  void started(HANDLE process, bool in_job) {
    process_ = process;
    if (!in_job) job_.reset();
  }
  void end() {
    if (!job_ || !::TerminateJobObject(job_.get(), 1)) ::TerminateProcess(process_, 1);
  }

 private:
  HANDLE process_ = nullptr;
  Handle job_;
};

// Starts the program suspended into the run's job, then lets it run.
std::expected<process::Started, DWORD> start_in(RunJob& job, const process::Spec& spec, HANDLE in, HANDLE out,
                                                HANDLE err) {
  if (!job.get()) {
    auto started = create_process(spec, in, out, err);
    if (started) job.started(started->process.get(), false);
    return started;
  }
  auto started = process::create_process_in_job(spec, job.get(), false, in, out, err);
  if (!started) return std::unexpected(started.error());
  job.started(started->started.process.get(), started->in_job);
  return std::move(started->started);
}

// The milliseconds left before a deadline, for the Wait functions.
DWORD left_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
}

std::expected<process::Exit, DWORD> wait_for(HANDLE program) {
  if (::WaitForSingleObject(program, INFINITE) == WAIT_FAILED) return std::unexpected(::GetLastError());
  DWORD code = 0;
  if (!::GetExitCodeProcess(program, &code)) return std::unexpected(::GetLastError());
  return process::Exit{static_cast<std::int32_t>(code)};
}

// One overlapped read after another on a pipe, appending what arrives.
struct OverlappedReader {
  HANDLE pipe = nullptr;
  Handle event;
  OVERLAPPED overlapped{};
  char buffer[kReadSize];
  std::string* out = nullptr;
  bool done = false;
  bool over_limit = false;  // more than the run's output limit arrived

  void take(DWORD got) {
    out->append(buffer, got);
    if (out->size() > core::limits::kProgramOutput) {
      over_limit = true;
      done = true;
    }
  }

  // Issues reads until one is pending or the stream has ended. ReadFile
  // resets the event when it begins a read.
  void issue() {
    while (!done) {
      overlapped = OVERLAPPED{};
      overlapped.hEvent = event.get();
      if (::ReadFile(pipe, buffer, kReadSize, nullptr, &overlapped)) {
        DWORD got = 0;
        if (!::GetOverlappedResult(pipe, &overlapped, &got, FALSE) || got == 0) {
          done = true;
          return;
        }
        take(got);
        continue;
      }
      if (::GetLastError() == ERROR_IO_PENDING) return;  // complete() takes it from here
      done = true;  // broken pipe (the writer closed) or a failed read
    }
  }

  void complete() {
    DWORD got = 0;
    if (!::GetOverlappedResult(pipe, &overlapped, &got, FALSE) || got == 0) {
      done = true;
      return;
    }
    take(got);
    issue();
  }
};

class WindowsLaunched final : public Launched {
 public:
  WindowsLaunched(process::Started child, std::thread reader) : child_(std::move(child)), reader_(std::move(reader)) {}
  ~WindowsLaunched() override {
    if (reader_.joinable()) reader_.detach();
  }

  std::expected<std::optional<process::Exit>, std::string> try_wait() override {
    const DWORD state = ::WaitForSingleObject(child_.process.get(), 0);
    if (state == WAIT_TIMEOUT) return std::optional<process::Exit>{};
    if (state == WAIT_FAILED) return std::unexpected(system_text(::GetLastError()));
    DWORD code = 0;
    if (!::GetExitCodeProcess(child_.process.get(), &code)) return std::unexpected(system_text(::GetLastError()));
    return std::optional<process::Exit>(process::Exit{static_cast<std::int32_t>(code)});
  }

  void join_reader() override {
    if (reader_.joinable()) reader_.join();
  }

 private:
  process::Started child_;
  std::thread reader_;
};

std::size_t read_some(HANDLE h, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(h, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return got;
}

process::Failure start_failure(DWORD error) { return {process::Failure::start, system_text(error)}; }

}  // namespace

std::expected<process::Captured, process::Failure> capture_process(const process::Spec& spec) {
  const process::TimeLimit limit = spec.time_limit ? *spec.time_limit : wsl_answer_limit();
  const auto deadline = limit.at;
  auto in = null_device(GENERIC_READ);
  if (!in) return std::unexpected(start_failure(in.error()));
  auto out = process::overlapped_pipe(kReadSize);
  if (!out) return std::unexpected(start_failure(out.error()));
  auto err = process::overlapped_pipe(kReadSize);
  if (!err) return std::unexpected(start_failure(err.error()));
  RunJob job;
  auto child = start_in(job, spec, spec.stdin_null ? in->get() : inherited_stdin(), out->write.get(), err->write.get());
  if (!child) return std::unexpected(start_failure(child.error()));
  out->write.reset();
  err->write.reset();
  bool late = false;

  // Both pipes are read together on this thread, so neither can fill up and
  // stall the child while the other is read.
  process::Captured run;
  OverlappedReader readers[2];
  readers[0].pipe = out->read.get();
  readers[0].out = &run.out;
  readers[1].pipe = err->read.get();
  readers[1].out = &run.err;
  for (auto& r : readers) {
    r.event = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!r.event) r.done = true;
    else r.issue();
  }
  // Gives up the reads still pending.
  const auto cancel_pending = [&readers] {
    for (auto& r : readers)
      if (!r.done) {
        ::CancelIoEx(r.pipe, &r.overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(r.pipe, &r.overlapped, &ignored, TRUE);
        r.done = true;
      }
  };
  while ((!readers[0].done || !readers[1].done) && !readers[0].over_limit && !readers[1].over_limit) {
    HANDLE events[2];
    OverlappedReader* owners[2];
    DWORD n = 0;
    for (auto& r : readers)
      if (!r.done) {
        events[n] = r.event.get();
        owners[n++] = &r;
      }
    const DWORD which = ::WaitForMultipleObjects(n, events, FALSE, left_until(deadline));
    if (which == WAIT_TIMEOUT) {
      late = true;
      cancel_pending();
      break;
    }
    if (which >= WAIT_OBJECT_0 + n) {
      // Waiting itself failed: stop reading; the exit code still tells.
      cancel_pending();
      break;
    }
    owners[which - WAIT_OBJECT_0]->complete();
  }
  if (readers[0].over_limit || readers[1].over_limit) {
    // The other stream's pending read is given up, then the program ended.
    cancel_pending();
    ::TerminateProcess(child->process.get(), 1);
    (void)wait_for(child->process.get());
    return std::unexpected(process::Failure{process::Failure::output_limit, core::limits::output_limit_error(spec.program)});
  }
  if (!late && ::WaitForSingleObject(child->process.get(), left_until(deadline)) == WAIT_TIMEOUT) late = true;
  if (late) {
    job.end();
    (void)wait_for(child->process.get());
    return std::unexpected(limit_failure(limit, process::Limited::timed_out));
  }
  auto end = wait_for(child->process.get());
  if (!end) return std::unexpected(start_failure(end.error()));
  run.end = *end;
  return run;
}

std::expected<process::Exit, process::Failure> stream_process(const process::Spec& spec, const process::Sink& sink) {
  const process::TimeLimit limit = spec.time_limit ? *spec.time_limit : wsl_long_run_limit();
  auto out = plain_pipe();
  if (!out) return std::unexpected(process::Failure{process::Failure::start, system_text(out.error())});
  auto err = plain_pipe();
  if (!err) return std::unexpected(process::Failure{process::Failure::start, system_text(err.error())});
  std::expected<Handle, DWORD> in = spec.stdin_null ? null_device(GENERIC_READ) : std::expected<Handle, DWORD>(Handle());
  if (!in) return std::unexpected(process::Failure{process::Failure::start, system_text(in.error())});
  RunJob job;
  auto child = start_in(job, spec, spec.stdin_null ? in->get() : inherited_stdin(), out->write.get(), err->write.get());
  if (!child) return std::unexpected(process::Failure{process::Failure::start, system_text(child.error())});
  out->write.reset();
  err->write.reset();
  // When output last came, for the idle limit.
  auto last_output = std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(
      std::chrono::steady_clock::now().time_since_epoch().count());

  // Each reader owns its pipe end and a copy of the sink, so one that was
  // already running when the other could not be created goes on alone. A
  // stream past the limit gets its bytes up to it, then the program is ended.
  auto over_limit = std::make_shared<std::atomic<bool>>(false);
  const HANDLE program = child->process.get();
  auto reader_body = [sink, over_limit, program, last_output](std::shared_ptr<Handle> pipe, process::Stream which) {
    return [sink, pipe, which, over_limit, program, last_output] {
      char buffer[kReadSize];
      std::size_t total = 0;
      while (std::size_t got = read_some(pipe->get(), buffer, sizeof buffer)) {
        last_output->store(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::size_t kept = std::min(got, core::limits::kProgramOutput - total);
        if (kept > 0 && sink.on_bytes) sink.on_bytes(which, std::string_view(buffer, kept));
        total += kept;
        if (kept < got) {
          over_limit->store(true);
          ::TerminateProcess(program, 1);
          break;
        }
      }
      if (sink.on_end) sink.on_end(which);
    };
  };
  auto out_pipe = std::make_shared<Handle>(std::move(out->read));
  auto err_pipe = std::make_shared<Handle>(std::move(err->read));
  std::thread out_reader = spawn_thread(reader_body(out_pipe, process::Stream::out));
  std::thread err_reader;
  try {
    err_reader = std::thread([body = reader_body(err_pipe, process::Stream::err)] { core::run_catching_fatal(body); });
  } catch (const std::system_error& e) {
    out_reader.detach();
    core::fatal(std::string("failed to spawn thread: ") + e.what());
  }
  // Past its ceiling, or silent for its idle limit, the program and what it
  // started are ended, which closes the pipes the readers wait on.
  process::Limited late = process::Limited::no;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    auto deadline = limit.at;
    if (limit.kind == process::TimeLimit::Kind::long_run) {
      const std::chrono::steady_clock::time_point last{std::chrono::steady_clock::duration(last_output->load())};
      deadline = std::min(deadline, last + limit.idle);
    }
    if (now >= deadline) {
      late = now < limit.at ? process::Limited::went_idle : process::Limited::timed_out;
      break;
    }
    if (::WaitForSingleObject(program, left_until(deadline)) != WAIT_TIMEOUT) break;
  }
  if (late != process::Limited::no) job.end();
  out_reader.join();
  err_reader.join();

  auto end = wait_for(child->process.get());
  if (late != process::Limited::no) return std::unexpected(limit_failure(limit, late));
  if (over_limit->load())
    return std::unexpected(process::Failure{process::Failure::output_limit, core::limits::output_limit_error(spec.program)});
  if (!end) return std::unexpected(process::Failure{process::Failure::wait, system_text(end.error())});
  return *end;
}

std::expected<std::unique_ptr<Launched>, std::string> launch_process(const process::Spec& spec,
                                                                     std::shared_ptr<SharedBytes> error_stream) {
  auto discard = null_device(GENERIC_WRITE);
  if (!discard) return std::unexpected(system_text(discard.error()));
  auto err = plain_pipe();
  if (!err) return std::unexpected(system_text(err.error()));
  auto child = create_process(spec, spec.stdin_null ? nullptr : inherited_stdin(), discard->get(), err->write.get());
  if (!child) return std::unexpected(system_text(child.error()));
  err->write.reset();
  auto pipe = std::make_shared<Handle>(std::move(err->read));
  std::thread reader = spawn_thread([pipe, error_stream] {
    collect_pipe_output([&](char* buffer, std::size_t size) { return read_some(pipe->get(), buffer, size); },
                        error_stream);
  });
  return std::make_unique<WindowsLaunched>(std::move(*child), std::move(reader));
}

}  // namespace board::wsl
#endif
