/*
 * Malformed page input is sent through the layers that handle it, from raw message text, nesting
 * depth and UTF-8 up to the router and its plug-ins, and has to come back as a value or a named
 * error, never as an exception. The first tests call the decoding functions on literal text; the
 * HostileInput ones send commands through a router and wait for the reply. Members given twice
 * travel in a list beside the parsed arguments, since the parsed Json holds one value per name, so
 * the router tests fill that list by hand.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/dispatcher.hpp"
#include "shell/ipc_message.hpp"
#include "core/json_reader.hpp"
#include "core/text.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "shell/utf8_text.hpp"
#include "support/fake_app.hpp"

using namespace board;
using namespace board::core;
using namespace board::shell;
using board::test::error_of;

namespace {

// A depth of 2 gives `[[1]]`; the caller's own enclosing object adds one more level.
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(IpcMessage, DecodesOrRefusesWithoutThrowing) {
  auto plain = decode_ipc_message(R"({"cmd":"plugin:fs|exists","args":{"path":"/x"}})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->command, "plugin:fs|exists");
  EXPECT_EQ(plain->args, (Json{{"path", "/x"}}));
  auto bytes = decode_ipc_message(R"({"cmd":"c","bytes":"aGk="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "hi");

  // The second field is a fragment looked for in the error, not the whole message. The texts are
  // std::string because a plain C string would lose what follows a NUL byte.
  const std::pair<std::string, const char*> refused[] = {
      {"", "not valid JSON"},
      {"[]", "not an object"},
      {R"({"args":{}})", "missing string member `cmd`"},
      {R"({"cmd":1})", "missing string member `cmd`"},
      {R"({"cmd":"a","cmd":"b"})", "duplicate field `cmd`"},
      {R"({"cmd":"c","bytes":"***"})", "bytes payload"},
      {R"({"cmd":"c","bytes":5})", "bytes payload"},
      {R"({"cmd":"c","args":{"a":"\ud800"}})", "not valid JSON"},  // a lone surrogate
      {"{\"cmd\":\"c\",\"args\":\"\xFF\"}", "not valid JSON"},
      {R"({"cmd":"c","args":)" + nested(513) + "}", "deeper than 512"},
      {nested(200000), "deeper than 512"},
      // A NUL byte is no end of the text: what follows it is still refused.
      {std::string(R"({"cmd":"c"})") + '\0' + R"({"cmd":"d"})", "not valid JSON"},
      {std::string(R"({"cmd":"c"})") + '\0', "not valid JSON"},
  };
  for (const auto& [text, error] : refused) {
    auto got = decode_ipc_message(text);
    // One of the texts is 400001 bytes long, so a failure prints just its start.
    ASSERT_FALSE(got) << text.substr(0, 80);
    EXPECT_NE(got.error().find(error), std::string::npos) << got.error();
  }
  // The limit includes the message's own object: 511 arrays and that object make 512 levels, which
  // pass, while the 513 refused above make 514.
  EXPECT_TRUE(decode_ipc_message(R"({"cmd":"c","args":)" + nested(511) + "}"));
}

TEST(IpcMessage, MembersGivenTwiceAreKnownByTheirArgument) {
  auto m = decode_ipc_message(
      R"({"cmd":"c","args":{"record":{"step":"a","step":"b"},"x":[{"k":1,"k":2}],"path":"/a","path":"/b"}})");
  ASSERT_TRUE(m);
  // Each entry pairs the top-level argument with the repeated name, however deep that lies: `k`
  // repeats inside an object inside the array `x` and is listed under `x`. An argument that is
  // itself repeated stands under its own name.
  EXPECT_EQ(m->duplicates, (std::vector<DuplicateMember>{{"record", "step"}, {"x", "k"}, {"path", "path"}}));
}

// The router's origin check reads the call's window and page: the host gives
// only the page's address, every call comes from the main window.
TEST(IpcMessage, AMainWindowCallCarriesThePageItCameFrom) {
  auto call = main_window_call(R"({"cmd":"c","args":{"a":1,"a":2}})", "orlim-board://localhost/index.html");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "c");
  // The last value wins in the parsed arguments, so the duplicates list is the one trace of the
  // first.
  EXPECT_EQ(call->args, (Json{{"a", 2}}));
  EXPECT_EQ(call->duplicates, (std::vector<DuplicateMember>{{"a", "a"}}));
  EXPECT_EQ(call->origin.window_label, "main");
  EXPECT_EQ(call->origin.url, "orlim-board://localhost/index.html");
  // Decoding leaves the reply unspent, for whoever runs the call to answer with.
  EXPECT_FALSE(call->reply.used());
  auto bytes = main_window_call(R"({"cmd":"c","bytes":"aGk="})", "");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "hi");
  EXPECT_EQ(bytes->origin.url, "");
  auto refused = main_window_call("[]", "orlim-board://localhost/index.html");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "malformed IPC message: not an object");
}

// The first text has one real bracket: the others lie in strings, the second of which goes on past
// an escaped quote. In the last, four surplus closing brackets must not push an unsigned count
// below zero, where it would wrap to a huge depth. Bad syntax is not this check's concern.
TEST(JsonReader, DepthCountsOnlyBracketsOutsideStrings) {
  EXPECT_TRUE(json_depth_within(R"(["[[[[", "\"[[[["])", 1));
  EXPECT_FALSE(json_depth_within("[[", 1));
  EXPECT_TRUE(json_depth_within("]]]][", 1));
}

TEST(Utf8Parts, PartsJoinToTheTextAndNeverCutACharacter) {
  // The expected parts own their text: a view of "ab" + e_acute would outlive it.
  using Parts = std::vector<std::string>;
  const std::string e_acute = "\xc3\xa9", dash = "\xe2\x80\x94", smile = "\xf0\x9f\x98\x80";
  struct Case {
    std::string text;
    std::size_t max;
    Parts parts;
  };
  // The limit counts bytes, and none here is below 4, the longest UTF-8 character, so one always
  // fits. With a limit of 4, "abc" and a two-byte letter make 5 bytes; a cut at 4 would split the
  // letter, so the part ends at 3.
  const std::vector<Case> cases = {
      {"", 4, {}},
      {"abcd", 4, {"abcd"}},
      {"abcdefghi", 4, {"abcd", "efgh", "i"}},
      {"abc" + e_acute, 4, {"abc", e_acute}},
      {"ab" + e_acute + "c", 4, {"ab" + e_acute, "c"}},
      {"a" + dash + "b", 4, {"a" + dash, "b"}},
      {"ab" + dash, 4, {"ab", dash}},
      {smile + smile, 4, {smile, smile}},
      {"a" + smile, 4, {"a", smile}},
      {"abc" + smile + "d", 5, {"abc", smile + "d"}},
  };
  for (const auto& c : cases) {
    const auto parts = core::utf8_parts(c.text, c.max);
    EXPECT_EQ(Parts(parts.begin(), parts.end()), c.parts) << c.text << " by " << c.max;
  }
}

TEST(Utf8Text, IllFormedSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  // A cut but otherwise valid start collapses into one replacement, while bytes that cannot begin
  // or continue a character are replaced one by one: C0 AF gives two. The literal "a\xFF" is kept
  // apart from "b" because b is a hex digit and would join the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf" + r},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98", r},               // a cut sequence is one replacement
      {"\xC0\xAF", r + r},               // overlong
      {"\xED\xA0\x80", r + r + r},       // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"a\xFF" "b", "a" + r + "b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(valid_utf8_text(in), out) << in;
  EXPECT_EQ(json_text(Json("\xFF")), "\"" + r + "\"");
}

Reply throws(const PluginCall&) { throw std::runtime_error("boom"); }
// Throws before any job exists, so it tests the preparing step of a blocking command and not the
// job.
Prepared throws_before_its_job(const PluginCall&) { throw std::runtime_error("boom"); }

// One command of each way of running, each throwing.
class Thrower final : public Plugin {
 public:
  // The plug-in borrows a name and commands that the standard grants let through, so that a call
  // reaches the throwing handler.
  std::string_view name() const override { return "fs"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  // `commands` returns a span over this vector, which therefore has to live as long as the
  // plug-in.
  const std::vector<PluginCommand> commands_{PluginCommand::inline_("exists", throws),
                                             PluginCommand::worker("read_dir", throws),
                                             PluginCommand::blocking("mkdir", throws_before_its_job)};
};

struct HostileInput : ::testing::Test {
  HostileInput() : router(GrantTable::standard()) {
    router.add_plugin(make_path_plugin());
    router.add_plugin(make_event_plugin());
    router.add_plugin(make_opener_plugin());
    router.add_plugin(make_shell_plugin("/nonexistent-source-root"));
    router.set_invoke_handler(app::invoke_handler);
  }
  // The arguments arrive already parsed, with repeats gone, so a test states here which members
  // the page gave twice.
  Reply send(std::string command, Json args, std::vector<DuplicateMember> duplicates = {}) {
    return test::call_and_wait(
        [&](Invocation inv) {
          inv.duplicates = duplicates;
          router.dispatch(std::move(inv), app);
        },
        std::move(command), std::move(args));
  }
  // Members are destroyed in reverse order, so the router goes before the app its calls were
  // given.
  test::FakeApp app;
  Router router;
};

// Page input that used to end the process: each now answers an error.
TEST_F(HostileInput, EachAnswersAnErrorAndTheRouterKeepsAnswering) {
  // Some entries have the wrong type for the whole argument object, others for one member or one
  // element. The last path needs its explicit length of 7 (`/tmp`, a NUL, `/x`), or it would
  // shrink to `/tmp`.
  const std::pair<const char*, Json> cases[] = {
      {"plugin:path|resolve_directory", {{"directory", 1}}},
      {"plugin:path|resolve_directory", Json("x")},
      {"plugin:path|resolve_directory", Json::array({1, 2})},
      {"plugin:path|join", {{"paths", {1}}}},
      {"plugin:path|join", {{"paths", "a"}}},
      {"plugin:event|listen", Json("x")},
      {"plugin:event|listen", {{"event", 3}}},
      {"plugin:opener|reveal_item_in_dir", {{"paths", nullptr}}},
      {"plugin:opener|reveal_item_in_dir", {{"paths", "/tmp"}}},
      {"plugin:opener|reveal_item_in_dir", {{"paths", Json::array()}}},
      {"plugin:opener|reveal_item_in_dir", {{"paths", Json::array({"/tmp", "--help"})}}},
      {"plugin:opener|reveal_item_in_dir", {{"paths", Json::array({"/tmp/it's"})}}},
      {"orlim_daemon_port_override", Json(7)},
      {"orlim_open_path", {{"path", std::string("/tmp\0/x", 7)}}},
  };
  for (const auto& [command, args] : cases) {
    auto r = send(command, args);
    EXPECT_FALSE(r) << command << " " << args.dump() << " answered " << r->dump();
  }
  // A good call after the bad ones shows that the same router still works.
  EXPECT_EQ(*send("orlim_platform", Json::object()), Json("linux"));
}

// The shell plug-in reads its arguments through the one decoder: each ill-typed
// one is named, and a member given twice anywhere in one is refused, before
// any program is looked up.
TEST_F(HostileInput, TheShellPluginRefusesEachIllTypedArgumentByName) {
  // These options are well typed, so the case using them can fail only through its duplicates
  // list.
  const Json ok_options = {{"env", {{"A", "1"}}}, {"cwd", "/tmp"}};
  struct Case {
    const char* command;
    Json args;
    std::vector<DuplicateMember> duplicates;
    std::string error;
  };
  // The argument's name goes before this piece and the reason after it. A wrong type inside the
  // options is named by its path, as in `options.env`, but a repeated member is reported under the
  // top-level argument.
  const std::string execute = "` for command `plugin:shell|execute`: ";
  const Case cases[] = {
      {"execute", Json("x"), {},
       "invalid args `program" + execute + "command plugin:shell|execute missing required key program"},
      {"execute", {{"program", 5}}, {},
       "invalid args `program" + execute + "invalid type: integer `5`, expected a string"},
      {"execute", {{"program", "orlim"}, {"args", "a b"}}, {},
       "invalid args `args" + execute + "invalid type: string \"a b\", expected a sequence"},
      {"execute", {{"program", "orlim"}, {"args", {"a", 1}}}, {},
       "invalid args `args" + execute + "invalid type: integer `1`, expected a string"},
      {"execute", {{"program", "orlim"}, {"options", "x"}}, {},
       "invalid args `options" + execute + "invalid type: string \"x\", expected a map"},
      {"execute", {{"program", "orlim"}, {"options", {{"env", {{"A", 1}}}}}}, {},
       "invalid args `options.env" + execute + "invalid type: integer `1`, expected a string"},
      {"execute", {{"program", "orlim"}, {"options", {{"cwd", 3}}}}, {},
       "invalid args `options.cwd" + execute + "invalid type: integer `3`, expected a string"},
      {"execute", {{"program", "orlim"}, {"options", ok_options}}, {{"options", "cwd"}},
       "invalid args `options" + execute + "duplicate field `cwd`"},
      {"execute", {{"program", "orlim"}, {"args", {"a"}}}, {{"program", "program"}},
       "invalid args `program" + execute + "duplicate field `program`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(send(std::string("plugin:shell|") + c.command, c.args, c.duplicates)), c.error) << c.args.dump();
}

TEST_F(HostileInput, WhatAHandlerThrowsBecomesAnErrorReply) {
  Router throwing(GrantTable::standard());
  throwing.add_plugin(std::make_unique<Thrower>());
  // The return type is written out because a body that only throws would deduce void.
  throwing.set_invoke_handler([](Invocation&, AppHandle&) -> bool { throw std::logic_error("bad"); });
  auto run = [&](const char* command) {
    return test::call_and_wait([&](Invocation inv) { throwing.dispatch(std::move(inv), app); }, command);
  };
  // These run inline, on a worker and as a blocking command; an exception that escaped a thread's
  // function would end the process.
  for (const char* command : {"plugin:fs|exists", "plugin:fs|read_dir", "plugin:fs|mkdir"})
    EXPECT_EQ(error_of(run(command)), std::string(command) + " failed: boom");
  EXPECT_EQ(error_of(run("orlim_platform")), "orlim_platform failed: bad");
}

TEST_F(HostileInput, ARecordWithAMemberGivenTwiceIsRefused) {
  test::TempDir appdata;
  test::ScopedEnv env("APPDATA", appdata.path().string());
  const Json record = {{"step", "b"}, {"attemptedAt", "t"}};
  EXPECT_EQ(error_of(send("orlim_wsl_save_record", {{"record", record}}, {{"record", "step"}})),
            "invalid args `record` for command `orlim_wsl_save_record`: duplicate field `step`");
  // This has to be checked before the accepted save below, which may create the file.
  EXPECT_FALSE(std::filesystem::exists(appdata.path() / "com.nobex.orlim.board/wsl-bootstrap.json"));
  // The same record passes without the duplicates entry, so the repeat alone caused the refusal.
  EXPECT_EQ(send("orlim_wsl_save_record", {{"record", record}}), Reply(nullptr));
}

}  // namespace
