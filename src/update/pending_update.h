// The one place where a downloaded, signature-verified update waits to be installed, and the
// public view of it (`UpdateInfo`) that the pages see as `update_ready`.
//
// Thread safety: the slot has its own mutex, held only to copy, replace or take the content;
// never across network traffic, verification or the installer start.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/updater_install.h"

namespace morvane {

struct UpdateInfo {
  std::string version;
  std::string notes;  // empty when the feed has none

  bool operator==(const UpdateInfo&) const = default;
};

// {"version": …, "notes": …} in this order.
nlohmann::ordered_json update_info_to_json(const UpdateInfo& info);

struct PendingUpdateContent {
  UpdateRelease release;  // what the installer needs
  UpdateInfo info;
  std::string package;  // the whole verified installer file
};

class PendingUpdate {
 public:
  // Replaces (and frees) any older content.
  void store(PendingUpdateContent content);
  // Takes the content out, leaving the slot empty.
  std::optional<PendingUpdateContent> take();
  // Puts a taken update back, unless a newer one arrived meanwhile.
  void restore(PendingUpdateContent content);
  std::optional<UpdateInfo> info() const;

 private:
  mutable std::mutex mu_;
  std::optional<PendingUpdateContent> content_;
};

// A copy of the pending update's version and notes, or none when the slot is empty.
std::optional<UpdateInfo> pending_update_info(const PendingUpdate& slot);

}  // namespace morvane
