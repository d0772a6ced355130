// Simulated dialogs: each dialog takes the next answer the test scripted for its kind; with none
// left the user cancels. Every request is recorded with its options.
#pragma once

#include <deque>
#include <mutex>
#include <variant>

#include "platform/dialogs.h"

namespace morvane::sim {

using DialogRequest = std::variant<OpenDialogOptions, SaveDialogOptions, MessageBoxOptions>;

class SimDialogs : public Dialogs {
 public:
  Result<std::vector<std::filesystem::path>> open(const OpenDialogOptions& options) override;
  Result<std::optional<std::filesystem::path>> save(const SaveDialogOptions& options) override;
  bool message(const MessageBoxOptions& options) override;

  void answer_open(std::vector<std::filesystem::path> paths);   // empty: cancel
  void answer_save(std::optional<std::filesystem::path> path);  // nothing: cancel
  void answer_message(bool ok);
  // The next file dialog (open or save) fails with this text instead of answering.
  void fail_next(std::string error);

  std::vector<DialogRequest> requests() const;

 private:
  mutable std::mutex mu_;
  std::deque<std::vector<std::filesystem::path>> open_answers_;
  std::deque<std::optional<std::filesystem::path>> save_answers_;
  std::deque<bool> message_answers_;
  std::string next_error_;
  std::vector<DialogRequest> requests_;
};

}  // namespace morvane::sim
