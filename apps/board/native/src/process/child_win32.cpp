// The platform child on Windows: CreateProcessW with anonymous pipes and,
// unless asked otherwise, no console window. Blocking reads are given up
// with CancelSynchronousIo on the threads inside them.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <process.h>

#include <mutex>
#include <utility>

#include "core/text.hpp"
#include "core/win32_support.hpp"
#include "process/child.hpp"
#include "process/windows_command_line.hpp"

namespace board::process {

unsigned long current_process_id() { return static_cast<unsigned long>(::_getpid()); }

namespace {

using win32::Handle;
using win32::kNoWindow;
using win32::system_text;
using win32::widen;

class WindowsChild final : public Child {
 public:
  WindowsChild(Handle process, Handle out, Handle err)
      : process_(std::move(process)), out_(std::move(out)), err_(std::move(err)) {}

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
  // whether or not it has exited.
  void kill() override { ::TerminateProcess(process_.get(), 1); }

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
  std::mutex mutex_;
  bool cancelled_ = false;
  HANDLE reader_threads_[2] = {nullptr, nullptr};  // while a reader is inside a read
};

struct Pipe {
  Handle read;   // ours, not inherited
  Handle write;  // the child's
};

std::expected<Pipe, DWORD> child_pipe() {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &sa, 0)) return std::unexpected(::GetLastError());
  Pipe p{Handle(r), Handle(w)};
  ::SetHandleInformation(p.read.get(), HANDLE_FLAG_INHERIT, 0);
  return p;
}

}  // namespace

std::expected<std::shared_ptr<Child>, std::string> start_child(const Spec& spec) {
  auto out = child_pipe();
  if (!out) return std::unexpected(system_text(out.error()));
  auto err = child_pipe();
  if (!err) return std::unexpected(system_text(err.error()));
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!in) return std::unexpected(system_text(::GetLastError()));

  // Only the three standard handles are inherited, even while other threads
  // start programs of their own.
  HANDLE inherited[3] = {in.get(), out->write.get(), err->write.get()};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
    return std::unexpected(system_text(::GetLastError()));
  struct Cleanup {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~Cleanup() { ::DeleteProcThreadAttributeList(a); }
  } cleanup{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr))
    return std::unexpected(system_text(::GetLastError()));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = out->write.get();
  si.StartupInfo.hStdError = err->write.get();
  si.lpAttributeList = attributes;
  std::wstring command_line = widen(windows_command_line(spec.program, spec.args));
  // By its full path: a bare name would be looked up in the application's
  // and the current folder before the system's.
  const std::wstring application = win32::program_file(spec.program);
  PROCESS_INFORMATION pi{};
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (spec.no_window ? kNoWindow : 0);
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &si.StartupInfo, &pi))
    return std::unexpected(system_text(::GetLastError()));
  ::CloseHandle(pi.hThread);
  return std::make_shared<WindowsChild>(Handle(pi.hProcess), std::move(out->read), std::move(err->read));
}

}  // namespace board::process
#endif
