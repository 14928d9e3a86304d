#pragma once
// How much of each outside input the board takes: every input has a bound,
// chosen for what it is for, and they are all named here.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace board::core::limits {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// What a program run, or the setup run, may print on each of its streams
// before it is ended: far above any report the board reads, low enough that
// memory stays bounded. A report a program writes to the runner's `--out` file
// is program output too, and is read up to the same limit.
inline constexpr std::size_t kProgramOutput = 64 * kMiB;

// Every program the board runs has a limit of one of three kinds:
// - an answer (a read, a check, a probe): past its limit it did not answer;
//   it is ended with what it started, and that is never read as one of its
//   answers nor kept;
// - a long run that streams (an install, a download, the setup): ended only
//   after kLongRunIdle with no output, under kLongRunCeiling; the time a
//   prompt waits for the operator does not count;
// - a launch that hands over (a terminal, the opener): waited for until the
//   launcher exits or its hand-over limit passes; then the board stops
//   waiting, and what it launched is never ended by the board.
//
// The longest a program the page starts may run: the page names a shorter
// limit with each run (by the kind of run); this holds when it names none,
// or a longer one, and when the page is gone.
inline constexpr std::chrono::milliseconds kProgramTimeCeiling{30 * 60 * 1000};
// An answer the board asks for itself (wsl.exe's questions, a command in a
// distribution, the bundled tool's queries, the desktop's tools).
inline constexpr std::chrono::milliseconds kAnswerTime{30'000};
// A long run: the stretch without output that ends it, and its ceiling.
inline constexpr std::chrono::milliseconds kLongRunIdle{10 * 60 * 1000};
inline constexpr std::chrono::milliseconds kLongRunCeiling{6 * 60 * 60 * 1000};
// A launch: how long the board waits for the launcher before it hands over.
inline constexpr std::chrono::milliseconds kLaunchHandOver{5000};
// A program past its time limit is asked to end (SIGTERM to its process
// group); what still runs this long after is killed.
inline constexpr std::chrono::milliseconds kProgramEndGrace{2000};
// Once a time-limited program has exited, its output is read this much
// longer; then a child of it that holds the pipes open no longer holds the run.
inline constexpr std::chrono::milliseconds kProgramOutputGrace{2000};

// What a launcher's error stream keeps for the message of its failure (the
// elevated install's PowerShell): the start of it is what says why.
inline constexpr std::size_t kErrorOutput = 64 * 1024;

// One line of the setup's output: its answer is a one-line JSON report; a
// longer line is cut here (the bytes still count towards the stream's limit).
inline constexpr std::size_t kSetupLine = 1 * kMiB;

// A file the page reads (`plugin:fs|read_text_file`): text shown on screen (a
// plan, a gate artefact, a document), drafts, crash records, the daemon token;
// not the runner's `--out` reports, which are program output.
// All are small; a larger file is refused before a byte of it is read.
inline constexpr std::size_t kPageFile = 4 * kMiB;

// Files the board reads for itself, each refused unread past its limit (and
// then treated as missing): the home's config.json, a settings file a person
// edits (a few lines of `env`);
inline constexpr std::size_t kHomeConfig = 1 * kMiB;
// the records and stamps the board and its setup write (the WSL bootstrap
// record, the bundled tool's stamp): a few hundred bytes each;
inline constexpr std::size_t kOwnRecord = 64 * 1024;
// a desktop entry: a dozen short lines.
inline constexpr std::size_t kDesktopEntry = 64 * 1024;

// A later launch handing its arguments to the running board: its one line,
// how many such clients are read at once (the one waiting longest is closed
// to make room), the time one may take to send its line, and the time the
// later launch waits in all for the board to take it (an answer) before it
// says it was not taken.
inline constexpr std::size_t kHandOverMessage = 1 * kMiB;
inline constexpr std::size_t kHandOverClients = 16;
inline constexpr std::chrono::milliseconds kHandOverTime{2000};
inline constexpr std::chrono::milliseconds kHandOverAnswerTime{5000};

// The entries one folder listing for the page holds (`plugin:fs|read_dir`:
// the crash folder, the drafts); a longer listing stops there and says so.
inline constexpr std::size_t kDirEntries = 10'000;

// A byte count as a person reads it: "64 MiB", "4.1 MiB", "12 KiB", "7 bytes".
inline std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  if (bytes >= kMiB) {
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    // Rounded up: a file one byte over 4 MiB reads "4.1 MiB", never "4.0 MiB".
    const std::uint64_t tenths = (bytes * 10 + kMiB - 1) / kMiB;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
  }
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// A span as the messages give it: "30 s", "1.5 s", "600 s".
inline std::string seconds_text(std::chrono::milliseconds span) {
  const auto ms = span.count();
  std::string figure = std::to_string(ms / 1000);
  if (ms % 1000 != 0) figure += "." + std::to_string(ms % 1000 / 100);
  return figure + " s";
}

// What follows the run's name when its limit ended it: an answer past its
// limit, a long run silent for its idle limit, a long run at its ceiling.
inline std::string no_answer_text(std::chrono::milliseconds limit) {
  return "did not answer within " + seconds_text(limit);
}
// Spans of whole hours or minutes read as such: "6 h", "10 min".
inline std::string long_span_text(std::chrono::milliseconds span) {
  constexpr long long kMinute = 60'000;
  const auto ms = span.count();
  if (ms > 0 && ms % (60 * kMinute) == 0) return std::to_string(ms / (60 * kMinute)) + " h";
  if (ms > 0 && ms % kMinute == 0) return std::to_string(ms / kMinute) + " min";
  return seconds_text(span);
}
inline std::string idle_end_text(std::chrono::milliseconds idle) {
  return "printed nothing for " + long_span_text(idle) + " and was ended";
}
inline std::string ceiling_end_text(std::chrono::milliseconds ceiling) {
  return "did not finish within " + long_span_text(ceiling) + " and was ended";
}

// The error of a run (or the setup) ended for printing more than the limit.
inline std::string output_limit_error(const std::string& program, std::size_t limit = kProgramOutput) {
  return program + ": the program printed more than " + size_text(limit) + " on one stream; the run was ended";
}

// The refusal of a file over the page's limit; the views show it in the text's place.
inline std::string file_too_large_error(const std::string& name, std::uint64_t size, std::size_t limit = kPageFile) {
  return name + " is " + size_text(size) + "; files over " + size_text(limit) + " are not shown";
}

}  // namespace board::core::limits
