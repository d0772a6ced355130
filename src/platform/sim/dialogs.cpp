/*
 * Plays the user at file dialogs and message boxes: the test queues answers beforehand, one queue
 * per kind, and each call takes the front one and returns at once. Calls of all three kinds go
 * into a single log before an answer is sought, so it shows their order across kinds and includes
 * cancelled and failed ones.
 */
#include "platform/sim/dialogs.h"

namespace morvane::sim {

namespace fs = std::filesystem;

Result<std::vector<fs::path>> SimDialogs::open(const OpenDialogOptions& options) {
  std::lock_guard lock(mu_);
  requests_.emplace_back(options);
  // The exchange empties the text as it is returned, so the failure strikes once and a queued
  // answer stays for the next call.
  if (!next_error_.empty()) return err(std::exchange(next_error_, ""));
  if (open_answers_.empty()) return std::vector<fs::path>{};
  std::vector<fs::path> answer = std::move(open_answers_.front());
  open_answers_.pop_front();
  return answer;
}

Result<std::optional<fs::path>> SimDialogs::save(const SaveDialogOptions& options) {
  std::lock_guard lock(mu_);
  requests_.emplace_back(options);
  if (!next_error_.empty()) return err(std::exchange(next_error_, ""));
  if (save_answers_.empty()) return std::optional<fs::path>{};
  std::optional<fs::path> answer = std::move(save_answers_.front());
  save_answers_.pop_front();
  return answer;
}

bool SimDialogs::message(const MessageBoxOptions& options) {
  std::lock_guard lock(mu_);
  requests_.emplace_back(options);
  // next_error_ is not looked at here, so it waits for the next file dialog.
  if (message_answers_.empty()) return false;
  bool answer = message_answers_.front();
  message_answers_.pop_front();
  return answer;
}

void SimDialogs::answer_open(std::vector<fs::path> paths) {
  std::lock_guard lock(mu_);
  open_answers_.push_back(std::move(paths));
}

void SimDialogs::answer_save(std::optional<fs::path> path) {
  std::lock_guard lock(mu_);
  save_answers_.push_back(std::move(path));
}

void SimDialogs::answer_message(bool ok) {
  std::lock_guard lock(mu_);
  message_answers_.push_back(ok);
}

void SimDialogs::fail_next(std::string error) {
  std::lock_guard lock(mu_);
  next_error_ = std::move(error);
}

std::vector<DialogRequest> SimDialogs::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

}  // namespace morvane::sim
