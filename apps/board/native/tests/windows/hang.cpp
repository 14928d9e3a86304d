// A program that does not answer: "sleep" sleeps, "half" prints half a report
// first, "child" starts a copy of itself that holds both output streams and
// prints that copy's process id; each then sleeps for ever.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"sleep";
  if (mode == L"half") {
    std::fputs("{\"jobs\":[{\"id\":", stdout);
    std::fflush(stdout);
  } else if (mode == L"child") {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 2;
    std::printf("%lu\n", pi.dwProcessId);
    std::fflush(stdout);
  }
  ::Sleep(INFINITE);
  return 0;
}
