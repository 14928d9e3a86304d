/*
 * Checks how a later launch hands its arguments to the board that is already running, over a Unix
 * socket. The sender connects, sends one JSON line, reads a short answer and confirms it; the
 * listener runs its handler only after that confirmation. Most tests turn the listener's main
 * context by hand on the test thread, so a sender that waits for an answer has to run on another
 * thread or in another process. Handled launches are collected in the fixture's vector, and raw
 * sockets are used to send what the regular sender would not.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "shell/single_instance.hpp"
#include "support/fake_app.hpp"

using namespace board::core;
using namespace board::shell;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(SecondLaunchMessage, RoundTripsAndRefusesHostileMessages) {
  // The last argument ends in a lone 0xE9 byte, which is not valid UTF-8. It comes back as the
  // three bytes EF BF BD, the replacement character.
  const SecondLaunch launch{{"/usr/bin/orlim-board", "orlim://dispatch", "caf\xE9"}, "/home/op"};
  auto back = decode_second_launch(encode_second_launch(launch));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->args[1], "orlim://dispatch");
  EXPECT_EQ(back->args[2], "caf\xEF\xBF\xBD");  // an argument that is not UTF-8 is repaired, not fatal

  // The nested brackets come to 400,000 bytes, well under 1 MiB, so it is the depth limit that
  // stops them. The run of spaces is one byte over the size limit and must be refused for its size
  // before its content matters.
  const std::pair<std::string, const char*> refused[] = {
      {R"({"args":[],"cwd":5})", "`cwd` is not a string"},
      {R"({"args":"x"})", "no `args` list"},
      {R"({"args":[1]})", "not a string"},
      {R"({"args":[],"args":["x"]})", "duplicate field `args`"},
      {"[1]", "not a JSON object"},
      {"{", "not valid JSON"},
      {std::string(200000, '[') + std::string(200000, ']'), "deeper than 512"},
      {std::string(kMaxHandOver + 1, ' '), "larger than 1 MiB"},
  };
  for (const auto& [text, error] : refused) {
    auto got = decode_second_launch(text);
    // Prints just the start of the text, since two of the cases are very long.
    ASSERT_FALSE(got) << text.substr(0, 60);
    EXPECT_NE(got.error().find(error), std::string::npos) << got.error();
  }
}

// A listener on its own main context, iterated by the test thread while the
// other side runs on another thread.
class Listener : public ::testing::Test {
 protected:
  // A private context, so that the listener makes progress only when a test turns it and nothing
  // else is dispatched along with it.
  Listener() { context = g_main_context_new(); }
  ~Listener() override { g_main_context_unref(context); }

  // Turns the context without blocking until the other side's result is ready. The limit bounds
  // the turning alone; get() still waits for the result.
  template <class T>
  T pump_until(std::future<T>& f, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (f.wait_for(0ms) != std::future_status::ready && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(context, FALSE), std::this_thread::sleep_for(1ms);
    return f.get();
  }
  // The launch is carried out once its commit is read, after the sender has returned.
  void pump_until_launches(std::size_t n, std::chrono::milliseconds limit = 5s) {
    // Returns quietly at the limit, so callers check the number of launches themselves.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (launches.size() < n && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(context, FALSE), std::this_thread::sleep_for(1ms);
  }
  void pump_for(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(context, FALSE), std::this_thread::sleep_for(1ms);
  }

  // Connects without using the sender's code, so a test can stay silent, send bad data or leave
  // out the confirmation. The kernel queues the connection, so this succeeds even while the
  // context is not being turned. The caller closes the descriptor.
  int raw_client() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure was zeroed, so copying one byte less than its size leaves the path terminated.
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }

  // Listeners are locals of the test bodies and are gone before the fixture releases this context.
  GMainContext* context;
  board::test::TempDir dir;
  fs::path socket = dir.path() / "board.sock";
  std::vector<SecondLaunch> launches;
};

TEST_F(Listener, ALiveSocketIsNeverTakenOver) {
  InstanceListener first(2s, context);
  ASSERT_TRUE(first.listen(socket, [&](SecondLaunch l) { launches.push_back(std::move(l)); }));
  InstanceListener second(2s, context);
  auto taken = second.listen(socket, [](SecondLaunch) {});
  ASSERT_FALSE(taken);
  // The error must say that another board is there, because a caller treats that case differently
  // from a socket that merely could not be set up.
  EXPECT_TRUE(taken.error().another_instance);
  // Runs on its own thread because it waits for an answer that only this thread's pumping can
  // produce.
  auto handed = std::async(std::launch::async, [&] { return forward_to_running_instance(socket, {{"b", "x"}, "/"}); });
  EXPECT_EQ(pump_until(handed).outcome, HandOver::delivered);
  pump_until_launches(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (SecondLaunch{{"b", "x"}, "/"}));
}

TEST_F(Listener, AStaleSocketIsReplacedAndNothingMeansNoInstance) {
  // No socket file exists yet, which means no instance and is not an error.
  EXPECT_EQ(forward_to_running_instance(socket, {{"b"}, "/"}).outcome, HandOver::no_instance);
  { InstanceListener gone(2s, context); ASSERT_TRUE(gone.listen(socket, [](SecondLaunch) {})); }
  // A socket file nobody answers on, as a crashed board leaves it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  // Binding fails if the path already exists, so this also shows that the listener above removed
  // its file when it was destroyed. The socket is bound but never listens, so once it is closed
  // the file stays behind and connections to it are refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  EXPECT_EQ(forward_to_running_instance(socket, {{"b"}, "/"}).outcome, HandOver::no_instance);
  InstanceListener fresh(2s, context);
  EXPECT_TRUE(fresh.listen(socket, [](SecondLaunch) {}));
}

TEST_F(Listener, ASilentClientDoesNotStallTheLoopAndIsDroppedInTime) {
  // Stalled, the launch would wait the silent client's whole second.
  InstanceListener listener(1000ms, context);
  ASSERT_TRUE(listener.listen(socket, [&](SecondLaunch l) { launches.push_back(std::move(l)); }));
  const int silent = raw_client();
  // Lets the listener accept the silent client before the real launch arrives.
  pump_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  auto handed = std::async(std::launch::async, [&] { return forward_to_running_instance(socket, {{"b"}, "/"}); });
  EXPECT_EQ(pump_until(handed).outcome, HandOver::delivered);
  // Well below the 1000 ms given to the silent client, so the launch cannot have waited behind it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
  pump_until_launches(1);
  EXPECT_EQ(launches.size(), 1u);
  // Takes the silent client past its 1000 ms, so its refusal has been sent by the time of the
  // blocking read below.
  pump_for(1200ms);
  char buffer[64] = {};
  const ssize_t n = ::read(silent, buffer, sizeof buffer);  // the listener answered and closed
  EXPECT_GT(n, 0);
  EXPECT_EQ(buffer[0], '0');
  ::close(silent);
}

TEST_F(Listener, OversizeAndMalformedHandOversAreRefusedWithAReason) {
  InstanceListener listener(2s, context);
  ASSERT_TRUE(listener.listen(socket, [&](SecondLaunch l) { launches.push_back(std::move(l)); }));
  // The argument alone fills the limit, and the JSON around it pushes the message over. The call
  // is made with nothing turning the context, so the refusal comes from the sender itself.
  SecondLaunch big{{std::string(kMaxHandOver, 'a')}, "/"};
  auto too_big = forward_to_running_instance(socket, big);
  EXPECT_EQ(too_big.outcome, HandOver::refused);
  EXPECT_NE(too_big.error.find("too long"), std::string::npos) << too_big.error;

  // The first message is complete but has a wrong field type. The second is ten bytes over the
  // limit and has no line end, so the listener must refuse it without waiting for one.
  for (std::string message : {std::string(R"({"args":[],"cwd":5})") + "\n", std::string(kMaxHandOver + 10, '[')}) {
    auto answered = std::async(std::launch::async, [&] {
      const int fd = raw_client();
      ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      std::string ack;
      char buffer[256];
      // Collects the answer until the listener closes the connection.
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) ack.append(buffer, static_cast<size_t>(n));
      ::close(fd);
      return ack;
    });
    const std::string ack = pump_until(answered);
    EXPECT_TRUE(ack.starts_with("0 ")) << ack;
  }
  EXPECT_TRUE(launches.empty());
}

// Many clients at once, each sending most of a message and never its end:
// the listener reads a bounded number of them, and a launch still gets through
// during the flood and after it.
TEST_F(Listener, AFloodOfClientsIsBoundedAndALaunchStillGetsThrough) {
  InstanceListener listener(2s, context);
  ASSERT_TRUE(listener.listen(socket, [&](SecondLaunch l) { launches.push_back(std::move(l)); }));
  constexpr int kFlood = 300;
  std::atomic<int> connected{0};
  std::atomic<bool> stop{false};
  // Filled by the flooding thread, and read here only after that thread's future has been
  // collected.
  std::vector<int> flood;
  auto flooding = std::async(std::launch::async, [&] {
    // Small enough to stay under the size limit, so these clients are held for being unfinished
    // and not refused for their length.
    const std::string part(64 * 1024, 'a');  // no line end
    for (int i = 0; i < kFlood && !stop; ++i) {
      const int fd = raw_client();
      ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
      flood.push_back(fd);
      ++connected;
    }
    return true;
  });
  // The highest number of clients seen after a turn of the context; it is compared with the limit
  // at the end.
  std::size_t most = 0;
  const auto pump_watching = [&](auto& future) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (future.wait_for(0ms) != std::future_status::ready && std::chrono::steady_clock::now() < end) {
      g_main_context_iteration(context, FALSE);
      most = std::max(most, listener.client_count());
    }
    return future.get();
  };
  // Waits for 100 of the 300 clients, so that the launch below really starts in the middle of the
  // flood.
  while (connected < kFlood / 3) {
    g_main_context_iteration(context, FALSE);
    most = std::max(most, listener.client_count());
  }
  auto during = std::async(std::launch::async, [&] { return forward_to_running_instance(socket, {{"during"}, "/"}); });
  EXPECT_EQ(pump_watching(during).outcome, HandOver::delivered);
  EXPECT_TRUE(pump_watching(flooding));
  EXPECT_EQ(connected, kFlood);
  EXPECT_LE(most, kHandOverClients);
  // More than one at a time shows that clients are read side by side, not one after another.
  EXPECT_GT(most, 1u);

  // The clients pushed out were told why.
  char buffer[64] = {};
  // The first client is the oldest and so among those pushed out. Reading one byte less than the
  // buffer leaves a terminator for the string comparison.
  ASSERT_GT(::read(flood.front(), buffer, sizeof buffer - 1), 0);
  EXPECT_STREQ(buffer, "0 too many launches at once\n");
  for (int fd : flood) ::close(fd);
  auto after = std::async(std::launch::async, [&] { return forward_to_running_instance(socket, {{"after"}, "/"}); });
  EXPECT_EQ(pump_watching(after).outcome, HandOver::delivered);
  pump_until_launches(2);
  // Exactly the two real launches, in order; no flood client ever became one.
  EXPECT_EQ(launches, (std::vector<SecondLaunch>{{{"during"}, "/"}, {{"after"}, "/"}}));
}

// The hand-over is a commit: the board carries a launch out only once the
// launch has confirmed it, so one that gave up first is never carried out.
TEST_F(Listener, ALaunchIsCarriedOutOnlyOnceItConfirms) {
  InstanceListener listener(2s, context);
  ASSERT_TRUE(listener.listen(socket, [&](SecondLaunch l) { launches.push_back(std::move(l)); }));
  const struct {
    const char* what;
    std::string after_answer;  // what the client sends once it has read "1"
    bool close = true;         // or stays silent past the board's wait
    bool carried_out;
  } cases[] = {
      {"confirmed", std::string(kHandOverCommit), true, true},
      {"closed without confirming", "", true, false},
      {"something else", "maybe\n", true, false},
      {"confirmed and left open", std::string(kHandOverCommit), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    launches.clear();
    auto client = std::async(std::launch::async, [&] {
      const int fd = raw_client();
      const std::string line = encode_second_launch({{"orlim://a"}, "/"});
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
      char answer[8] = {};
      // Reads just the two bytes of the answer, `1` and the line end, so what the client sends
      // next comes after the board has accepted.
      const ssize_t n = ::read(fd, answer, 2);
      ::send(fd, c.after_answer.data(), c.after_answer.size(), MSG_NOSIGNAL);
      if (c.close) ::close(fd);
      // Hands the descriptor back as well, so that a client meant to stay open is closed only
      // after the checks.
      return std::pair(std::string(answer, n > 0 ? static_cast<size_t>(n) : 0), fd);
    });
    const auto [answer, fd] = pump_until(client);
    EXPECT_EQ(answer, "1\n");
    // Long enough for the board to read the client's reply, yet far below its 2 s wait. The client
    // that confirms and stays open is therefore carried out on the confirmation, not on a close or
    // a timeout.
    pump_for(200ms);
    EXPECT_EQ(launches.size(), c.carried_out ? 1u : 0u);
    if (!c.close) ::close(fd);
  }
}

// A board too busy to answer within the launch's time (its loop not turning
// here): the launch says it was not taken, and once the board reads it, it
// does not carry it out.
TEST_F(Listener, ALaunchThatGaveUpIsNeverCarriedOutLater) {
  InstanceListener listener(2s, context);
  ASSERT_TRUE(listener.listen(socket, [&](SecondLaunch l) { launches.push_back(std::move(l)); }));
  const auto start = std::chrono::steady_clock::now();
  // Called on the test thread, so the context stands still while the sender waits. The connection
  // itself succeeds, and it is the missing answer that ends the attempt.
  const auto handed = forward_to_running_instance(socket, {{"orlim://late"}, "/"});
  EXPECT_EQ(handed.outcome, HandOver::refused);
  EXPECT_EQ(handed.error, "the running board did not answer this launch");
  EXPECT_LT(std::chrono::steady_clock::now() - start, limits::kHandOverAnswerTime + 1s);
  // Now the listener finds the waiting message, but no confirmation ever follows it.
  pump_for(500ms);
  EXPECT_TRUE(launches.empty());
}

// With no context given, the listener reads on a thread of its own: a
// launch is taken while nobody turns any loop here.
TEST_F(Listener, WithoutAContextTheListenerRunsOnItsOwnThread) {
  // Counted on the listener's thread, hence atomic, and declared before the listener so that it
  // outlives that thread.
  std::atomic<int> taken{0};
  InstanceListener listener(2s);
  ASSERT_TRUE(listener.listen(socket, [&](SecondLaunch) { ++taken; }));
  EXPECT_EQ(forward_to_running_instance(socket, {{"orlim://a"}, "/"}).outcome, HandOver::delivered);
  // The sender returns once it has confirmed, which can be shortly before the handler runs.
  for (int i = 0; i < 100 && taken == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(taken, 1);
}

TEST(InstanceVerdicts, OnlyTheFirstBoardGoesOn) {
  // A verdict holds an exit code and a line to print; without a code the board goes on starting. A
  // delivered launch ends quietly with 0 and a refused one ends with 1 and its reason. When no
  // instance was found the board goes on, even if an error text came along.
  const struct {
    HandOverResult handed;
    InstanceVerdict verdict;
  } hand_overs[] = {
      {{HandOver::delivered, {}}, {0, {}}},
      {{HandOver::refused, "the running board did not answer this launch"},
       {1, "board: the running board did not answer this launch"}},
      {{HandOver::refused, "caf\xE9"}, {1, "board: caf\xEF\xBF\xBD"}},
      {{HandOver::no_instance, {}}, {}},
      {{HandOver::no_instance, "socket path too long"}, {}},
  };
  for (const auto& c : hand_overs) EXPECT_EQ(after_hand_over(c.handed), c.verdict) << c.handed.error;

  // Failing to listen is fatal only when another board answers. For other failures the board
  // prints a line and starts without the single-instance guard.
  const struct {
    std::expected<void, ListenError> listening;
    InstanceVerdict verdict;
  } listens[] = {
      {{}, {}},
      {std::unexpected(ListenError{true, "another board answers on /run/b.sock"}),
       {1, "board: another board answers on /run/b.sock"}},
      {std::unexpected(ListenError{false, "socket path too long"}),
       {std::nullopt, "board: single instance disabled: socket path too long"}},
  };
  for (const auto& c : listens) EXPECT_EQ(after_listen(c.listening), c.verdict) << c.verdict.line;
}

// A later launch runs in a child process, which the claim ends; this process
// plays the running board.
TEST_F(Listener, AClaimEndsALaterLaunchAndTheFirstListens) {
  InstanceListener first(2s, context);
  // Nobody answers on the socket yet, so this claim returns and leaves `first` listening.
  claim_single_instance(first, socket, {"/usr/bin/orlim-board", "orlim://dispatch"},
                        [&](SecondLaunch l) { launches.push_back(std::move(l)); });
  const auto later = [&](std::vector<std::string> args) {
    // Empties the output buffers before the fork; otherwise the child would hold a copy of pending
    // text and could print it a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // Given a context of its own, so the child does not touch the one it inherited from the
      // parent.
      InstanceListener never(2s, g_main_context_new());
      claim_single_instance(never, socket, std::move(args), [](SecondLaunch) {});
      std::_Exit(99);  // the claim went on: a second board would open
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Polls for the child without blocking, because the child waits for an answer that only this
    // loop can give.
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(context, FALSE), std::this_thread::sleep_for(1ms);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(later({"/usr/bin/orlim-board", "orlim://run/7"}), 0);
  pump_until_launches(1);
  ASSERT_EQ(launches.size(), 1u);
  // The whole argument list is handed over, the program's own path included.
  EXPECT_EQ(launches[0].args, (std::vector<std::string>{"/usr/bin/orlim-board", "orlim://run/7"}));
  EXPECT_FALSE(launches[0].cwd.empty());
  // Too long to hand over: still never a second board.
  EXPECT_EQ(later({"/usr/bin/orlim-board", std::string(kMaxHandOver, 'a')}), 1);
  EXPECT_EQ(launches.size(), 1u);
}

}  // namespace
