// The bootstrap record in wsl-bootstrap.json and its two commands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fixtures/wsl/fake_wsl.hpp"
#include "core/input_limits.hpp"
#include "support/hostile_files.hpp"
#include "wsl/wsl_status.hpp"

using namespace board;
using namespace board::test;

namespace {

// Runs the save and read commands against a real file in a temporary directory and compares exact
// bytes and replies. `RecordHome` points APPDATA at that directory: `write` plants a file for the
// read command, and `contents` shows what a save left behind. The two commands fail differently: a
// read answers null when there is no usable record, while a save answers with an error text. The
// settings must stay in scope for as long as commands are invoked.
struct RecordHome {
  TempDir dir;
  FakeWsl fake;
  // Members are initialised in the order they are declared, so `dir` must stay above `appdata`,
  // and `appdata` above `file`. The space in the name makes every path used here contain one.
  std::filesystem::path appdata = dir.path() / "App Data";
  std::filesystem::path file = appdata / "com.nobex.orlim.board" / "wsl-bootstrap.json";

  wsl::WslSettings settings() const { return fake_windows(fake, {{"APPDATA", appdata.string()}}); }
  // A missing file gives an empty string, the same as an empty file.
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& text) const {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a command reads it.
    std::ofstream(file, std::ios::binary) << text;
  }
};

}  // namespace

TEST(WslRecord, SavesCompactlyInFieldOrderAndReadsBack) {
  RecordHome home;
  wsl::ScopedWslSettings scoped(home.settings());
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_record"), core::Reply(nullptr)) << "nothing saved yet";

  // The keys are out of the file's order on purpose. The null `lastError` and the unknown `extra`
  // must not be written, while `pending` is, because false is a value and null is not.
  const Json record = {{"pending", false},        {"lastError", nullptr}, {"attemptedAt", "2025-03-01T10:00:00Z"},
                       {"distro", "Ubuntu"},      {"step", "someStepTheNativeSideDoesNotKnow"},
                       {"extra", "dropped"}};
  EXPECT_EQ(invoke(app, "orlim_wsl_save_record", {{"record", record}}), core::Reply(nullptr));
  EXPECT_EQ(home.contents(),
            "{\"step\":\"someStepTheNativeSideDoesNotKnow\",\"distro\":\"Ubuntu\",\"attemptedAt\":\"2025-03-01T10:00:00Z\","
            "\"pending\":false}");
  EXPECT_EQ(invoke(app, "orlim_wsl_record"),
            core::Reply(Json{{"step", "someStepTheNativeSideDoesNotKnow"},
                              {"distro", "Ubuntu"},
                              {"attemptedAt", "2025-03-01T10:00:00Z"},
                              {"pending", false}}));

  // A later save replaces the whole file.
  EXPECT_EQ(invoke(app, "orlim_wsl_save_record",
                   {{"record", {{"step", "s"}, {"distro", nullptr}, {"attemptedAt", "t"}, {"lastError", "e"}}}}),
            core::Reply(nullptr));
  // Nothing is merged: `distro` and `pending` from the first save are gone, although this record
  // gives null for one and leaves out the other.
  EXPECT_EQ(home.contents(), "{\"step\":\"s\",\"attemptedAt\":\"t\",\"lastError\":\"e\"}");
}

// What saves reads back: a `lastError` too long for the file is cut, with a
// mark, never inside a character; a record too long by its other texts is
// refused and the file left alone.
TEST(WslRecord, ALongRecordIsCutOrRefusedBeforeItIsSaved) {
  RecordHome home;
  wsl::ScopedWslSettings scoped(home.settings());
  FakeApp app;
  const std::size_t limit = core::limits::kOwnRecord;
  std::string accents;
  while (accents.size() < 2 * limit) accents += "\xC3\xA9";
  for (const std::string& error : {std::string(2 * limit, 'x'), std::string(limit / 2 + 10, '"'),
                                   std::string(limit / 5, '\x01'), accents}) {
    SCOPED_TRACE(error.size());
    const Json record = {{"step", "s"}, {"attemptedAt", "t"}, {"lastError", error}};
    ASSERT_EQ(invoke(app, "orlim_wsl_save_record", {{"record", record}}), core::Reply(nullptr));
    EXPECT_LE(home.contents().size(), limit);
    auto back = invoke(app, "orlim_wsl_record");
    ASSERT_TRUE(back && back->is_object());
    const auto kept = (*back)["lastError"].get<std::string>();
    EXPECT_TRUE(kept.ends_with("\xE2\x80\xA6 [cut]"));
    const std::string head = kept.substr(0, kept.size() - std::string("\xE2\x80\xA6 [cut]").size());
    EXPECT_TRUE(error.starts_with(head));
    // Guards against cutting far more than needed. The control characters set the bound: at six
    // bytes each, at most about a sixth of the limit fits, so an eighth is still reached.
    EXPECT_GT(head.size(), limit / 8);
  }
  const std::string before = home.contents();
  // Here `step` alone fills the limit. Only `lastError` may be shortened, and dropping its single
  // letter would not make the record fit.
  EXPECT_EQ(invoke(app, "orlim_wsl_save_record",
                   {{"record", {{"step", std::string(limit, 's')}, {"attemptedAt", "t"}, {"lastError", "e"}}}}),
            core::Reply(std::unexpected(std::string("could not encode: the record is over 64 KiB"))));
  EXPECT_EQ(home.contents(), before);
}

