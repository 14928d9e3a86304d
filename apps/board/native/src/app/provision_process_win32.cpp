// The setup's process on Windows: CreateProcessW with anonymous pipes and no
// console window. A watcher thread waits for the process; a grace period
// after its exit it cancels the readers' blocking reads (CancelSynchronousIo)
// until they have ended, so a background child holding the pipes cannot hold
// the run.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/provision_process.hpp"
#include "wsl/windows_command_line.hpp"
#include "core/win32_support.hpp"
#include "core/text.hpp"

namespace board::lib {

namespace {

using win32::Handle;
using win32::kNoWindow;
using win32::narrow;
using win32::system_text;
using win32::widen;

// Reads allowed once the watcher has set `stopped`. With a 4096-byte buffer a child that never
// stops writing can add at most 16 * 4096 = 65536 bytes before read() answers 0.
constexpr int kReadsAfterStop = 16;
constexpr std::chrono::milliseconds kCancelRetry{50};

// Shared by the two readers and the watcher, and guarded by `mutex` throughout. Each holds it
// through a shared_ptr, so a detached watcher can outlive the process object.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  int open_streams = 2;
  bool stopped = false;
  // Indexed by the pipe's slot, 0 for standard output and 1 for standard error. The watcher needs
  // a real thread handle here to cancel that thread's read.
  HANDLE reader_threads[2] = {nullptr, nullptr};  // while a reader is inside a read
  std::optional<std::expected<wsl::ProcessEnd, std::string>> end;
};

class WindowsPipe final : public SetupPipe {
 public:
  WindowsPipe(std::shared_ptr<State> state, int slot, Handle pipe)
      : state_(std::move(state)), slot_(slot), pipe_(std::move(pipe)) {}
  ~WindowsPipe() override { close(); }

  // Before the stop this is a plain blocking read that the watcher can cancel; after it, read()
  // takes just what is waiting and so cannot block. The stop check and the publishing of the
  // thread handle share one lock, so a reader either sees `stopped` or leaves a handle for the
  // watcher to find.
  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (!pipe_ || reads_after_stop_ >= kReadsAfterStop) return 0;
    DWORD want = static_cast<DWORD>(size);
    {
      std::lock_guard lock(state_->mutex);
      if (state_->stopped) {
        // Only what is already waiting.
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) return 0;
        // Asking for no more than is waiting lets ReadFile return at once: with room for 4096
        // bytes and 100 waiting, it asks for 100.
        want = available < want ? available : want;
        ++reads_after_stop_;
      } else {
        // GetCurrentThread gives a pseudo handle that would mean the watcher itself when used
        // there, so it is duplicated into a real one. THREAD_TERMINATE is the right that
        // CancelSynchronousIo requires.
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          THREAD_TERMINATE, FALSE, 0);
        state_->reader_threads[slot_] = self;
      }
    }
    DWORD got = 0;
    const BOOL ok = ::ReadFile(pipe_.get(), buffer, want, &got, nullptr);
    // Taken at once, because the lock and CloseHandle below may overwrite the thread's last error.
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    bool stopped = false;
    {
      std::lock_guard lock(state_->mutex);
      // Cleared and closed under the lock, so the watcher cannot cancel through a closed handle or
      // hit a later, unrelated read of this thread.
      if (HANDLE self = std::exchange(state_->reader_threads[slot_], nullptr)) ::CloseHandle(self);
      stopped = state_->stopped;
    }
    if (ok) return got;
    // Every write end is closed and the pipe is drained: the normal end of the stream.
    if (error == ERROR_BROKEN_PIPE) return 0;
    // A cancelled read counts as the stream's end only after the stop; otherwise the abort is
    // reported like other failures.
    if (error == ERROR_OPERATION_ABORTED && stopped) return 0;
    return std::unexpected(system_text(error));
  }

  // Counts the stream out once, however often it is called, and wakes the watcher. A read() that
  // answered 0 does not do this, so the owner must still close or destroy the pipe.
  void close() override {
    if (!pipe_) return;
    pipe_.reset();
    std::lock_guard lock(state_->mutex);
    --state_->open_streams;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<State> state_;
  int slot_;
  Handle pipe_;
  int reads_after_stop_ = 0;
};

