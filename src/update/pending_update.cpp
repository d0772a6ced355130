/*
 * Holds at most one downloaded update in a mutex-guarded slot. store fills it, take empties it for
 * an installation, restore refills it after a failed one, and info copies out only the short
 * description, not the package.
 */
#include "update/pending_update.h"

namespace morvane {

nlohmann::ordered_json update_info_to_json(const UpdateInfo& info) {
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  v["version"] = info.version;
  v["notes"] = info.notes;
  return v;
}

void PendingUpdate::store(PendingUpdateContent content) {
  std::optional<PendingUpdateContent> old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(content_, std::move(content));
  }
  // The old package (possibly hundreds of MiB) is freed outside the lock.
}

std::optional<PendingUpdateContent> PendingUpdate::take() {
  std::lock_guard lock(mu_);
  // exchange also disengages the slot; a plain move would leave it engaged, and info would still
  // report an update.
  return std::exchange(content_, std::nullopt);
}

void PendingUpdate::restore(PendingUpdateContent content) {
  std::lock_guard lock(mu_);
  if (!content_) content_ = std::move(content);
}

std::optional<UpdateInfo> PendingUpdate::info() const {
  std::lock_guard lock(mu_);
  if (!content_) return std::nullopt;
  return content_->info;
}

std::optional<UpdateInfo> pending_update_info(const PendingUpdate& slot) {
  return slot.info();
}

}  // namespace morvane
