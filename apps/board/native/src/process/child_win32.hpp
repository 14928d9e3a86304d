#pragma once
// Starting a program on Windows: pipes, the null device, the caller's own
// standard input, and CreateProcessW with exactly the standard handles
// inherited. Shared by the platform child and the WSL runs. Windows only.
#ifdef _WIN32
#include <windows.h>

#include <expected>

#include "core/win32_support.hpp"
#include "process/program.hpp"

namespace board::process {

struct Pipe {
  core::win32::Handle read;   // ours, not inherited
  core::win32::Handle write;  // the child's
};

// An anonymous pipe; it cannot be read overlapped.
std::expected<Pipe, DWORD> plain_pipe();
// A pipe with a unique name, whose read end can be read overlapped.
std::expected<Pipe, DWORD> overlapped_pipe(DWORD buffer_size);
// NUL opened for `access`, inheritable.
std::expected<core::win32::Handle, DWORD> null_device(DWORD access);
// The caller's own standard input, handed on only when it can be inherited.
HANDLE inherited_stdin();

struct Started {
  core::win32::Handle process;
  core::win32::Handle thread;
};

// Starts the program with exactly these standard handles inherited (a null
// one is left out) and no other handle of ours, even while other threads
// start programs. `flags` are added to the creation flags (CREATE_SUSPENDED).
std::expected<Started, DWORD> create_process(const Spec& spec, HANDLE in, HANDLE out, HANDLE err, DWORD flags = 0);

// A job for a run: ending it ends the program and everything it started.
// With `kill_on_close`, closing its last handle ends them too.
std::expected<core::win32::Handle, DWORD> run_job(bool kill_on_close);

// create_process, started suspended and let run only once it is in `job`, so
// nothing it starts can escape the job. Where the system refuses the job (the
// board itself in a job that allows none), a program that `needs_job` is
// ended unstarted and the error is the refusal's; any other runs outside it
// and `in_job` is false.
struct StartedInJob {
  Started started;
  bool in_job = false;
};
std::expected<StartedInJob, DWORD> create_process_in_job(const Spec& spec, HANDLE job, bool needs_job, HANDLE in,
                                                         HANDLE out, HANDLE err);

}  // namespace board::process
#endif
