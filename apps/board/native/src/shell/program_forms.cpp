#include "shell/program_forms.hpp"

#include <algorithm>
#include <mutex>

namespace board::shell {

namespace {

// One slot of an argument form. `word` matches its text exactly; the others
// match a class of values; `rest`, `in_wsl` and `in_terminal` take every
// argument that is left.
enum class Slot {
  word,
  dir,                  // an absolute checkout folder outside the Orlim home
  pr_url,               // https://github.com/<owner>/<repo>/pull/<number>
  json_fields,          // name,name,...
  source_entry,         // <root>/apps/<app>/src/cli.ts
  build_script,         // <root>/scripts/build-binaries.ts
  distro,               // a WSL distribution name
  session,              // a terminal multiplexer session name
  notification_script,  // display notification "<text>" with title "<text>"
  terminal_script,      // tell application "Terminal" … do script "<admitted command>" …
  rest,                 // anything (the orchestrator's own arguments)
  in_wsl,               // a program run inside the distribution, itself admitted
  in_terminal,          // a command a terminal opens, itself admitted
};

struct Part {
  Slot slot;
  std::string_view text = {};
};
using Form = std::vector<Part>;

Part w(std::string_view text) { return {Slot::word, text}; }

struct ProgramForms {
  std::string_view name;
  ProgramScopeSet set;
  bool takes_context_env;  // the runner's ORLIM_CONTEXT (and WSLENV) run with it
  std::vector<Form> forms;
};

// The argument forms per program. A program of the allow-list that is not
// here is one of the orchestrator's own (`orlim`, `orlim-<app>`), which takes
// any argument vector.
const std::vector<ProgramForms>& program_tables() {
  using enum Slot;
  using S = ProgramScopeSet;
  static const std::vector<ProgramForms> tables = {
      {"git", S::execute_main, false,
       {
           {w("-C"), {dir}, w("symbolic-ref"), w("--short"), w("refs/remotes/origin/HEAD")},
           {w("-C"), {dir}, w("rev-parse"), w("--abbrev-ref"), w("HEAD")},
       }},
      {"gh", S::execute_main, false,
       {
           {w("pr"), w("view"), {pr_url}, w("--json"), {json_fields}},
           {w("auth"), w("login")},
       }},
      {"bun", S::execute_main, true, {{{source_entry}, {rest}}}},
      {"bun", S::spawn, false, {{{build_script}, w("--install")}}},
      {"osascript", S::execute_main, false, {{w("-e"), {notification_script}}, {w("-e"), {terminal_script}}}},
      {"x-terminal-emulator", S::execute_main, false, {{w("-e"), {in_terminal}}}},
      {"wsl.exe", S::execute_windows, true, {{w("-d"), {distro}, w("-e"), {in_wsl}}}},
      {"wt.exe", S::execute_windows, false,
       {{w("new-tab"), w("--"), w("wsl.exe"), w("-d"), {distro}, w("-e"), {in_terminal}}}},
      {"cmd.exe", S::execute_windows, false,
       {{w("/c"), w("start"), w(""), w("wsl.exe"), w("-d"), {distro}, w("-e"), {in_terminal}}}},
  };
  return tables;
}

// What a terminal may attach to besides an admitted program: the session of
// a dispatch job, as its multiplexer reports it.
const std::vector<ProgramForms>& multiplexer_tables() {
  using enum Slot;
  static const std::vector<ProgramForms> tables = {
      {"tmux", ProgramScopeSet::execute_main, false,
       {{w("attach-session"), w("-t"), {session}}, {w("attach"), w("-t"), {session}}}},
      {"screen", ProgramScopeSet::execute_main, false, {{w("-r"), {session}}, {w("-x"), {session}}}},
      {"zellij", ProgramScopeSet::execute_main, false, {{w("attach"), {session}}}},
  };
  return tables;
}

const std::vector<std::string_view> kContextEnvNames = {"ORLIM_CONTEXT", "WSLENV"};

bool all_of_chars(std::string_view s, auto pred) { return !s.empty() && std::ranges::all_of(s, pred); }
bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_distro_name(std::string_view s) {
  return !s.empty() && alnum(s.front()) && all_of_chars(s, [](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool is_app_name(std::string_view s) {
  return !s.empty() && alnum(s.front()) && all_of_chars(s, [](char c) { return alnum(c) || c == '-' || c == '_'; });
}

// The characters a terminal command may hold: it passes through cmd.exe's and
// AppleScript's parsing, so no blank, quote or shell operator.
bool is_terminal_word(std::string_view s) {
  return all_of_chars(s, [](char c) { return alnum(c) || std::string_view("_.:/=@+-").contains(c); });
}

bool is_session_name(std::string_view s) { return is_terminal_word(s) && !s.contains('/') && s.front() != '-'; }

bool is_path_segment(std::string_view s) {
  return s != "." && s != ".." && all_of_chars(s, [](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool is_pr_url(std::string_view s) {
  constexpr std::string_view prefix = "https://github.com/";
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto slash = s.find('/', start);
    parts.push_back(s.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts.size() == 4 && is_path_segment(parts[0]) && is_path_segment(parts[1]) && parts[2] == "pull" &&
         all_of_chars(parts[3], [](char c) { return c >= '0' && c <= '9'; });
}

bool is_json_fields(std::string_view s) {
  if (s.empty() || s.front() == ',' || s.back() == ',' || s.contains(",,")) return false;
  return all_of_chars(s, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ','; });
}

// An absolute folder (POSIX, drive or UNC form) with no `..` and nothing of
// the Orlim home, whose folders the page itself can write.
bool is_checkout_dir(std::string_view s) {
  const bool absolute = s.starts_with('/') || s.starts_with("\\\\") ||
                        (s.size() >= 3 && alnum(s[0]) && s[1] == ':' && (s[2] == '\\' || s[2] == '/'));
  if (!absolute || s.find_first_of("\n\r") != std::string_view::npos) return false;
  for (std::size_t start = 0; start <= s.size();) {
    const auto end = std::min(s.find_first_of("/\\", start), s.size());
    const auto segment = s.substr(start, end - start);
    if (segment == ".." || segment == ".orlim") return false;
    start = end + 1;
  }
  return true;
}

// An AppleScript string literal starting at `pos`; the position after it, or npos.
std::size_t apple_string_end(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '"') return std::string_view::npos;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] == '"') return i + 1;
    if (s[i] == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::string_view::npos;
      ++i;
    }
  }
  return std::string_view::npos;
}

bool is_notification_script(std::string_view s) {
  constexpr std::string_view head = "display notification ", middle = " with title ";
  if (!s.starts_with(head)) return false;
  const auto body_end = apple_string_end(s, head.size());
  if (body_end == std::string_view::npos || s.substr(body_end, middle.size()) != middle) return false;
  return apple_string_end(s, body_end + middle.size()) == s.size();
}

std::vector<std::string> split_blanks(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= s.size();) {
    const auto end = std::min(s.find(' ', start), s.size());
    out.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

struct Matcher {
  const ProgramContext& context;
  std::vector<std::string> roots;  // the source roots a bun entry may name
  std::string distro = {};

  bool admits(const std::vector<ProgramForms>& tables, std::string_view name, ProgramScopeSet set,
              std::span<const std::string> args) {
    for (const auto& t : tables)
      if (t.name == name && t.set == set)
        for (const auto& form : t.forms)
          if (matches(form, args)) return true;
    return false;
  }

  bool matches(const Form& form, std::span<const std::string> args) {
    std::size_t i = 0;
    for (const auto& part : form) {
      switch (part.slot) {
        case Slot::rest: return true;
        case Slot::in_wsl: return in_wsl(args.subspan(i));
        case Slot::in_terminal: return in_terminal(args.subspan(i));
        default:
          if (i >= args.size() || !matches_one(part, args[i])) return false;
          ++i;
      }
    }
    return i == args.size();
  }

  bool matches_one(const Part& part, const std::string& arg) {
    switch (part.slot) {
      case Slot::word: return arg == part.text;
      case Slot::dir: return is_checkout_dir(arg);
      case Slot::pr_url: return is_pr_url(arg);
      case Slot::json_fields: return is_json_fields(arg);
      case Slot::source_entry: return names_under_root(arg, "/apps/", "/src/cli.ts");
      case Slot::build_script: return names_under_root(arg, "/scripts/build-binaries.ts", "");
      case Slot::distro:
        distro = arg;
        return is_distro_name(arg);
      case Slot::session: return is_session_name(arg);
      case Slot::notification_script: return is_notification_script(arg);
      case Slot::terminal_script: return terminal_script(arg);
      default: return false;
    }
  }

  // `<root><middle><app><tail>` for a configured root; with an empty tail the
  // argument is exactly `<root><middle>`.
  bool names_under_root(std::string_view arg, std::string_view middle, std::string_view tail) {
    for (const auto& root : roots) {
      if (root.empty() || !arg.starts_with(root)) continue;
      auto rest = arg.substr(root.size());
      if (!rest.starts_with(middle)) continue;
      rest.remove_prefix(middle.size());
      if (tail.empty() ? rest.empty() : (rest.ends_with(tail) && is_app_name(rest.substr(0, rest.size() - tail.size()))))
        return true;
    }
    return false;
  }

  bool terminal_script(std::string_view s) {
    constexpr std::string_view head = "tell application \"Terminal\"\n  activate\n  do script \"";
    constexpr std::string_view tail = "\"\nend tell";
    if (!s.starts_with(head) || !s.ends_with(tail) || s.size() < head.size() + tail.size()) return false;
    const auto words = split_blanks(s.substr(head.size(), s.size() - head.size() - tail.size()));
    return in_terminal(words);
  }

  // Under wsl.exe: the bare programs the distribution finds on its own search
  // path, in their own forms, or an installed program of a distribution whose
  // Orlim home was found ready.
  bool in_wsl(std::span<const std::string> argv) {
    if (argv.empty()) return false;
    const auto rest = argv.subspan(1);
    if (argv[0] == "bun" || argv[0] == "git" || argv[0] == "gh") {
      Matcher inner{context, wsl_roots()};
      return inner.admits(program_tables(), argv[0], ProgramScopeSet::execute_main, rest);
    }
    for (const auto& home : context.wsl_homes) {
      if (home.distro != distro) continue;
      const std::string prefix = home.linux_home + "/bin/";
      if (argv[0].starts_with(prefix) && is_distro_name(std::string_view(argv[0]).substr(prefix.size())) &&
          !argv[0].contains(".."))
        return true;
    }
    return false;
  }

  // The source root as the distribution sees it: a root under the
  // distribution's UNC share becomes its Linux path; any other stays as it is.
  std::vector<std::string> wsl_roots() const {
    std::vector<std::string> out;
    const std::string root = context.source_root.string();
    out.push_back(root);
    for (const std::string share : {"\\\\wsl.localhost\\", "\\\\wsl$\\"}) {
      const std::string prefix = share + distro + "\\";
      if (distro.empty() || !root.starts_with(prefix)) continue;
      std::string linux_path = "/" + root.substr(prefix.size());
      std::ranges::replace(linux_path, '\\', '/');
      out.push_back(linux_path);
    }
    return out;
  }

  bool in_terminal(std::span<const std::string> argv) {
    if (argv.empty() || !std::ranges::all_of(argv, [](const std::string& a) { return is_terminal_word(a); }) ||
        argv[0].starts_with('-'))
      return false;
    const auto rest = argv.subspan(1);
    Matcher inner{context, {}};
    if (argv[0] == "git" || argv[0] == "gh")
      return inner.admits(program_tables(), argv[0], ProgramScopeSet::execute_main, rest);
    return inner.admits(multiplexer_tables(), argv[0], ProgramScopeSet::execute_main, rest);
  }
};

const ProgramForms* table_of(std::string_view name, ProgramScopeSet set) {
  for (const auto& t : program_tables())
    if (t.name == name && t.set == set) return &t;
  return nullptr;
}

std::mutex& wsl_homes_mutex() {
  static std::mutex m;
  return m;
}

std::vector<WslProgramHome>& wsl_homes() {
  static std::vector<WslProgramHome> homes;
  return homes;
}

}  // namespace

std::expected<void, std::string> admit_program(const ProgramRequest& request, const ProgramContext& context) {
  const std::string name(request.name);
  for (const auto& a : request.args)
    if (a.contains('\0')) return std::unexpected("an argument of " + name + " holds a NUL character");
  const ProgramForms* table = table_of(request.name, request.set);
  if (request.cwd && *request.cwd)
    return std::unexpected("the board runs " + name + " in no working folder of the page's choosing");
  if (request.env)
    for (const auto& [key, value] : *request.env) {
      const bool known = std::ranges::find(kContextEnvNames, key) != kContextEnvNames.end();
      if (!known || (table && !table->takes_context_env))
        return std::unexpected("the board sets no environment variable " + key + " for " + name);
      if (value.contains('\0') || (key == "WSLENV" && value != "ORLIM_CONTEXT"))
        return std::unexpected("the board sets no such value of " + key);
    }
  if (!table) return {};  // the orchestrator's own program: any argument vector
  Matcher matcher{context, {context.source_root.string()}};
  if (!matcher.admits(program_tables(), request.name, request.set, request.args))
    return std::unexpected(name + " is not run with these arguments: the board runs it only in its own forms");
  return {};
}

void admit_wsl_home(WslProgramHome home) {
  std::lock_guard lock(wsl_homes_mutex());
  auto& homes = wsl_homes();
  if (std::ranges::find_if(homes, [&](const auto& h) {
        return h.distro == home.distro && h.linux_home == home.linux_home;
      }) == homes.end())
    homes.push_back(std::move(home));
}

std::vector<WslProgramHome> admitted_wsl_homes() {
  std::lock_guard lock(wsl_homes_mutex());
  return wsl_homes();
}

}  // namespace board::shell
