// The X11 CLIPBOARD selection as text. A thread of its own holds a connection and a hidden
// window: it owns the selection while the program's text is on the clipboard (serving TARGETS,
// UTF8_STRING, STRING and TEXT), asks the owner for the text otherwise, and counts the changes of
// the selection that XFixes reports as the sequence number (the program's own changes counted
// once, when it makes them). Without a display the clipboard holds nothing and writes fail.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clipboard.h"

namespace morvane::linux_os {

class X11Clipboard : public Clipboard {
 public:
  X11Clipboard();
  ~X11Clipboard() override;  // stops and joins the thread; the program's text leaves the clipboard

  uint32_t sequence() override;
  std::optional<std::string> text() override;
  Status set_text(std::string_view text) override;
  Status clear() override;

  struct Owner;  // the state of the selection thread

 private:
  // Runs `job` on the selection thread and waits for it.
  template <class R>
  R on_thread(std::function<R(Owner&)> job, R fallback);
  void run();

  std::atomic<uint32_t> sequence_{1};
  std::mutex mu_;
  std::deque<std::function<void(Owner&)>> jobs_;
  int wake_fd_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Owner> owner_;
  std::thread thread_;
};

}  // namespace morvane::linux_os
