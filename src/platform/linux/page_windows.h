// Page windows on a machine without a display: each window is a record, its page is served by
// the page channel (the bridge server) and connected by whoever opens its address. Events go to
// the pages connected for the window's label; closing a window disconnects its pages.
#pragma once

#include "platform/page_windows.h"

namespace morvane {

class HeadlessPageWindows : public MemoryPageWindows {
 public:
  // `channel` outlives this object.
  explicit HeadlessPageWindows(PageChannel& channel) : channel_(channel) {}

 protected:
  void deliver(std::string_view label, std::string_view event,
               const nlohmann::ordered_json& payload) override {
    channel_.send_event(label, event, payload);
  }
  std::string address_of(std::string_view label, std::string_view url) const override {
    return channel_.page_address(label, url);
  }
  void on_closed(std::string_view label) override { channel_.close_pages(label); }

 private:
  PageChannel& channel_;
};

}  // namespace morvane
