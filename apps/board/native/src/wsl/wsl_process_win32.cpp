// The Windows side of the WSL code's process interface: CreateProcessW with
// pipes, CREATE_NO_WINDOW for everything but the elevated install's launcher.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/fatal.hpp"
#include "shell/process_runner.hpp"
#include "wsl/windows_command_line.hpp"
#include "wsl/wsl_process.hpp"
#include "core/win32_support.hpp"
#include "core/text.hpp"

namespace board::wsl {

namespace {

using win32::Handle;
using win32::kNoWindow;
using win32::narrow;
using win32::system_text;
using win32::widen;

constexpr DWORD kReadSize = 8192;

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

struct Pipe {
  Handle read;   // ours, not inherited
  Handle write;  // the child's
};

// Anonymous pipes cannot be read overlapped; a pipe with a unique name can.
std::expected<Pipe, DWORD> overlapped_pipe() {
  static std::atomic<unsigned long> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\orlim-board-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1));
  Handle read(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 kReadSize, kReadSize, 0, nullptr));
  if (!read) return std::unexpected(::GetLastError());
  SECURITY_ATTRIBUTES sa = inheritable();
  Handle write(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, 0, nullptr));
  if (!write) return std::unexpected(::GetLastError());
  return Pipe{std::move(read), std::move(write)};
}

std::expected<Pipe, DWORD> plain_pipe() {
  SECURITY_ATTRIBUTES sa = inheritable();
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &sa, 0)) return std::unexpected(::GetLastError());
  Pipe p{Handle(r), Handle(w)};
  ::SetHandleInformation(p.read.get(), HANDLE_FLAG_INHERIT, 0);
  return p;
}

std::expected<Handle, DWORD> null_device(DWORD access) {
  SECURITY_ATTRIBUTES sa = inheritable();
  Handle h(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!h) return std::unexpected(::GetLastError());
  return h;
}

// The caller's own standard input, handed on only when it can be inherited.
HANDLE inherited_stdin() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD flags = 0;
  if (!h || h == INVALID_HANDLE_VALUE || !::GetHandleInformation(h, &flags) || !(flags & HANDLE_FLAG_INHERIT))
    return nullptr;
  return h;
}

struct Child {
  Handle process;
  Handle thread;
};

// Starts the program with exactly these standard handles inherited and no
// other handle of ours, even while other threads start programs.
std::expected<Child, DWORD> create_child(const ProcessSpec& spec, HANDLE in, HANDLE out, HANDLE err) {
  std::wstring command_line = widen(windows_command_line(spec.program, spec.args));
  const std::wstring application = win32::program_file(spec.program);

  HANDLE list[3];
  DWORD count = 0;
  for (HANDLE h : {in, out, err}) {
    if (!h) continue;
    bool seen = false;
    for (DWORD i = 0; i < count; ++i) seen = seen || list[i] == h;
    if (!seen) list[count++] = h;
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return std::unexpected(::GetLastError());
  struct Cleanup {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~Cleanup() { ::DeleteProcThreadAttributeList(a); }
  } cleanup{attributes};
  if (count > 0 &&
      !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, count * sizeof(HANDLE),
                                   nullptr, nullptr))
    return std::unexpected(::GetLastError());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = attributes;
  PROCESS_INFORMATION pi{};
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (spec.no_window ? kNoWindow : 0);
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, count > 0 ? TRUE : FALSE, flags, nullptr,
                        nullptr, &si.StartupInfo, &pi))
    return std::unexpected(::GetLastError());
  return Child{Handle(pi.hProcess), Handle(pi.hThread)};
}

