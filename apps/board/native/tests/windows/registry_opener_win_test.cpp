// The deep-link scheme in the current user's registry classes, and the
// opener's Windows plan.
#include <gtest/gtest.h>

#include <fstream>

#include "app/scheme_registration.hpp"
#include "opener/open_commands.hpp"
#include "opener/open_plan.hpp"
#include "win_test_support.hpp"

using namespace board;
using namespace board::wintest;

namespace {

// A scheme of this test run only, removed afterwards.
class ScratchScheme {
 public:
  // The process id keeps runs at the same time apart. Removing first clears keys left behind by an
  // earlier run that had the same id.
  ScratchScheme() : name_("orlim-test-" + std::to_string(::GetCurrentProcessId())) { remove(); }
  ~ScratchScheme() { remove(); }
  const std::string& name() const { return name_; }
  // Without `sub` this is the scheme's root key. With L"DefaultIcon" and process 123 it is
  // Software\Classes\orlim-test-123\DefaultIcon.
  std::wstring key(const std::wstring& sub = L"") const {
    return L"Software\\Classes\\" + core::win32::widen(name_) + (sub.empty() ? L"" : L"\\" + sub);
  }
  // Deletes the key with its subkeys. A key that does not exist only yields an error code, which
  // is ignored, so this can be called at any time.
  void remove() const { ::RegDeleteTreeW(HKEY_CURRENT_USER, key().c_str()); }

 private:
  std::string name_;
};

// A REG_SZ value of a key under HKCU, or none.
std::optional<std::wstring> read_value(const std::wstring& key, const wchar_t* name) {
  // Read in two calls: the first asks for the size in bytes, the second fetches the data. A null
  // `name` means the key's default value.
  DWORD type = 0, size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  // RRF_RT_ANY lets a value of any type through, so the type is checked here and anything but
  // REG_SZ counts as none.
  if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &type, value.data(), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  // The size is in bytes and includes the terminator: "abc" comes back as 8 bytes, so 4
  // characters, and the loop below trims it to 3. Without that, comparisons with plain strings
  // would fail.
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

// Returns void because ASSERT_EQ needs that; a failed assertion leaves this helper but not the
// calling test.
void write_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY h = nullptr;
  // Creates missing parent keys too, so a deep path such as shell\open\command needs no
  // preparation. The byte count passed below includes the terminator.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(h);
}

std::wstring executable() {
  wchar_t buffer[MAX_PATH];
  // The call returns the length without the terminator, which gives the string its exact size.
  return std::wstring(buffer, ::GetModuleFileNameW(nullptr, buffer, MAX_PATH));
}

}  // namespace

TEST(WindowsSchemeRegistration, TheKeysNameThisExecutable) {
  ScratchScheme scheme;
  // The view points into the string held by `scheme`, which must outlive the registration call.
  const std::string_view schemes[] = {scheme.name()};
  const auto registered = app::register_url_schemes(schemes);
  ASSERT_TRUE(registered.has_value()) << registered.error();
  const std::wstring name = core::win32::widen(scheme.name());
  EXPECT_EQ(read_value(scheme.key(), nullptr), L"URL:" + name + L" protocol");
  // Windows recognises a URL scheme by the presence of this value; were it missing, read_value
  // would give nullopt and the comparison would fail.
  EXPECT_EQ(read_value(scheme.key(), L"URL Protocol"), L"");
  // The ",0" picks the first icon in the executable.
  EXPECT_EQ(read_value(scheme.key(L"DefaultIcon"), nullptr), executable() + L",0");
  // Windows puts the opened URL in place of %1. The quotes keep a program path with spaces, and
  // the URL, as one argument each.
  EXPECT_EQ(read_value(scheme.key(L"shell\\open\\command"), nullptr), L"\"" + executable() + L"\" \"%1\"");
}

TEST(WindowsSchemeRegistration, AnEarlierRegistrationIsReplacedAndNothingElseTouched) {
  ScratchScheme scheme, neighbour;
  // A sibling key whose name begins with the scheme's name, so a clean-up that matched by prefix
  // would hit it. ScratchScheme does not cover it, hence the separate delete at the end.
  const std::wstring other = L"Software\\Classes\\" + core::win32::widen(scheme.name()) + L"-other";
  write_value(scheme.key(L"shell\\open\\command"), nullptr, L"\"C:\\old\\orlim-board.exe\" \"%1\"");
  write_value(scheme.key(L"DefaultIcon"), nullptr, L"C:\\old\\orlim-board.exe,0");
  write_value(other, nullptr, L"untouched");
  const std::string_view schemes[] = {scheme.name()};
  const auto registered = app::register_url_schemes(schemes);
  ASSERT_TRUE(registered.has_value()) << registered.error();
  EXPECT_EQ(read_value(scheme.key(L"shell\\open\\command"), nullptr), L"\"" + executable() + L"\" \"%1\"");
  EXPECT_EQ(read_value(scheme.key(L"DefaultIcon"), nullptr), executable() + L",0");
  EXPECT_EQ(read_value(other, nullptr), L"untouched");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, other.c_str());
}

