/*
 * Holds the clipboard text in memory; program writes and user copies both go through change(),
 * which keeps the text, the sequence number and the log in step and needs mu_ held by its caller.
 */
#include "platform/sim/clipboard.h"

namespace morvane::sim {

uint32_t SimClipboard::sequence() {
  std::lock_guard lock(mu_);
  return sequence_;
}

std::optional<std::string> SimClipboard::text() {
  std::lock_guard lock(mu_);
  return text_;
}

Status SimClipboard::set_text(std::string_view text) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  change(std::string(text));
  return {};
}

Status SimClipboard::clear() {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  change(std::nullopt);
  return {};
}

void SimClipboard::user_copies(std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  // Ignores error_, so other programs can still copy while the program's own writes fail.
  change(std::move(text));
}

void SimClipboard::fail_writes_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

std::vector<SimClipboard::Change> SimClipboard::changes() const {
  std::lock_guard lock(mu_);
  return changes_;
}

void SimClipboard::change(std::optional<std::string> text) {
  text_ = text;
  // Moves even when the new text equals the old.
  ++sequence_;
  changes_.push_back({clock_.now(), std::move(text)});
}

}  // namespace morvane::sim
