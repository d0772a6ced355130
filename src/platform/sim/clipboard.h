// Simulated clipboard: text or nothing (or something that is not text), a sequence number that
// moves on every change, and every change recorded with the fake clock's time.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "util/clock.h"

namespace morvane::sim {

class SimClipboard : public Clipboard {
 public:
  explicit SimClipboard(Clock& clock) : clock_(clock) {}

  uint32_t sequence() override;
  std::optional<std::string> text() override;
  Status set_text(std::string_view text) override;
  Status clear() override;

  struct Change {
    SteadyTime at;
    std::optional<std::string> text;  // none: emptied or not text
  };
  // Another program puts text (or, with none, an image) on the clipboard.
  void user_copies(std::optional<std::string> text);
  void fail_writes_with(std::string error);  // "" ends the failures
  std::vector<Change> changes() const;       // every change, in order

 private:
  void change(std::optional<std::string> text);

  Clock& clock_;
  mutable std::mutex mu_;
  std::optional<std::string> text_;
  uint32_t sequence_ = 1;
  std::string error_;
  std::vector<Change> changes_;
};

}  // namespace morvane::sim