TEST(WslRecord, RefusedArgumentsLeaveTheFileAlone) {
  RecordHome home;
  home.write("{\"step\":\"kept\",\"attemptedAt\":\"t\"}");
  wsl::ScopedWslSettings scoped(home.settings());
  FakeApp app;
  // The prefix stands before every reason, even the missing key, whose own text names the command
  // a second time.
  const std::string prefix = "invalid args `record` for command `orlim_wsl_save_record`: ";
  // A record may also come as an array in field order: step, distro, attemptedAt, lastError,
  // pending. Two elements end before the required `attemptedAt`, and six are one too many.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "command orlim_wsl_save_record missing required key record"},
      {{{"record", {{"step", "s"}}}}, "missing field `attemptedAt`"},
      {{{"record", {{"attemptedAt", "t"}}}}, "missing field `step`"},
      {{{"record", 5}}, "invalid type: integer `5`, expected struct BootstrapRecord"},
      {{{"record", {{"step", "s"}, {"attemptedAt", "t"}, {"pending", "yes"}}}},
       "invalid type: string \"yes\", expected a boolean"},
      {{{"record", {{"step", 1}, {"attemptedAt", "t"}}}}, "invalid type: integer `1`, expected a string"},
      {{{"record", Json::array({"s", nullptr})}}, "invalid length 2, expected struct BootstrapRecord with 5 elements"},
      {{{"record", Json::array({"s", nullptr, "t", nullptr, nullptr, 6})}},
       "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& [args, reason] : cases) EXPECT_EQ(invoke(app, "orlim_wsl_save_record", args).error(), prefix + reason);
  EXPECT_EQ(home.contents(), "{\"step\":\"kept\",\"attemptedAt\":\"t\"}");
}

TEST(WslRecord, ReadsOnlyAWellFormedFile) {
  // The first three texts are records: white space may follow the value, and an array may stop
  // after `attemptedAt`, its third element. The others each break one rule, such as text after the
  // value, a byte order mark, a repeated key, a byte that is not UTF-8 or a missing required
  // field, and must read as null rather than as an error.
  const std::pair<std::string, Json> cases[] = {
      {"{\"step\":\"s\",\"attemptedAt\":\"t\"}\r\n\t ", Json{{"step", "s"}, {"attemptedAt", "t"}}},
      {"[\"s\",null,\"t\"]", Json{{"step", "s"}, {"attemptedAt", "t"}}},
      {"[\"s\",\"Ubuntu\",\"t\",\"e\",true]",
       Json{{"step", "s"}, {"distro", "Ubuntu"}, {"attemptedAt", "t"}, {"lastError", "e"}, {"pending", true}}},
      {"{\"step\":\"s\",\"attemptedAt\":\"t\"} x", nullptr},
      {"{\"step\":\"s\",\"attemptedAt\":\"t\"}{}", nullptr},
      {"\xEF\xBB\xBF{\"step\":\"s\",\"attemptedAt\":\"t\"}", nullptr},
      {"{\"step\":\"s\",\"step\":\"u\",\"attemptedAt\":\"t\"}", nullptr},
      {"{\"step\":\"s\",\"attemptedAt\":\"t\",\"distro\":\"\xFF\"}", nullptr},
      {"{\"step\":\"s\"}", nullptr},
      {"[\"s\",null]", nullptr},
      {"\"just a string\"", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    // A new home for each case, so no file is left over from the one before.
    RecordHome home;
    home.write(text);
    wsl::ScopedWslSettings scoped(home.settings());
    FakeApp app;
    EXPECT_EQ(invoke(app, "orlim_wsl_record"), core::Reply(expected)) << text;
  }
}

TEST(WslRecord, AHostileFileIsNoRecord) {
  for (const auto& [kind, name] : hostile_kinds()) {
    RecordHome home;
    // The text passed in would be a valid record in an ordinary file, so the null reply is not
    // down to its JSON.
    make_hostile(kind, home.file, core::limits::kOwnRecord, "{\"step\":\"s\",\"attemptedAt\":\"t\"}");
    wsl::ScopedWslSettings scoped(home.settings());
    FakeApp app;
    // GoogleTest allows one stderr capture at a time, so it has to be ended in the same round. The
    // captured text is dropped, not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(invoke(app, "orlim_wsl_record"), core::Reply(nullptr)) << name;
    testing::internal::GetCapturedStderr();
  }
}

TEST(WslRecord, WithoutAConfigDirectoryOrAWritableFile) {
  RecordHome home;
  FakeApp app;
  const Json record = {{"record", {{"step", "s"}, {"attemptedAt", "t"}}}};
  // "unset" is only a marker for leaving APPDATA out of the environment. An empty value must count
  // as no directory too, not as a relative path.
  for (const std::string& appdata : {std::string(""), std::string("unset")}) {
    std::map<std::string, std::string> env;
    if (appdata != "unset") env["APPDATA"] = appdata;
    wsl::ScopedWslSettings scoped(fake_windows(home.fake, env));
    EXPECT_EQ(invoke(app, "orlim_wsl_record"), core::Reply(nullptr));
    EXPECT_EQ(invoke(app, "orlim_wsl_save_record", record).error(), "no config directory to record into");
  }
  {
    std::ofstream(home.dir.path() / "plain-file") << "x";
    // APPDATA names a regular file here, so the save already fails at creating the folder below
    // it.
    wsl::ScopedWslSettings scoped(fake_windows(home.fake, {{"APPDATA", (home.dir.path() / "plain-file").string()}}));
    EXPECT_EQ(invoke(app, "orlim_wsl_save_record", record).error(),
              "could not create " + (home.dir.path() / "plain-file" / "com.nobex.orlim.board").string() +
                  ": Not a directory");
  }
  // This also creates the parent folders, so the save gets past that step and fails at the file
  // itself.
  std::filesystem::create_directories(home.file);  // the file's place is taken by a folder
  wsl::ScopedWslSettings scoped(home.settings());
  EXPECT_EQ(invoke(app, "orlim_wsl_save_record", record).error(),
            "could not write " + home.file.string() + ": is a directory");
}

TEST(WslRecord, SavingKeepsTheWslStatus) {
  RecordHome home;
  // The fake has a rule for Ubuntu only, and the settings name no distribution, so the name has to
  // come from the record file written below.
  home.fake.set_scenario(rules({rule({"-d", "Ubuntu", "-e", "sh", "-lc", "echo \"${ORLIM_HOME:-$HOME/.orlim}\""},
                                     {{"stdout", utf8("/home/me/.orlim\n")}})}));
  auto settings = home.settings();
  wsl::ScopedWslSettings scoped(settings);
  home.write("{\"step\":\"s\",\"distro\":\"Ubuntu\",\"attemptedAt\":\"t\"}");
  wsl::reset_wsl_bridge();
  // The settings list no existing folder, hence `homeMissing` although the shell printed a home.
  EXPECT_EQ(wsl::wsl_bridge_kind(wsl::probe_wsl_bridge()), "homeMissing") << "the recorded distro is used";
  FakeApp app;
  invoke(app, "orlim_wsl_save_record", {{"record", {{"step", "s"}, {"distro", "Debian"}, {"attemptedAt", "t"}}}});
  // Had the save dropped the kept status, this probe would go by the file, which now says Debian,
  // and the fake would count a second call.
  EXPECT_EQ(std::get<wsl::WslHome>(wsl::probe_wsl_bridge()).distro, "Ubuntu") << "still the kept record";
  EXPECT_EQ(home.fake.calls().size(), 1u);
  // This test has no fixture to reset the status, so it does so itself to keep it from later
  // tests.
  wsl::reset_wsl_bridge();
}
