/*
 * Tests the updater from its pure parts up to the whole plug-in. Version ordering, signature and
 * key parsing, manifest parsing, the URL rule, file replacement and the signed file name are
 * checked on their own, mostly as tables of inputs with a fragment of the expected error. The
 * fixture then runs the plug-in against a local HTTP server: publish sets the manifest and package
 * routes, "check" yields a handle, and "download" and "install" take that handle in this order. A
 * file in a temporary folder plays the installed executable, so its contents show whether an
 * update went through.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fixtures/updater/local_http_server.hpp"
#include "fixtures/updater/test_signer.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/semver.hpp"
#include "shell/updater/updater.hpp"
#include "shell/updater/updater_plugin.hpp"
#include "shell/updater/url_policy.hpp"
#include "support/fake_app.hpp"

namespace board::shell::updater {
namespace {

namespace fs = std::filesystem;
using test::CannedResponse;
using test::LocalHttpServer;
using test::TempDir;
using test::TestSigningKey;

using test::read_file;

void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

std::string line_of(const std::string& file, std::size_t index) {
  std::istringstream in(file);
  std::string l;
  for (std::size_t i = 0; i <= index; ++i) std::getline(in, l);
  return l;
}

// Swaps one line of a .sig file's text.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // at() throws for an index past the end, so a signature file with too few lines fails the test
  // instead of passing through unchanged.
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Covers the places where precedence differs from comparing text. In "beta.2" against "beta.11"
// the identifiers are numbers, so 2 < 11, while as text "11" would sort first. A pre-release sorts
// below its release, and build metadata after "+" does not count.
TEST(SemVer, PrecedenceTable) {
  using std::strong_ordering;
  const std::tuple<const char*, const char*, strong_ordering> cases[] = {
      {"1.6.1", "1.6.1", strong_ordering::equal},
      {"1.6.2", "1.6.1", strong_ordering::greater},
      {"1.10.0", "1.9.9", strong_ordering::greater},  // numbers, not text
      {"2.0.0", "1.99.99", strong_ordering::greater},
      {"1.7.0-rc.1", "1.7.0", strong_ordering::less},
      {"1.7.0-rc.1", "1.6.1", strong_ordering::greater},
      {"1.7.0-alpha", "1.7.0-alpha.1", strong_ordering::less},
      {"1.7.0-alpha.1", "1.7.0-alpha.beta", strong_ordering::less},
      {"1.7.0-beta.2", "1.7.0-beta.11", strong_ordering::less},
      {"1.7.0-rc.1", "1.7.0-beta.9", strong_ordering::greater},
      {"1.6.1+build.7", "1.6.1", strong_ordering::equal},
      {"v1.7.0", "1.7.0", strong_ordering::equal},
  };
  for (const auto& [a, b, expected] : cases) {
    auto x = parse_semver(a), y = parse_semver(b);
    ASSERT_TRUE(x && y) << a << " / " << b;
    EXPECT_EQ(compare(*x, *y), expected) << a << " vs " << b;
    // Swapping the operands must mirror the result: `0 <=> less` is `greater`, and equal stays
    // equal. This catches a comparison that is right in one direction only.
    EXPECT_EQ(compare(*y, *x), 0 <=> compare(*x, *y)) << b << " vs " << a;
  }
  // The refusals include too few or too many numbers, leading zeros (also in a numeric pre-release
  // identifier such as "01"), empty identifiers, a sign and leading white space.
  for (const char* bad : {"", "1.6", "1.6.1.2", "01.6.1", "1.6.1-", "1.6.1-01", "1.6.1+", "a.b.c", "1.6.1-rc..1",
                          "1.-6.1", " 1.6.1"})
    EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
}

// Each row changes one thing about a valid signature and names the stage that must refuse it: the
// file's form, the key id, the payload signature, or the global signature that covers the trusted
// comment.
TEST(Minisign, AcceptsOnlyWhatTheKeySignedUnchanged) {
  TestSigningKey key, other;
  const std::string payload = "the new board executable";
  auto public_key = parse_public_key(key.public_key());
  ASSERT_TRUE(public_key) << public_key.error();

  // A different key that carries the same id. It gets past the id comparison, so its row must be
  // refused by the signature itself, with "does not match" rather than "another key".
  TestSigningKey same_id_forger;
  same_id_forger.set_key_id(key.key_id());
  const std::string good = key.signature_file(payload);

  struct Case {
    const char* name;
    std::string payload;
    std::string sig_file;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"prehashed", payload, good, nullptr},
      {"plain", payload, key.signature_file(payload, false), nullptr},
      {"tampered payload", payload + "!", good, "does not match"},
      {"tampered payload, plain", "The new board executable", key.signature_file(payload, false), "does not match"},
      {"another key's id", payload, other.signature_file(payload), "another key"},
      {"another key under this key's id", payload, same_id_forger.signature_file(payload), "does not match"},
      {"tampered trusted comment", payload, with_line(good, 2, "trusted comment: timestamp:1800000000"),
       "trusted comment"},
      {"global signature of another signature", payload, with_line(good, 3, line_of(key.signature_file("x"), 3)),
       "trusted comment"},
      {"not a signature", payload, "untrusted comment: x\nnot base64 at all\n", "not a minisign signature"},
      {"truncated", payload, good.substr(0, good.find("trusted comment:") - 1), "not a minisign signature"},
  };
  for (const auto& c : cases) {
    // The whole .sig text goes in wrapped in Base64 once more, the same form the manifest's
    // `signature` field carries.
    auto result = verify_signature(*public_key, c.payload, test::to_base64(c.sig_file));
    if (!c.error) {
      EXPECT_TRUE(result) << c.name << ": " << result.error();
    } else {
      // ASSERT ends the test here, because error() may not be called on a result that holds a
      // value.
      ASSERT_FALSE(result) << c.name;
      EXPECT_NE(result.error().find(c.error), std::string::npos) << c.name << ": " << result.error();
    }
  }
  EXPECT_FALSE(verify_signature(*public_key, payload, "%%%"));
}

TEST(Minisign, PublicKeyForms) {
  TestSigningKey key;
  EXPECT_TRUE(parse_public_key(key.public_key()));
  // A key line with the full 2 + 8 + 32 = 42 bytes, so the row using it below is refused for its
  // missing comment line and not for its length or tag.
  const std::string key_line = test::to_base64("Ed" + std::string(8, 'k') + std::string(32, 'p'));
  // The two "Ed25519" rows fail for different reasons: "Ed" plus 20 bytes is 22 bytes and too
  // short, while "XX" plus 40 bytes has the right 42 but the wrong algorithm tag.
  const std::pair<std::string, const char*> bad[] = {
      {"", "not a minisign public key"},
      {"not base64!", "not Base64"},
      {test::to_base64("untrusted comment: k\n" + test::to_base64("Ed" + std::string(20, 'x')) + "\n"), "Ed25519"},
      {test::to_base64("untrusted comment: k\n" + test::to_base64("XX" + std::string(40, 'x')) + "\n"), "Ed25519"},
      {test::to_base64(key_line + "\n"), "not a minisign public key"},  // no comment line
  };
  for (const auto& [text, error] : bad) {
    auto k = parse_public_key(text);
    ASSERT_FALSE(k) << text;
    EXPECT_NE(k.error().find(error), std::string::npos) << k.error();
  }
}

TEST(Manifest, PicksThisPlatformsEntry) {
  // The wanted platform stands second, so a parser that took the first entry would return "s1" and
  // fail.
  const char* with = R"({"version":"1.7.0","notes":"Faster graphs","pub_date":"2025-01-01T00:00:00Z",
    "platforms":{"darwin-aarch64":{"url":"https://r/a.tar.gz","signature":"s1"},
                 "linux-x86_64":{"url":"https://r/orlim-board","signature":"s2"}}})";
  auto m = parse_manifest(with, "linux-x86_64");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "1.7.0");
  EXPECT_EQ(m->notes, "Faster graphs");
  ASSERT_TRUE(m->package);
  EXPECT_EQ(m->package->url, "https://r/orlim-board");
  EXPECT_EQ(m->package->signature, "s2");

  // A manifest without this platform still parses, with `package` empty. Turning that into an
  // error is left to the "check" command, as CheckFailuresAreErrors shows.
  auto without = parse_manifest(R"({"version":"1.7.0","platforms":{"windows-x86_64":{"url":"https://r/x","signature":"s"}}})",
                                "linux-x86_64");
  ASSERT_TRUE(without) << without.error();
  EXPECT_FALSE(without->package);
  EXPECT_FALSE(without->notes);

  // An empty `signature` is treated like a missing one, so an unsigned package is refused while
  // parsing, before anything is downloaded.
  const std::pair<const char*, const char*> bad[] = {
      {"not json", "not a JSON object"},
      {"[]", "not a JSON object"},
      {R"({"platforms":{}})", "no `version`"},
      {R"({"version":"1.7","platforms":{}})", "not a semantic version"},
      {R"({"version":"1.7.0"})", "no `platforms`"},
      {R"({"version":"1.7.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "no `url`"},
      {R"({"version":"1.7.0","platforms":{"linux-x86_64":{"url":"https://r/x","signature":""}}})", "no `signature`"},
  };
  for (const auto& [text, error] : bad) {
    auto r = parse_manifest(text, "linux-x86_64");
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().find(error), std::string::npos) << r.error();
  }
  // A NUL byte does not end the text: what follows it makes it no manifest.
  auto after_nul = parse_manifest(std::string(R"({"version":"1.7.0","platforms":{}})") + '\0' + "tail", "linux-x86_64");
  ASSERT_FALSE(after_nul);
  EXPECT_EQ(after_nul.error(), "the update manifest is not a JSON object");
}

TEST(UrlPolicy, HttpsOnlyExceptLoopbackInTestBuilds) {
  // The allowance changes the answer for a single row, the literal host 127.0.0.1. A host that
  // merely begins with those digits, one behind user information, and the name localhost stay
  // refused, so the rule must compare the parsed host and not a prefix. The scheme is matched
  // without regard to case.
  const std::tuple<const char*, bool, bool> cases[] = {
      // url, allowed without / with the loopback allowance
      {"https://releases.example.com/board/main/latest.json", true, true},
      {"HTTPS://releases.example.com/x", true, true},
      {"http://releases.example.com/main/latest.json", false, false},
      {"http://127.0.0.1:8080/main/latest.json", false, true},
      {"http://127.0.0.1.example.com/x", false, false},
      {"http://user@127.0.0.1/x", false, false},
      {"http://localhost/x", false, false},
      {"file:///usr/bin/orlim-board", false, false},
      {"https:///nohost", false, false},
      {"main/latest.json", false, false},
      {"", false, false},
  };
  for (const auto& [url, strict, loopback] : cases) {
    EXPECT_EQ(check_update_url(url, false).has_value(), strict) << url;
    EXPECT_EQ(check_update_url(url, true).has_value(), loopback) << url;
  }
}

TEST(ReplaceFile, SwapsInTheWholeNewFileExecutable) {
  TempDir dir;
  const auto target = dir.path() / "orlim-board";
  write_file(target, "old");
  ::chmod(target.c_str(), 0644);
  // The old file was set to 0644 above, so finding 0755 afterwards shows that the replacement sets
  // the mode itself and does not inherit it.
  ASSERT_TRUE(replace_file_atomically(target, "new executable"));
  EXPECT_EQ(read_file(target), "new executable");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no leftovers

  // The parent folder does not exist, so the new file can't be created; this must come back as an
  // error value, not as an exception.
  auto missing = replace_file_atomically(dir.path() / "no-such-dir" / "orlim-board", "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("could not create the update file"), std::string::npos);
}

TEST(UpdaterConfig, TestBuildsTakeTheEnvironmentOverride) {
  test::ScopedEnv endpoint("ORLIM_BOARD_UPDATER_ENDPOINT", "http://127.0.0.1:9/main/latest.json");
  test::ScopedEnv pubkey("ORLIM_BOARD_UPDATER_PUBKEY", "a2V5");
  // Read after both variables are set, since the override is taken during this call. ScopedEnv
  // puts the old values back when the test ends.
  auto c = UpdaterConfig::from_build();
  // These literals must be changed together with the version and platform that from_build reports.
  EXPECT_EQ(c.current_version, "1.6.1");
  EXPECT_EQ(c.target, "linux-x86_64");
#ifdef BOARD_TEST_HOOKS
  EXPECT_EQ(c.endpoint, "http://127.0.0.1:9/main/latest.json");
  EXPECT_EQ(c.pubkey, "a2V5");
  EXPECT_TRUE(c.allow_loopback_http);
#else
  EXPECT_FALSE(c.allow_loopback_http);
#endif
}

// The plug-in against a release host on 127.0.0.1.
struct UpdaterPluginTest : ::testing::Test {
  // Fills `config` but leaves `plugin` null, so a test can adjust the settings first. Each test
  // has to call make() before its first call().
  UpdaterPluginTest() {
    config.endpoint = server.url("/board/main/latest.json");
    config.pubkey = key.public_key();
    config.current_version = "1.6.1";
    config.target = "linux-x86_64";
    config.allow_loopback_http = true;
    config.install_path = dir.path() / "orlim-board";
    // Known contents, so a test can tell an untouched executable from a replaced one.
    write_file(*config.install_path, "the running 1.6.1");
  }

  // `signed_as` is the file name the package was signed as; by default the
  // offered version's.
  void publish(const std::string& version, const std::string& served_package, const std::string& signed_package,
               bool send_length = true, const std::string& package_path = "/download/orlim-board",
               std::string signed_as = "") {
    if (signed_as.empty()) signed_as = "orlim-board-" + version;
    // The signature is made over `signed_package` while the server delivers `served_package`;
    // passing two different texts imitates a package altered after signing. `signed_as` goes into
    // the signature separately, so the signed name can also disagree with `version`.
    Json manifest = {{"version", version},
                     {"notes", "What changed"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", server.url(package_path)},
                         {"signature", key.signature_as(signed_package, signed_as)}}}}}};
    server.route("/board/main/latest.json", {200, manifest.dump()});
    // The package is served at this fixed path. `package_path` changes just the address in the
    // manifest, so a test that passes another one must add a route for it.
    server.route("/download/orlim-board", {200, served_package, send_length});
  }

  // Takes the same entry point as a real plug-in call and blocks until the reply. The lambda may
  // capture by reference because call_and_wait runs it before returning.
  core::Reply call(const std::string& command, Json args = Json::object()) {
    return test::call_and_wait(
        [&](core::Invocation inv) { run_plugin_command(*plugin, command, std::move(inv), {}, app); }, command,
        std::move(args));
  }
  std::unique_ptr<Plugin> make() { return make_updater_plugin(config); }

  // Keeps the order of arrival. Messages pile up in `app` for the whole test, so calls that share
  // a channel number see each other's events.
  std::vector<Json> messages_on(std::uint64_t channel) const {
    std::vector<Json> out;
    for (const auto& [id, m] : app.channel_messages())
      if (id == channel) out.push_back(m);
    return out;
  }

  LocalHttpServer server;
  TestSigningKey key;
  TempDir dir;
  UpdaterConfig config;
  test::FakeApp app;
  // Declared last and therefore destroyed first, while the app and the server it works with still
  // exist.
  std::unique_ptr<Plugin> plugin;
};

TEST_F(UpdaterPluginTest, CheckReportsANewerVersionOnly) {
  plugin = make();
  publish("1.7.0", "pkg", "pkg");
  auto offer = call("check");
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ((*offer)["version"], "1.7.0");
  EXPECT_EQ((*offer)["currentVersion"], "1.6.1");
  EXPECT_EQ((*offer)["body"], "What changed");
  // The handle that "download" and "install" expect back as `rid`.
  EXPECT_TRUE((*offer)["rid"].is_number_unsigned());

  // "1.6.1-rc.2" counts as older, since a pre-release sorts below its release. No update is a
  // successful null reply, so callers can tell it from a failed check.
  for (const char* same_or_older : {"1.6.1", "1.6.0", "1.6.1-rc.2"}) {
    publish(same_or_older, "pkg", "pkg");
    auto none = call("check");
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->is_null()) << same_or_older;
  }
}

TEST_F(UpdaterPluginTest, CheckFailuresAreErrors) {
  plugin = make();
  // A newer version that ships nothing for this platform.
  server.route("/board/main/latest.json",
               {200, R"({"version":"1.7.0","platforms":{"darwin-aarch64":{"url":"https://r/x","signature":"s"}}})"});
  // The manifest itself is valid here and the version is newer; the missing platform entry alone
  // makes the check fail.
  auto no_entry = call("check");
  ASSERT_FALSE(no_entry);
  EXPECT_EQ(no_entry.error(), "the update manifest has no package for linux-x86_64");

  server.route("/board/main/latest.json", {503, "busy"});
  auto unavailable = call("check");
  ASSERT_FALSE(unavailable);
  EXPECT_NE(unavailable.error().find("HTTP 503"), std::string::npos) << unavailable.error();

  // A redirect may not leave HTTPS (here: the loopback allowance).
  server.route("/board/main/latest.json", {302, "", true, {{"Location", "http://localhost:1/main/latest.json"}}});
  // The redirect goes to localhost, which the URL rule refuses even with the allowance, so the
  // error shows that the rule is applied to redirect targets and not just to the configured
  // endpoint.
  auto downgraded = call("check");
  ASSERT_FALSE(downgraded);
  EXPECT_NE(downgraded.error().find("must use HTTPS"), std::string::npos) << downgraded.error();

  // A changed `config` is followed by a new make() each time, so that the plug-in under test is
  // built from the changed settings.
  config.endpoint.clear();
  plugin = make();
  EXPECT_EQ(call("check").error(), "no update endpoint is configured");

  config.endpoint = "http://example.com/main/latest.json";
  plugin = make();
  EXPECT_NE(call("check").error().find("must use HTTPS"), std::string::npos);

  // The working endpoint is put back so that the empty key is the one setting left to complain
  // about.
  config.endpoint = server.url("/board/main/latest.json");
  config.pubkey.clear();
  plugin = make();
  EXPECT_EQ(call("check").error(), "no update public key is configured");
}

TEST_F(UpdaterPluginTest, DownloadStreamsProgressThenInstallReplacesTheExecutable) {
  plugin = make();
  // 200 * 1024 + 17 = 204,817 bytes. The number is odd, so a power-of-two buffer can't divide it
  // and the last chunk is a short one.
  const std::string package(200 * 1024 + 17, 'x');  // several read chunks
  // The manifest names an address that redirects to the file.
  publish("1.7.0", package, package, true, "/download/latest");
  // The Location is a bare path, so the client has to resolve it against the address it asked.
  server.route("/download/latest", {302, "", true, {{"Location", "/download/orlim-board"}}});
  auto offer = call("check");
  ASSERT_TRUE(offer) << offer.error();
  const Json rid = (*offer)["rid"];

  // The handle is valid but has no verified package yet, so "install" must refuse instead of
  // writing an empty file.
  auto early = call("install", {{"rid", rid}});
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "the update has not been downloaded yet");

  // `onEvent` carries the channel number on which the progress messages arrive.
  auto done = call("download", {{"rid", rid}, {"onEvent", 7}});
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(done->is_null());
  // Read without waiting, so the test also requires the messages to have been sent before the
  // reply.
  auto events = messages_on(7);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"payload", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}, {"payload", nullptr}}));
  std::size_t received = 0;
  // Skips the first and last events, which are Started and Finished. Chunk sizes are not fixed,
  // but their sum must be the full 204,817 bytes. Writing `i + 1 < size` avoids subtracting from
  // an unsigned size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["payload"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(read_file(*config.install_path), "the running 1.6.1");  // downloading changes nothing

  // Uses the same handle again: the package kept from "download" is what gets written, and the
  // file must end up executable.
  auto installed = call("install", {{"rid", rid}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(*config.install_path), package);
  EXPECT_EQ(fs::status(*config.install_path).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
}

TEST_F(UpdaterPluginTest, ABadSignatureIsRefusedAndNothingInstalls) {
  plugin = make();
  // The version is newer and the signed name fits, so the differing bytes are the one reason for
  // the refusal.
  publish("1.7.0", "a tampered executable", "the signed executable");
  auto offer = call("check");
  ASSERT_TRUE(offer) << offer.error();
  const Json rid = (*offer)["rid"];

  // Both commands use the same handle. The second must again report the signature, which shows
  // that a refused download leaves the handle known.
  for (const char* command : {"download", "download_and_install"}) {
    auto refused = call(command, {{"rid", rid}, {"onEvent", 3}});
    ASSERT_FALSE(refused) << command;
    EXPECT_NE(refused.error().find("signature did not verify"), std::string::npos) << refused.error();
  }
  // Started and Progress are not ruled out, since the signature covers the whole package and can
  // be judged only once all of it has arrived. Finished must wait for that judgement.
  for (const auto& m : messages_on(3)) EXPECT_NE(m["event"], "Finished");
  // A refused package must not be kept, or "install" could write it later.
  EXPECT_EQ(call("install", {{"rid", rid}}).error(), "the update has not been downloaded yet");
  EXPECT_EQ(read_file(*config.install_path), "the running 1.6.1");
}

TEST(SignedIdentity, TheSignedFileMustBeTheOfferedVersionAndNewer) {
  struct Case {
    const char* comment;
    const char* offered;
    const char* error;  // a part of the refusal; null: accepted
  };
  // The trusted comment is split at tabs, and the `file:` field must name orlim-board followed by
  // exactly the offered version. So "1.7.0+b.1" does not fit an offer of "1.7.0+b.2", although
  // both have equal precedence. A name that fits is still refused unless its version is above the
  // running 1.6.1.
  const Case cases[] = {
      {"timestamp:1700000000\tfile:orlim-board-1.7.0\thashed", "1.7.0", nullptr},
      {"file:orlim-board-1.7.0-rc.2", "1.7.0-rc.2", nullptr},
      {"timestamp:1\tfile:orlim-board-1.0.0", "99.0.0", "signed as orlim-board-1.0.0, but the manifest offers version 99.0.0"},
      {"timestamp:1\tfile:orlim-board-1.6.0", "1.6.0", "not newer than the running 1.6.1"},
      {"timestamp:1\tfile:orlim-board-1.6.1", "1.6.1", "not newer than the running 1.6.1"},
      {"timestamp:1\tfile:orlim-board-1.6.1-rc.1", "1.6.1-rc.1", "not newer"},
      {"timestamp:1\tfile:orlim-board-1.7.0+b.1", "1.7.0+b.2", "manifest offers"},
      {"timestamp:1\tfile:orlim-board-1.7.0", "1.7.0-rc.1", "manifest offers"},
      {"timestamp:1\tfile:orlim-board", "1.7.0", "not as orlim-board-<version>"},
      {"timestamp:1\tfile:other-1.7.0", "1.7.0", "not as orlim-board-<version>"},
      {"timestamp:1\tfile:orlim-board-1.7.0.exe", "1.7.0", "not as orlim-board-<version>"},
      {"timestamp:1700000000", "1.7.0", "names no file"},
      {"timestamp:1 file:orlim-board-1.7.0", "1.7.0", "names no file"},  // the field is its own
  };
  for (const auto& c : cases) {
    auto result = check_signed_identity(c.comment, c.offered, "1.6.1");
    if (!c.error) {
      EXPECT_TRUE(result) << c.comment << ": " << result.error();
    } else {
      ASSERT_FALSE(result) << c.comment;
      // All refusals share this opening, so the table holds just the part that tells them apart.
      EXPECT_TRUE(result.error().starts_with("refusing the update: ")) << result.error();
      EXPECT_NE(result.error().find(c.error), std::string::npos) << c.comment << ": " << result.error();
    }
  }
}

// A manifest claiming a far newer version that serves an older build, signed
// by the real key as what it is: refused, and the executable stays.
TEST_F(UpdaterPluginTest, AnOlderSignedBuildUnderANewerManifestIsRefused) {
  plugin = make();
  struct Case {
    const char* offered;
    const char* signed_as;
    const char* error;
  };
  const Case cases[] = {
      {"99.0.0", "orlim-board-1.0.0", "but the manifest offers version 99.0.0"},
      {"1.7.0", "orlim-board-1.6.1", "but the manifest offers version 1.7.0"},
      {"1.7.0", "orlim-board", "not as orlim-board-<version>"},
  };
  for (const auto& c : cases) {
    // The same text is served and signed, so the signature verifies and the refusal must come from
    // the name in the trusted comment.
    publish(c.offered, "the old build", "the old build", true, "/download/orlim-board", c.signed_as);
    // Each round needs its own check, since the handle belongs to the manifest published just
    // before.
    auto offer = call("check");
    ASSERT_TRUE(offer) << offer.error();
    auto refused = call("download_and_install", {{"rid", (*offer)["rid"]}, {"onEvent", 5}});
    ASSERT_FALSE(refused) << c.signed_as;
    EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
    // The refused build must not remain available under its handle for a later install.
    EXPECT_EQ(call("install", {{"rid", (*offer)["rid"]}}).error(), "the update has not been downloaded yet");
  }
  EXPECT_EQ(read_file(*config.install_path), "the running 1.6.1");
}

TEST_F(UpdaterPluginTest, DownloadAndInstallWithoutAContentLength) {
  plugin = make();
  publish("1.7.0", "new build", "new build", /*send_length=*/false);
  auto offer = call("check");
  ASSERT_TRUE(offer) << offer.error();
  auto done = call("download_and_install", {{"rid", (*offer)["rid"]}, {"onEvent", 9}});
  ASSERT_TRUE(done) << done.error();
  auto events = messages_on(9);
  ASSERT_FALSE(events.empty());
  // Without a Content-Length the total is unknown: Started still comes first but carries null, so
  // a progress display can't count on having a total.
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"payload", {{"contentLength", nullptr}}}}));
  EXPECT_EQ(events.back()["event"], "Finished");
  EXPECT_EQ(read_file(*config.install_path), "new build");
}

TEST_F(UpdaterPluginTest, HandlesAndArguments) {
  plugin = make();
  publish("1.7.0", "pkg", "pkg");
  auto first = call("check");
  auto second = call("check");
  ASSERT_TRUE(first && second);
  // A new check replaces the earlier handle.
  EXPECT_EQ(call("download", {{"rid", (*first)["rid"]}, {"onEvent", 1}}).error(),
            "unknown update handle: " + (*first)["rid"].dump());
  // Uses the live handle, so the missing channel is what the command reports.
  EXPECT_EQ(call("download", {{"rid", (*second)["rid"]}}).error(), "missing channel argument `onEvent`");
  EXPECT_EQ(call("install", Json::object()).error(), "missing update handle argument `rid`");
  EXPECT_NE(call("close", {{"rid", 1}}).error().find("not supported"), std::string::npos);
}

}  // namespace
}  // namespace board::shell::updater
