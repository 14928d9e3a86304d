// The platform child on Windows: CreateProcessW with anonymous pipes and,
// unless asked otherwise, no console window. Blocking reads are given up
// with CancelSynchronousIo on the threads inside them.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <process.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "core/text.hpp"
#include "core/win32_support.hpp"
#include "process/child.hpp"
#include "process/child_win32.hpp"
#include "process/windows_command_line.hpp"

namespace board::process {

unsigned long current_process_id() { return static_cast<unsigned long>(::_getpid()); }

namespace {

using core::win32::Handle;
using core::win32::kNoWindow;
using core::win32::system_text;
using core::win32::widen;

class WindowsChild final : public Child {
 public:
  WindowsChild(Handle process, Handle out, Handle err, Handle job)
      : process_(std::move(process)), out_(std::move(out)), err_(std::move(err)), job_(std::move(job)) {}

  std::expected<Read, std::string> read(Stream stream, char* buffer, std::size_t size) override {
    Handle& pipe = this->pipe(stream);
    if (!pipe) return Read{};
    const int slot = stream == Stream::out ? 0 : 1;
    DWORD want = static_cast<DWORD>(size);
    bool after_cancel = false;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) {
        // Only what is already waiting.
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) return Read{};
        want = available < want ? available : want;
        after_cancel = true;
      } else {
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          THREAD_TERMINATE, FALSE, 0);
        reader_threads_[slot] = self;
      }
    }
    DWORD got = 0;
    const BOOL ok = ::ReadFile(pipe.get(), buffer, want, &got, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    bool cancelled = false;
    {
      std::lock_guard lock(mutex_);
      if (HANDLE self = std::exchange(reader_threads_[slot], nullptr)) ::CloseHandle(self);
      cancelled = cancelled_;
    }
    if (ok) return Read{got, after_cancel};
    if (error == ERROR_BROKEN_PIPE) return Read{};
    if (error == ERROR_OPERATION_ABORTED && cancelled) return Read{};
    return std::unexpected(system_text(error));
  }

  void close(Stream stream) override { pipe(stream).reset(); }

  std::expected<Exit, std::string> wait() override {
    if (::WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED)
      return std::unexpected(system_text(::GetLastError()));
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return std::unexpected(system_text(::GetLastError()));
    return Exit{static_cast<std::int32_t>(code), std::nullopt};
  }

  // The handle stays open as long as the child, so it names this process
  // whether or not it has exited. A time-limited program runs in a job of
  // its own, which ends it with everything it started.
  void kill() override {
    if (!job_ || !::TerminateJobObject(job_.get(), 1)) ::TerminateProcess(process_.get(), 1);
  }

  // A reader that enters its read just after this is not cancelled: the
  // caller repeats it until the readers have ended.
  void cancel_reads() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (HANDLE reader : reader_threads_)
      if (reader) ::CancelSynchronousIo(reader);
  }

 private:
  Handle& pipe(Stream stream) { return stream == Stream::out ? out_ : err_; }

  Handle process_;
  Handle out_, err_;
  Handle job_;  // closing it ends what is still in it (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE)
  std::mutex mutex_;
  bool cancelled_ = false;
  HANDLE reader_threads_[2] = {nullptr, nullptr};  // while a reader is inside a read
};

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

}  // namespace

// Anonymous pipes cannot be read overlapped; a pipe with a unique name can.
std::expected<Pipe, DWORD> overlapped_pipe(DWORD buffer_size) {
  static std::atomic<unsigned long> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\orlim-board-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1));
  Handle read(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 buffer_size, buffer_size, 0, nullptr));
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

HANDLE inherited_stdin() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD flags = 0;
  if (!h || h == INVALID_HANDLE_VALUE || !::GetHandleInformation(h, &flags) || !(flags & HANDLE_FLAG_INHERIT))
    return nullptr;
  return h;
}

std::expected<Started, DWORD> create_process(const Spec& spec, HANDLE in, HANDLE out, HANDLE err, DWORD extra_flags) {
  std::wstring command_line = widen(windows_command_line(spec.program, spec.args));
  // By its full path: a bare name would be looked up in the application's
  // and the current folder before the system's.
  const std::wstring application = core::win32::program_file(spec.program);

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
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (spec.no_window ? kNoWindow : 0) | extra_flags;
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, count > 0 ? TRUE : FALSE, flags, nullptr,
                        nullptr, &si.StartupInfo, &pi))
    return std::unexpected(::GetLastError());
  return Started{Handle(pi.hProcess), Handle(pi.hThread)};
}

std::expected<Handle, DWORD> run_job(bool kill_on_close) {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return std::unexpected(::GetLastError());
  if (!kill_on_close) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return std::unexpected(::GetLastError());
  return job;
}

std::expected<StartedInJob, DWORD> create_process_in_job(const Spec& spec, HANDLE job, bool needs_job, HANDLE in,
                                                         HANDLE out, HANDLE err) {
  auto started = create_process(spec, in, out, err, CREATE_SUSPENDED);
  if (!started) return std::unexpected(started.error());
  const bool in_job = ::AssignProcessToJobObject(job, started->process.get()) != 0;
  if (!in_job && needs_job) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(started->process.get(), 1);
    return std::unexpected(error);
  }
  ::ResumeThread(started->thread.get());
  return StartedInJob{std::move(*started), in_job};
}

std::expected<std::shared_ptr<Child>, std::string> start_child(const Spec& spec) {
  auto out = plain_pipe();
  if (!out) return std::unexpected(system_text(out.error()));
  auto err = plain_pipe();
  if (!err) return std::unexpected(system_text(err.error()));
  auto in = null_device(GENERIC_READ);
  if (!in) return std::unexpected(system_text(in.error()));
  // A time-limited program starts suspended and joins its job before it can
  // start anything, so whatever it starts is in the job too; without its job
  // the limit could not end what it starts.
  Handle job;
  if (spec.time_limit) {
    auto made = run_job(true);
    if (!made) return std::unexpected(system_text(made.error()));
    job = std::move(*made);
  }
  std::expected<Started, DWORD> started = std::unexpected(DWORD{0});
  if (job) {
    auto in_job = create_process_in_job(spec, job.get(), true, in->get(), out->write.get(), err->write.get());
    if (in_job) started = std::move(in_job->started);
    else started = std::unexpected(in_job.error());
  } else {
    started = create_process(spec, in->get(), out->write.get(), err->write.get());
  }
  if (!started) return std::unexpected(system_text(started.error()));
  out->write.reset();
  err->write.reset();
  return std::make_shared<WindowsChild>(std::move(started->process), std::move(out->read), std::move(err->read),
                                        std::move(job));
}

}  // namespace board::process
#endif
