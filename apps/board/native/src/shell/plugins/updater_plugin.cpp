// The update plug-in: check the manifest, download the signed package with
// progress over a channel, install it over the running executable.
#include <map>
#include <memory>
#include <mutex>

#include "core/command_args.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/updater/updater.hpp"
#include "shell/updater/updater_plugin.hpp"

namespace board::shell {

namespace {

using updater::UpdateOffer;
using updater::UpdaterConfig;
using updater::VerifiedPackage;

// One offered update and what has been downloaded for it.
struct Update {
  explicit Update(UpdateOffer o) : offer(std::move(o)) {}
  // Const from construction on, so it is read without the mutex.
  const UpdateOffer offer;
  // Guards `busy` and `package`. It is held for short reads and writes, not across a download or
  // an install.
  std::mutex mutex;
  bool busy = false;
  // Null until a download succeeds, and null again once a new download starts or an install
  // succeeds.
  std::shared_ptr<const VerifiedPackage> package;
};

// The page holds one update handle at a time (the dialog's), so a new check
// drops the older ones and their downloaded bytes.
class UpdateStore {
 public:
  // Handles are not reused: the first check gets 1, the next gets 2, and find(1) then answers
  // null. A job already running on a dropped update holds its own shared pointer, so clearing the
  // map does not destroy the update under it.
  std::uint64_t add(UpdateOffer offer) {
    std::lock_guard lock(mutex_);
    updates_.clear();
    const auto rid = next_rid_++;
    updates_.emplace(rid, std::make_shared<Update>(std::move(offer)));
    return rid;
  }
  // Null for a handle that was dropped or never given out. The shared pointer keeps the update
  // alive after the lock is released.
  std::shared_ptr<Update> find(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = updates_.find(rid);
    return it == updates_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Update>> updates_;
  std::uint64_t next_rid_ = 1;
};

// Clears an update's busy mark when its job ends, however it ends.
class BusyMark {
 public:
  // The caller must already have set `busy`, as fetch does; this class just clears it.
  explicit BusyMark(std::shared_ptr<Update> u) : update_(std::move(u)) {}
  ~BusyMark() {
    std::lock_guard lock(update_->mutex);
    update_->busy = false;
  }
  // A copy would clear the mark when the first of the two ends, while the job still runs.
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  std::shared_ptr<Update> update_;
};

// Drops the decoder's error, so a missing and a malformed value look alike and the caller words
// its own message.
std::optional<std::uint64_t> unsigned_arg(const core::Invocation& call, const char* key) {
  auto v = core::CommandArgs(call).unsigned_integer(key);
  if (!v) return std::nullopt;
  return *v;
}

Json offer_json(std::uint64_t rid, const UpdateOffer& offer) {
  return Json{{"rid", rid},
              {"version", offer.version},
              {"currentVersion", offer.current_version},
              {"body", offer.notes ? Json(*offer.notes) : Json(nullptr)}};
}

// Takes its own reference to the package under the lock, then installs without the lock. A failed
// install keeps the package, so it can be tried again without a new download.
std::expected<void, std::string> install_into(Update& update, const UpdaterConfig& config) {
  std::shared_ptr<const VerifiedPackage> package;
  {
    std::lock_guard lock(update.mutex);
    package = update.package;
  }
  if (!package) return std::unexpected("the update has not been downloaded yet");
  if (auto ok = updater::install_update(config, *package); !ok) return ok;
  std::lock_guard lock(update.mutex);
  update.package.reset();  // now on disk
  return {};
}

// The old package goes first, so after a failed download there is nothing to install. "Finished"
// is sent once the new package is stored; a failure sends no such event and reaches the page as
// the command's error.
std::expected<void, std::string> download_into(Update& update, const UpdaterConfig& config, std::uint64_t channel,
                                               core::AppHandle& app) {
  {
    std::lock_guard lock(update.mutex);
    update.package.reset();
  }
  auto package = updater::download_update(
      config, update.offer,
      {[&](std::optional<std::uint64_t> length) {
         app.send_channel(channel, {{"event", "Started"},
                                    {"payload", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
       },
       [&](std::size_t n) {
         app.send_channel(channel, {{"event", "Progress"}, {"payload", {{"chunkLength", n}}}});
       }});
  if (!package) return std::unexpected(package.error());
  {
    std::lock_guard lock(update.mutex);
    update.package = std::make_shared<const VerifiedPackage>(std::move(*package));
  }
  app.send_channel(channel, {{"event", "Finished"}, {"payload", nullptr}});
  return {};
}

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterConfig config) : config_(std::move(config)) {}
  std::string_view name() const override { return "updater"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  Prepared check(const PluginCall&) const {
    if (config_.endpoint.empty()) return core::Reply(std::unexpected("no update endpoint is configured"));
    // The job holds a copy of the configuration and a share of the store, so it does not reach
    // back into the plug-in from the pool thread.
    return BlockingJob([config = config_, store = store_]() -> core::Reply {
      auto offer = updater::check_for_update(config);
      if (!offer) return std::unexpected(offer.error());
      // No newer version is a success with a null answer, and the store keeps the handle it had.
      if (!*offer) return nullptr;
      // The store gets a copy of the offer, because offer_json still reads the original.
      return offer_json(store->add(**offer), **offer);
    });
  }

  // Serves three commands through two flags: download, install, or both in that order under a
  // single busy mark. Arguments and handle are checked before the mark is set, so a refused call
  // leaves no mark behind.
  Prepared fetch(const PluginCall& in, bool download, bool install) const {
    auto rid = unsigned_arg(in.call, "rid");
    if (!rid) return core::Reply(std::unexpected("missing update handle argument `rid`"));
    std::optional<std::uint64_t> channel;
    // A plain install reports no progress and needs no channel, so `channel` has a value exactly
    // when `download` is set.
    if (download) {
      channel = unsigned_arg(in.call, "onEvent");
      if (!channel) return core::Reply(std::unexpected("missing channel argument `onEvent`"));
    }
    auto update = store_->find(*rid);
    if (!update) return core::Reply(std::unexpected("unknown update handle: " + std::to_string(*rid)));
    {
      // Test and set happen under one lock, so two calls cannot both pass. The second is refused,
      // not queued.
      std::lock_guard lock(update->mutex);
      if (update->busy) return core::Reply(std::unexpected("the update is already being downloaded or installed"));
      update->busy = true;
    }
    return BlockingJob([update, config = config_, channel, download, install, &app = in.app]() -> core::Reply {
      // Comes before any work, so an early return or an exception also clears the mark.
      BusyMark mark(update);
      // A failed download returns here, so the install step is not reached.
      if (download)
        if (auto ok = download_into(*update, config, *channel, app); !ok) return std::unexpected(ok.error());
      if (install)
        if (auto ok = install_into(*update, config); !ok) return std::unexpected(ok.error());
      return nullptr;
    });
  }

  const UpdaterConfig config_;
  std::shared_ptr<UpdateStore> store_ = std::make_shared<UpdateStore>();
  const std::vector<PluginCommand> commands_{
      PluginCommand::blocking("check", [this](const PluginCall& in) { return check(in); }),
      PluginCommand::blocking("download", [this](const PluginCall& in) { return fetch(in, true, false); }),
      PluginCommand::blocking("install", [this](const PluginCall& in) { return fetch(in, false, true); }),
      PluginCommand::blocking("download_and_install", [this](const PluginCall& in) { return fetch(in, true, true); }),
  };
};

}  // namespace

// Lets a caller supply the configuration; the overload without arguments takes the one from the
// build.
std::unique_ptr<Plugin> make_updater_plugin(updater::UpdaterConfig config) {
  return std::make_unique<UpdaterPlugin>(std::move(config));
}
std::unique_ptr<Plugin> make_updater_plugin() { return make_updater_plugin(updater::UpdaterConfig::from_build()); }

}  // namespace board::shell