std::expected<ProcessEnd, DWORD> wait_for(HANDLE process) {
  if (::WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return std::unexpected(::GetLastError());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return std::unexpected(::GetLastError());
  return ProcessEnd{static_cast<std::int32_t>(code)};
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
    if (out->size() > limits::kProgramOutput) {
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
  WindowsLaunched(Child child, std::thread reader) : child_(std::move(child)), reader_(std::move(reader)) {}
  ~WindowsLaunched() override {
    if (reader_.joinable()) reader_.detach();
  }

  std::expected<std::optional<ProcessEnd>, std::string> try_wait() override {
    const DWORD state = ::WaitForSingleObject(child_.process.get(), 0);
    if (state == WAIT_TIMEOUT) return std::optional<ProcessEnd>{};
    if (state == WAIT_FAILED) return std::unexpected(system_text(::GetLastError()));
    DWORD code = 0;
    if (!::GetExitCodeProcess(child_.process.get(), &code)) return std::unexpected(system_text(::GetLastError()));
    return std::optional<ProcessEnd>(ProcessEnd{static_cast<std::int32_t>(code)});
  }

  void join_reader() override {
    if (reader_.joinable()) reader_.join();
  }

 private:
  Child child_;
  std::thread reader_;
};

std::size_t read_some(HANDLE h, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(h, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return got;
}

CaptureFailure start_failure(DWORD error) { return {CaptureFailure::start, system_text(error)}; }

}  // namespace

std::expected<CapturedRun, CaptureFailure> capture_process(const ProcessSpec& spec) {
  auto in = null_device(GENERIC_READ);
  if (!in) return std::unexpected(start_failure(in.error()));
  auto out = overlapped_pipe();
  if (!out) return std::unexpected(start_failure(out.error()));
  auto err = overlapped_pipe();
  if (!err) return std::unexpected(start_failure(err.error()));
  auto child = create_child(spec, spec.stdin_null ? in->get() : inherited_stdin(), out->write.get(), err->write.get());
  if (!child) return std::unexpected(start_failure(child.error()));
  out->write.reset();
  err->write.reset();

  // Both pipes are read together on this thread, so neither can fill up and
  // stall the child while the other is read.
  CapturedRun run;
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
    const DWORD which = ::WaitForMultipleObjects(n, events, FALSE, INFINITE);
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
    return std::unexpected(CaptureFailure{CaptureFailure::output_limit, limits::output_limit_error(spec.program)});
  }
  auto end = wait_for(child->process.get());
  if (!end) return std::unexpected(start_failure(end.error()));
  run.end = *end;
  return run;
}

std::expected<ProcessEnd, StreamFailure> stream_process(const ProcessSpec& spec, const StreamSink& sink) {
  auto out = plain_pipe();
  if (!out) return std::unexpected(StreamFailure{StreamFailure::start, system_text(out.error())});
  auto err = plain_pipe();
  if (!err) return std::unexpected(StreamFailure{StreamFailure::start, system_text(err.error())});
  std::expected<Handle, DWORD> in = spec.stdin_null ? null_device(GENERIC_READ) : std::expected<Handle, DWORD>(Handle());
  if (!in) return std::unexpected(StreamFailure{StreamFailure::start, system_text(in.error())});
  auto child = create_child(spec, spec.stdin_null ? in->get() : inherited_stdin(), out->write.get(), err->write.get());
  if (!child) return std::unexpected(StreamFailure{StreamFailure::start, system_text(child.error())});
  out->write.reset();
  err->write.reset();

  // Each reader owns its pipe end and a copy of the sink, so one that was
  // already running when the other could not be created goes on alone. A
  // stream past the limit gets its bytes up to it, then the program is ended.
  auto over_limit = std::make_shared<std::atomic<bool>>(false);
  const HANDLE process = child->process.get();
  auto reader_body = [sink, over_limit, process](std::shared_ptr<Handle> pipe, OutputStream which) {
    return [sink, pipe, which, over_limit, process] {
      char buffer[kReadSize];
      std::size_t total = 0;
      while (std::size_t got = read_some(pipe->get(), buffer, sizeof buffer)) {
        const std::size_t kept = std::min(got, limits::kProgramOutput - total);
        if (kept > 0 && sink.on_bytes) sink.on_bytes(which, std::string_view(buffer, kept));
        total += kept;
        if (kept < got) {
          over_limit->store(true);
          ::TerminateProcess(process, 1);
          break;
        }
      }
      if (sink.on_end) sink.on_end(which);
    };
  };
  auto out_pipe = std::make_shared<Handle>(std::move(out->read));
  auto err_pipe = std::make_shared<Handle>(std::move(err->read));
  std::thread out_reader = spawn_thread(reader_body(out_pipe, OutputStream::out));
  std::thread err_reader;
  try {
    err_reader = std::thread([body = reader_body(err_pipe, OutputStream::err)] { shell::run_catching_fatal(body); });
  } catch (const std::system_error& e) {
    out_reader.detach();
    shell::fatal(std::string("failed to spawn thread: ") + e.what());
  }
  out_reader.join();
  err_reader.join();

  auto end = wait_for(child->process.get());
  if (over_limit->load())
    return std::unexpected(StreamFailure{StreamFailure::output_limit, limits::output_limit_error(spec.program)});
  if (!end) return std::unexpected(StreamFailure{StreamFailure::wait, system_text(end.error())});
  return *end;
}

std::expected<std::unique_ptr<Launched>, std::string> launch_process(const ProcessSpec& spec,
                                                                     std::shared_ptr<SharedBytes> error_stream) {
  auto discard = null_device(GENERIC_WRITE);
  if (!discard) return std::unexpected(system_text(discard.error()));
  auto err = plain_pipe();
  if (!err) return std::unexpected(system_text(err.error()));
  auto child = create_child(spec, spec.stdin_null ? nullptr : inherited_stdin(), discard->get(), err->write.get());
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
