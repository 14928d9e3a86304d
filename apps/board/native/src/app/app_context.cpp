/*
 * Fills in the fixed application context: names, one window, the icons, the plugin settings, and
 * pointers to the embedded assets and the standard grants. The thread body names its thread first
 * and then returns what the builder makes.
 */
#include "app/app_context.hpp"

#include "core/fatal.hpp"

namespace board::app {

shell::AppContext generate_context(const shell::AssetTable& assets) {
  shell::AppContext ctx;
  auto& c = ctx.config;
  c.product_name = "Orlim";
  c.main_program_name = "Orlim";
  c.version = kVersion;
  c.identifier = kIdentifier;
  c.windows.push_back(shell::WindowConfig{"main", "index.html", "Orlim", 1280, 832, 900, 600, true});
  c.dev_server_url = "http://localhost:1430/";
  c.frontend_folder = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.plugins = Json::object();
  c.plugins["deep-link"] = {{"desktop", {{"schemes", {"orlim"}}}}};
  c.plugins["updater"] = {{"endpoints", Json::array({BOARD_UPDATER_ENDPOINT})}, {"pubkey", BOARD_UPDATER_PUBKEY}};
  // Only the address is kept, so the asset table must outlive the returned context.
  ctx.assets = &assets;
  ctx.package = {"Orlim", kVersion, "Nobex", "orlim orchestrator UI", "board"};
  ctx.grants = &shell::GrantTable::standard();
  // An empty origin is left out, so the list never gains a blank entry here.
  if (std::string_view(BOARD_CRASH_REPORT_ORIGIN).size() > 0) ctx.connect_origins.push_back(BOARD_CRASH_REPORT_ORIGIN);
  return ctx;
}

shell::AppContext context_thread(const shell::AssetTable& assets) {
  core::set_thread_name("generated-app-context");
#ifdef BOARD_TEST_HOOKS
  if (std::getenv("ORLIM_BOARD_TEST_FAIL_CONTEXT")) core::fatal("forced failure of the application context");
#endif
  return generate_context(assets);
}

}  // namespace board::app
