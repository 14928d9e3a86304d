// Native cost of one IPC call through the router and dispatcher, and the
// overhead of plugin:shell|execute over a bare fork/exec of the same program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "app/dispatcher.hpp"
#include "shell/grants.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "support/fake_app.hpp"

extern char** environ;

using namespace board;

namespace {

// Built on the first call and never destroyed, so the benchmarks share one router and its set-up
// is paid once, not per iteration.
shell::Router& router() {
  static shell::Router* r = [] {
    auto* out = new shell::Router(shell::GrantTable::standard());
    out->add_plugin(shell::make_shell_plugin({}));
    out->set_invoke_handler(app::invoke_handler);
    return out;
  }();
  return *r;
}

// Each iteration sends one command through the shared router and blocks until its reply is there,
// so the time covers the whole trip and not just the dispatch.
void BM_InlineCommandRoundTrip(benchmark::State& state) {
  test::FakeApp app;
  for (auto _ : state) {
    auto reply = test::call_and_wait([&](core::Invocation inv) { router().dispatch(std::move(inv), app); },
                                     "orlim_use_binaries");
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_InlineCommandRoundTrip);

// The same path with another command: a difference from the benchmark above comes from how that
// command is handled, not from the routing around it.
void BM_TaskCommandRoundTrip(benchmark::State& state) {
  test::FakeApp app;
  for (auto _ : state) {
    auto reply = test::call_and_wait([&](core::Invocation inv) { router().dispatch(std::move(inv), app); },
                                     "orlim_telemetry_consent");
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_TaskCommandRoundTrip);

// A repository with one commit: the git form the shell admits reads its branch.
const std::string& bench_repo() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/board-bench-git-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why pattern is a writable
    // array and not a literal.
    std::string made = mkdtemp(pattern);
    // The identity is given on the command line so that the commit works without any git
    // configuration. HEAD needs a commit before rev-parse can name its branch.
    const std::string setup = "git -C " + made + " init -q && git -C " + made +
                              " -c user.email=bench@example.test -c user.name=bench commit -q --allow-empty -m bench";
    if (std::system(setup.c_str()) != 0) std::abort();
    return made;
  }();
  return dir;
}

void BM_ShellExecuteGit(benchmark::State& state) {
  test::FakeApp app;
  const Json args{"-C", bench_repo(), "rev-parse", "--abbrev-ref", "HEAD"};
  for (auto _ : state) {
    auto reply = test::call_and_wait([&](core::Invocation inv) { router().dispatch(std::move(inv), app); },
                                     "plugin:shell|execute", Json{{"program", "git"}, {"args", args}});
    // A refused or failed call marks the benchmark as an error, so its time is not mistaken for
    // that of a git run.
    if (!reply) state.SkipWithError(reply.error().c_str());
  }
}
BENCHMARK(BM_ShellExecuteGit)->Unit(benchmark::kMillisecond);

void BM_BareForkExecGit(benchmark::State& state) {
  // A copy of its own, because argv wants mutable characters and bench_repo returns a const
  // string. It must outlive the loop, as argv points into it.
  std::string repo = bench_repo();
  char arg0[] = "git";
  char arg1[] = "-C";
  char arg3[] = "rev-parse";
  char arg4[] = "--abbrev-ref";
  char arg5[] = "HEAD";
  char* argv[] = {arg0, arg1, repo.data(), arg3, arg4, arg5, nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, which keeps the branch name out of the
    // benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    pid_t pid;
    posix_spawnp(&pid, "git", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status;
    // Waiting puts git's whole run into the measured time, as the shell benchmark does, and leaves
    // no zombie per iteration.
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BareForkExecGit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