namespace {

struct ShellCall {
  std::wstring verb, file;
  int show;
};

// Records what ShellExecuteW would get (Wine has no handler for most of it)
// and answers `result`.
class StandInShell {
 public:
  // The installed function captures `this`, so the object must stay alive while anything is
  // opened; the destructor takes the function out again.
  explicit StandInShell(std::intptr_t result) {
    opener::set_shell_execute([this, result](const std::wstring& verb, const std::wstring& file, int show) {
      calls.push_back({verb, file, show});
      return result;
    });
  }
  ~StandInShell() { opener::set_shell_execute({}); }
  std::vector<ShellCall> calls;
};

// Runs a prepared open command to its reply.
core::Reply run(shell::Prepared prepared) {
  // A request that is settled during preparation, such as a refusal, already holds its reply.
  // Otherwise the blocking job is run here, on the test's thread.
  if (auto* reply = std::get_if<core::Reply>(&prepared)) return *reply;
  return std::get<shell::BlockingJob>(prepared)();
}

// `args` and `app` are locals, which works because run() finishes the job before they go out of
// scope.
core::Reply open_path(const std::string& path) {
  const Json args = {{"path", path}};
  RecordingApp app;
  return run(opener::prepare_open_path(core::CommandArgs("orlim_open_path", &args, false), app));
}

core::Reply open_url(const std::string& url) {
  const Json args = {{"url", url}};
  RecordingApp app;
  return run(opener::prepare_open_url(core::CommandArgs("orlim_open_url", &args, false), app));
}

}  // namespace

TEST(WindowsOpener, ProgramsAndScriptsAreRefusedBeforeTheShell) {
  TempDir temp(L"board-open \u00e9");
  // ShellExecuteW reports success with a value above 32, so 42 means success and a refusal can
  // only come from the opener's own check.
  StandInShell shell(42);
  // The mixed case in run.CMD and y.Scr shows that the extension is matched without regard to
  // case.
  for (const char* name : {"setup.exe", "run.CMD", "link.lnk", "script.ps1", "tool.bat", "page.js", "x.msi", "y.Scr"}) {
    const std::string path = utf8((temp.path() / core::win32::widen(name)).wstring());
    // The file really exists, so the refusal cannot be put down to a missing path.
    std::ofstream(temp.path() / core::win32::widen(name)) << "x";
    EXPECT_EQ(open_path(path), core::Reply(std::unexpected("refusing to open " + path + ": it is a program or a script")))
        << name;
  }
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_EQ(open_url("file:///C:/setup.exe").error(), "refusing to open file:///C:/setup.exe: scheme not allowed");
  EXPECT_TRUE(shell.calls.empty());
}

TEST(WindowsOpener, DocumentsFoldersAndUrlsGoToShellExecuteAsTheyAre) {
  TempDir temp(L"board-open \u00e9");
  // The name has accents, a space and something that looks like a switch; it must reach the shell
  // as one unbroken path.
  const std::filesystem::path document = temp.path() / L"r\u00e9sum\u00e9 -v.txt";
  std::ofstream(document) << "text";
  StandInShell shell(42);
  // Each pair is the UTF-8 input and the wide text the shell must receive. The query's & stays as
  // it is, and MAILTO keeps its capitals.
  const std::vector<std::pair<std::string, std::wstring>> cases = {
      {utf8(document.wstring()), document.wstring()},
      {utf8(temp.path().wstring()), temp.path().wstring()},
      {"https://example.org/caf\xC3\xA9?q=1&r=2", L"https://example.org/caf\u00e9?q=1&r=2"},
      {"MAILTO:someone@example.org", L"MAILTO:someone@example.org"},
  };
  for (const auto& [given, expected] : cases) {
    // A path such as C:\x has no "://" and goes to open_path; the mail address has none either, so
    // it is recognised by its scheme.
    const bool url = given.find("://") != std::string::npos || given.starts_with("MAILTO:");
    EXPECT_EQ(url ? open_url(given) : open_path(given), core::Reply(nullptr)) << given;
  }
  // Has to stop the test on a mismatch, since the loop below indexes shell.calls by the position
  // in `cases`.
  ASSERT_EQ(shell.calls.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(shell.calls[i].verb, L"open");
    EXPECT_EQ(shell.calls[i].file, cases[i].second) << cases[i].first;
    EXPECT_EQ(shell.calls[i].show, SW_SHOWNORMAL);
  }
}

TEST(WindowsOpener, TheShellsRefusalIsTold) {
  {
    StandInShell shell(SE_ERR_NOASSOC);
    EXPECT_EQ(opener::open_with_shell(opener::ShellPlan{"C:\\a.unknown"}).error(),
              "the windows shell refused to open C:\\a.unknown: code 31");
  }
  // The real ShellExecuteW, with a file that is not there.
  TempDir temp;
  const std::string missing = utf8((temp.path() / L"missing.txt").wstring());
  // Only the text before the number is compared, as the code itself comes from the system.
  const auto error = opener::open_with_shell(opener::ShellPlan{missing}).error();
  EXPECT_TRUE(error.starts_with("the windows shell refused to open " + missing + ": code ")) << error;
}