std::expected<wsl::ProcessEnd, std::string> wait_for(HANDLE process) {
  if (::WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return std::unexpected(system_text(::GetLastError()));
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return std::unexpected(system_text(::GetLastError()));
  // Windows exit codes are unsigned, so high ones turn negative here: 0xC0000005 becomes
  // -1073741819.
  return wsl::ProcessEnd{static_cast<std::int32_t>(code)};
}

// Stores the exit result, then stays until both pipes are closed. It holds its own references to
// the state and the process handle, because the process object may be gone by then.
void watch_exit(const std::shared_ptr<State>& state, const std::shared_ptr<Handle>& process,
                std::chrono::milliseconds grace) {
  auto end = wait_for(process->get());
  std::unique_lock lock(state->mutex);
  const bool exited = end.has_value();
  state->end = std::move(end);
  state->changed.notify_all();
  if (!exited) return;
  // The wait releases the mutex, so readers can go on and close. If both do so within the grace
  // period, `stopped` is never set and no read is cancelled.
  if (state->changed.wait_for(lock, grace, [&] { return state->open_streams == 0; })) return;
  state->stopped = true;
  // A cancel that comes just before a reader enters its read is lost, so it
  // is repeated until both readers have ended.
  while (state->open_streams > 0) {
    for (HANDLE reader : state->reader_threads)
      if (reader) ::CancelSynchronousIo(reader);
    // Releasing the mutex here is what lets a cancelled reader clear its slot and close its pipe;
    // the wait ends early once both have.
    state->changed.wait_for(lock, kCancelRetry, [&] { return state->open_streams == 0; });
  }
}

// Owns both pipes and the watcher thread. Destruction detaches the watcher first, then the pipes
// close themselves, which brings `open_streams` to 0 and lets the watcher finish.
class WindowsSetupProcess final : public SetupProcess {
 public:
  WindowsSetupProcess(std::shared_ptr<State> state, std::shared_ptr<Handle> process, Handle out, Handle err)
      : state_(state), process_(std::move(process)), out_(state, 0, std::move(out)), err_(state, 1, std::move(err)) {}
  ~WindowsSetupProcess() override {
    // Destroying a joinable std::thread would end the program.
    if (watcher_.joinable()) watcher_.detach();
  }

  void watch(std::thread watcher) { watcher_ = std::move(watcher); }

  SetupPipe& out() override { return out_; }
  SetupPipe& err() override { return err_; }

  std::expected<wsl::ProcessEnd, std::string> wait() override {
    // The watcher runs until both streams are closed, so close them before waiting or this join
    // can block for good. A second call skips the join and copies the same stored result.
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard lock(state_->mutex);
    if (!state_->end) return std::unexpected(std::string("the exit watcher ended early"));
    return *state_->end;
  }

  // The handle stays open until the watcher is done with it, so it names
  // this process whether or not it has exited.
  void end_run() override { ::TerminateProcess(process_->get(), 1); }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Handle> process_;
  WindowsPipe out_, err_;
  std::thread watcher_;
};

struct Pipe {
  Handle read;   // ours, not inherited
  Handle write;  // the child's
};

// Makes a pipe whose write end alone can be inherited. CreatePipe applies `sa` to both ends, so
// the flag is then taken off the read end.
std::expected<Pipe, DWORD> child_pipe() {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &sa, 0)) return std::unexpected(::GetLastError());
  Pipe p{Handle(r), Handle(w)};
  ::SetHandleInformation(p.read.get(), HANDLE_FLAG_INHERIT, 0);
  return p;
}

}  // namespace

// Every early return releases the pipes and attribute list through their owners. The watcher
// starts last, once the process handle and the shared state exist.
std::expected<std::unique_ptr<SetupProcess>, std::string> start_setup_process(const wsl::ProcessSpec& spec,
                                                                              std::chrono::milliseconds grace) {
  auto out = child_pipe();
  if (!out) return std::unexpected(system_text(out.error()));
  auto err = child_pipe();
  if (!err) return std::unexpected(system_text(err.error()));
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Reading NUL gives end of file at once, so a setup that asks for input does not hang. The
  // handle must be inheritable to be allowed in the list below.
  Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!in) return std::unexpected(system_text(::GetLastError()));

  // Only the three standard handles are inherited, even while other threads
  // start programs of their own.
  HANDLE inherited[3] = {in.get(), out->write.get(), err->write.get()};
  // The first call is expected to fail; it only reports the bytes needed for a list of one
  // attribute.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
    return std::unexpected(system_text(::GetLastError()));
  // Declared after `storage` and `inherited`, so the list is deleted while both still exist.
  struct Cleanup {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~Cleanup() { ::DeleteProcThreadAttributeList(a); }
  } cleanup{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr))
    return std::unexpected(system_text(::GetLastError()));

  STARTUPINFOEXW si{};
  // The size of the extended structure, which must go with EXTENDED_STARTUPINFO_PRESENT for the
  // attribute list to be read.
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = out->write.get();
  si.StartupInfo.hStdError = err->write.get();
  si.lpAttributeList = attributes;
  // Kept in a mutable string because CreateProcessW may write into the command line it is given.
  std::wstring command_line = widen(wsl::windows_command_line(spec.program, spec.args));
  // By its full path: a bare name would be looked up in the application's
  // and the current folder before the system's.
  const std::wstring application = win32::program_file(spec.program);
  PROCESS_INFORMATION pi{};
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (spec.no_window ? kNoWindow : 0);
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &si.StartupInfo, &pi))
    return std::unexpected(system_text(::GetLastError()));
  ::CloseHandle(pi.hThread);
  auto process = std::make_shared<Handle>(pi.hProcess);
  // Our copies of the write ends must go now: while one stays open here, the readers would never
  // see the pipe break after the child exits.
  out->write.reset();
  err->write.reset();

  auto state = std::make_shared<State>();
  auto setup = std::make_unique<WindowsSetupProcess>(state, process, std::move(out->read), std::move(err->read));
  setup->watch(wsl::spawn_thread([state, process, grace] { watch_exit(state, process, grace); }));
  return setup;
}

}  // namespace board::lib
#endif
