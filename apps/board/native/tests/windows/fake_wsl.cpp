// Stands in for wsl.exe in the Windows tests; the tests copy it to the
// system folder, where the board starts wsl.exe from. It appends one JSON
// line {"program": its own path, "args": [...]} to %FAKE_WSL_LOG% and answers
// from the first rule of %FAKE_WSL_SCENARIO% whose `args` equal its
// arguments or whose `prefix` starts them (the shapes of fake_wsl.cjs):
//   stdout / stderr: a byte spec or a list of them, `delayMs` apart; a byte
//   spec is {"hex": "6800"} or {"text": "…", "encoding": "utf8" | "utf16le",
//   (either with "repeat": N for its bytes N times)
//   "bom": true}
//   wslpath: true prints the last argument as /mnt/<drive>/… (wslpath -u)
//   code: the exit code; answers: true adds the contents of the file named by
//   "--answers @<path>" (a /mnt/<drive>/ path read from that drive) as
//   "answers" to the log line. As powershell.exe: "log" pieces are appended,
//   `delayMs` apart, to the log path named in the launcher's script. hangMs:
//   waits that long before it exits.
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string spec_bytes(const Json& spec);

// A byte spec with "repeat": its bytes that many times (a long output without a long scenario).
std::string bytes(const Json& spec) {
  std::string once = spec_bytes(spec);
  const std::size_t times = spec.is_object() ? spec.value("repeat", std::size_t{1}) : 1;
  std::string out;
  out.reserve(once.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += once;
  return out;
}

std::string spec_bytes(const Json& spec) {
  if (spec.is_string()) return spec.get<std::string>();
  if (spec.contains("hex")) {
    const std::string hex = spec["hex"].get<std::string>();
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  }
  const std::string text = spec.value("text", "");
  std::string out;
  if (spec.value("encoding", "utf8") == "utf16le") {
    if (spec.value("bom", false)) out = "\xFF\xFE";
    for (wchar_t c : wide(text)) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return out;
  }
  return text;
}

std::vector<Json> pieces(const Json& rule, const char* key) {
  if (!rule.contains(key) || rule[key].is_null()) return {};
  if (rule[key].is_array()) return rule[key].get<std::vector<Json>>();
  return {rule[key]};
}

void write_all(DWORD which, const std::string& data) {
  HANDLE h = ::GetStdHandle(which);
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD wrote = 0;
    if (!::WriteFile(h, data.data() + done, static_cast<DWORD>(data.size() - done), &wrote, nullptr)) return;
    done += wrote;
  }
}

// The log path inside the launcher's script: the PowerShell literal between
// the two string pieces of the elevated command line.
std::string script_log_path(const std::string& script) {
  const std::string open = "> \"' + '", close = "' + '\" 2>&1'";
  const auto from = script.find(open);
  if (from == std::string::npos) return {};
  const auto to = script.find(close, from + open.size());
  if (to == std::string::npos) return {};
  std::string path;
  const std::string quoted = script.substr(from + open.size(), to - from - open.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    path.push_back(quoted[i]);
    if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
  }
  return path;
}

// "/mnt/c/x/y" read as "c:\x\y"; anything else as it is.
std::wstring native_path(const std::string& path) {
  if (path.size() > 7 && path.starts_with("/mnt/") && path[6] == '/') {
    std::string out = path.substr(5, 1) + ":" + path.substr(6);
    for (char& c : out)
      if (c == '/') c = '\\';
    return wide(out);
  }
  return wide(path);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);

  const Json scenario = Json::parse(read_file(env(L"FAKE_WSL_SCENARIO")), nullptr, false);
  const Json none = Json::array();
  const Json& list = scenario.is_object() && scenario.contains("rules") ? scenario["rules"] : none;
  const Json* found = nullptr;
  for (const Json& rule : list) {
    if (rule.contains("args") && rule["args"] == Json(args)) found = &rule;
    if (rule.contains("prefix")) {
      const auto prefix = rule["prefix"].get<std::vector<std::string>>();
      if (prefix.size() <= args.size() && std::equal(prefix.begin(), prefix.end(), args.begin())) found = &rule;
    }
    if (found) break;
  }

  Json line = {{"program", utf8(std::wstring(self, n))}, {"args", args}};
  if (found && found->value("answers", false))
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--answers" && args[i + 1].starts_with("@"))
        line["answers"] = read_file(native_path(args[i + 1].substr(1)));
  const std::wstring log = env(L"FAKE_WSL_LOG");
  if (!log.empty()) std::ofstream(std::filesystem::path(log), std::ios::app | std::ios::binary) << line.dump() << "\n";

  if (!found) {
    write_all(STD_ERROR_HANDLE, "fake wsl: no rule for " + Json(args).dump() + "\n");
    return 99;
  }
  if (found->value("wslpath", false) && !args.empty()) {
    const std::string& windows = args.back();
    std::string out = "/mnt/" + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(windows[0]))));
    for (char c : windows.substr(2)) out.push_back(c == '\\' ? '/' : c);
    write_all(STD_OUTPUT_HANDLE, out + "\n");
  }
  const int delay = found->value("delayMs", 0);
  if (const auto log_pieces = pieces(*found, "log"); !log_pieces.empty() && !args.empty()) {
    const std::filesystem::path path(wide(script_log_path(args.back())));
    for (const Json& piece : log_pieces) {
      ::Sleep(delay);
      std::ofstream(path, std::ios::app | std::ios::binary) << bytes(piece);
    }
  }
  for (const Json& piece : pieces(*found, "stdout")) {
    write_all(STD_OUTPUT_HANDLE, bytes(piece));
    ::Sleep(delay);
  }
  for (const Json& piece : pieces(*found, "stderr")) {
    write_all(STD_ERROR_HANDLE, bytes(piece));
    ::Sleep(delay);
  }
  ::Sleep(found->value("hangMs", 0));
  return found->value("code", 0);
}
