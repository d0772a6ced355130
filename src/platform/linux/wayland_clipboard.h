// The clipboard in a Wayland session through the compositor's data-control protocol (wlroots
// compositors), which lets a program without a focused window read and set the selection. The
// connection's thread follows every selection change (each one moves the sequence) and, while
// the program's text is on the clipboard, hands it to programs that ask for it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/linux/wayland_connection.h"

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace morvane::linux_os {

class WaylandClipboard : public Clipboard {
 public:
  // Follows the seat's selection; an error when the compositor offers no data control.
  static Result<std::unique_ptr<WaylandClipboard>> open(WaylandConnection& connection);
  ~WaylandClipboard() override;  // the program's text leaves the clipboard

  uint32_t sequence() override { return sequence_.load(); }
  std::optional<std::string> text() override;
  Status set_text(std::string_view text) override;
  Status clear() override;

  // The protocol's events, on the connection's thread.
  void offered(zwlr_data_control_offer_v1* offer);
  void offer_type(zwlr_data_control_offer_v1* offer, const char* mime);
  void selected(zwlr_data_control_offer_v1* offer);
  void unused(zwlr_data_control_offer_v1* offer);
  void asked(int fd);
  void cancelled(zwlr_data_control_source_v1* source);
  void finished();

 private:
  explicit WaylandClipboard(WaylandConnection& connection) : connection_(connection) {}
  Status select(wl_display* display, zwlr_data_control_source_v1* source);
  void drop_offer(zwlr_data_control_offer_v1* offer);

  WaylandConnection& connection_;
  std::atomic<uint32_t> sequence_{0};
  // The rest is used on the connection's thread only.
  zwlr_data_control_device_v1* device_ = nullptr;
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers_;  // with their types
  zwlr_data_control_offer_v1* selection_ = nullptr;  // none: the clipboard is empty
  zwlr_data_control_source_v1* source_ = nullptr;    // while the program's text is the selection
  std::string own_text_;
};

}  // namespace morvane::linux_os
