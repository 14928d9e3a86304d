// wsl.exe output decoded as it arrives: the time for a long streamed run grows
// with its length (each byte decoded once), whatever the read size.
#include <benchmark/benchmark.h>

#include <string>

#include "wsl/output_decoding.hpp"

namespace {

// UTF-16LE lines with a mark, as wsl.exe prints its own messages.
std::string utf16_output(std::size_t bytes) {
  std::string out = "\xFF\xFE";
  const std::string line = "Downloading: 42.0% \xE9t\xE9\r\n";  // Latin-1 letters are one UTF-16 unit
  while (out.size() < bytes)
    for (char c : line) out += {c, '\0'};
  return out;
}

void BM_StreamedOutputLines(benchmark::State& state) {
  const std::string output = utf16_output(static_cast<std::size_t>(state.range(0)));
  constexpr std::size_t kRead = 4093;  // odd: every read ends inside a code unit
  for (auto _ : state) {
    board::wsl::OutputLines lines;
    std::size_t count = 0;
    for (std::size_t at = 0; at < output.size(); at += kRead)
      count += lines.add(std::string_view(output).substr(at, kRead)).size();
    count += lines.finish().size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StreamedOutputLines)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
