/*
 * Tests the page windows in two forms. SimPageWindows keeps window records, a log of requests and
 * the sent events in memory, so a test makes calls and then reads back what they changed.
 * HeadlessPageWindows hands events and closes to a PageChannel, for which RecordingChannel stands
 * in here and logs what arrives. In both forms a window has to be created before requests on its
 * label succeed.
 */
#include <gtest/gtest.h>

#include "platform/linux/page_windows.h"
#include "platform/sim/page_windows.h"
#include "web/app_context.h"
#include "web/window_placement.h"

namespace morvane {
namespace {

using json = nlohmann::ordered_json;

TEST(PageWindows, RequestsChangeTheWindowRecords) {
  sim::SimPageWindows windows;
  ASSERT_TRUE(windows.create(main_window_definition()));
  ASSERT_TRUE(windows.create(indicator_window_definition()));
  // A label can exist once, so the second create fails. It still appears in the request log below.
  EXPECT_FALSE(windows.create(main_window_definition()));
  // A new window starts hidden. The star reads the answer itself; without it, as for "badge"
  // further down, the check is whether the window could be asked at all.
  EXPECT_FALSE(*windows.is_visible("main"));

  EXPECT_TRUE(windows.show("main"));
  EXPECT_TRUE(windows.unminimize("main"));
  EXPECT_TRUE(windows.set_focus("main"));
  EXPECT_TRUE(*windows.is_visible("main"));
  EXPECT_TRUE(windows.record("main")->focused);

  // The indicator never takes the focus.
  EXPECT_TRUE(windows.show("indicator"));
  // The request reports success although the focus stays on main, so a caller can't tell from the
  // result that nothing moved.
  EXPECT_TRUE(windows.set_focus("indicator"));
  EXPECT_FALSE(windows.record("indicator")->focused);
  EXPECT_TRUE(windows.record("main")->focused);

  EXPECT_TRUE(windows.set_size("indicator", {150, 56}));
  EXPECT_TRUE(windows.set_position("indicator", {10, 20}));
  EXPECT_TRUE(windows.set_ignore_cursor_events("indicator", true));
  auto indicator = *windows.record("indicator");
  EXPECT_EQ(indicator.size, (LogicalSize{150, 56}));
  EXPECT_EQ(indicator.position, (PhysicalPosition{10, 20}));
  EXPECT_TRUE(indicator.ignore_cursor_events);

  EXPECT_TRUE(windows.hide("main"));
  EXPECT_FALSE(*windows.is_visible("main"));
  EXPECT_FALSE(windows.show("badge"));
  EXPECT_FALSE(windows.is_visible("badge"));
  // The log keeps requests in call order, including the refused "create main" and "show badge".
  // Queries such as is_visible leave no entry.
  EXPECT_EQ(windows.requests(),
            (std::vector<std::string>{
                "create main", "create indicator", "create main", "show main", "unminimize main",
                "set_focus main", "show indicator", "set_focus indicator", "set_size indicator",
                "set_position indicator", "set_ignore_cursor_events indicator", "hide main",
                "show badge"}));
}

TEST(PageWindows, FailedRequestsChangeNothing) {
  sim::SimPageWindows windows;
  ASSERT_TRUE(windows.create(main_window_definition()));
  // Set after the first create, because from here on create fails as well as show.
  windows.fail_requests_with("no display");
  auto shown = windows.show("main");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "no display");
  EXPECT_FALSE(*windows.is_visible("main"));
  EXPECT_FALSE(windows.create(badge_window_definition()));
  EXPECT_FALSE(windows.exists("badge"));
}

TEST(PageWindows, CloseRequestsGoThroughTheHandler) {
  sim::SimPageWindows windows;
  ASSERT_TRUE(windows.create(main_window_definition()));
  ASSERT_TRUE(windows.create(badge_window_definition()));
  // The event comes by reference so that request_close can see prevent_close after the handler
  // returns. Main is hidden and kept; badge passes through untouched and is closed.
  windows.set_window_event_handler([&windows](WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::CloseRequested && e.label == "main") {
      e.prevent_close = true;
      (void)windows.hide("main");
    }
  });
  // Main must be visible first, or finding it hidden afterwards would not prove that the handler
  // ran.
  ASSERT_TRUE(windows.show("main"));
  windows.request_close("main");
  windows.request_close("badge");
  EXPECT_TRUE(windows.exists("main"));
  EXPECT_FALSE(*windows.is_visible("main"));
  EXPECT_FALSE(windows.exists("badge"));
}

TEST(PageWindows, EventsReachPagesAndHostListeners) {
  sim::SimPageWindows windows;
  std::vector<json> heard;
  windows.listen("state", [&heard](const json& p) { heard.push_back(p); });
  windows.emit("state", {{"phase", 1}});
  windows.emit_to("main", "go", "meetings");
  windows.emit_to("indicator", "state", 2);  // to one window: not the host's listeners
  windows.emit("state", 3);
  // The host hears 1 and 3 of the three "state" events; the one with payload 2 went to the
  // indicator alone.
  EXPECT_EQ(heard, (std::vector<json>{{{"phase", 1}}, 3}));
  auto sent = windows.sent_events();
  ASSERT_EQ(sent.size(), 4u);
  // An empty label in the record marks an event sent to all windows. Sends are recorded even
  // though this test creates no window.
  EXPECT_EQ(sent[0].label, "");
  EXPECT_EQ(sent[1].label, "main");
  EXPECT_EQ(sent[1].event, "go");
  EXPECT_EQ(sent[1].payload, "meetings");
  EXPECT_EQ(windows.sent_events("state").size(), 3u);
}

TEST(PageWindows, DroppedFilesReachOnlyWindowsThatTakeDrops) {
  sim::SimPageWindows windows;
  WindowDefinition no_drops = badge_window_definition();
  no_drops.drag_drop_enabled = false;
  ASSERT_TRUE(windows.create(main_window_definition()));
  ASSERT_TRUE(windows.create(no_drops));
  // One drop produces two events, enter and then drop, and both paths travel in a single payload.
  windows.drop_files("main", {"/home/u/a.mp4", "/home/u/clips"});
  windows.drop_files("badge", {"/x"});
  windows.drag_leave("main");
  auto sent = windows.sent_events();
  // Enter, drop and leave for main make three; the drop on badge adds nothing.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].event, kDragEnterEvent);
  EXPECT_EQ(sent[1].event, kDragDropEvent);
  EXPECT_EQ(sent[1].label, "main");
  EXPECT_EQ(sent[1].payload, (json{{"paths", {"/home/u/a.mp4", "/home/u/clips"}}}));
  EXPECT_EQ(sent[2].event, kDragLeaveEvent);
}

TEST(PageWindows, PrimaryMonitorIsWhatTheSystemReports) {
  sim::SimPageWindows windows;
  // Until a monitor is set the result is empty, so callers must check it before reading a field.
  EXPECT_FALSE(windows.primary_monitor());
  MonitorInfo m;
  m.size = {1920, 1080};
  m.scale_factor = 1.5;
  windows.set_primary_monitor(m);
  EXPECT_EQ(windows.primary_monitor()->scale_factor, 1.5);
}

// A channel that carries nothing and writes each event and close as one line of text, in order of
// arrival. Asking for an address is not logged.
struct RecordingChannel : PageChannel {
  std::vector<std::string> log;
  std::string page_address(std::string_view label, std::string_view url) const override {
    return "http://host/" + std::string(url) + "#" + std::string(label);
  }
  void send_event(std::string_view label, std::string_view event, const json& payload) override {
    // dump() gives JSON text, so a string payload shows up in quotes while a number does not.
    log.push_back("event " + std::string(label) + " " + std::string(event) + " " + payload.dump());
  }
  void close_pages(std::string_view label) override {
    log.push_back("close " + std::string(label));
  }
};

TEST(HeadlessPageWindows, PagesAreCarriedByTheChannel) {
  // Declared before the windows that send through it, so it is destroyed after them.
  RecordingChannel channel;
  HeadlessPageWindows windows(channel);
  ASSERT_TRUE(windows.create(main_window_definition()));
  ASSERT_TRUE(windows.create(call_prompt_window_definition("Teams")));
  EXPECT_EQ(windows.page_address("main"), "http://host/index.html#main");
  // The app name given to the definition reaches the page as a query parameter, placed before the
  // label.
  EXPECT_EQ(windows.page_address("callprompt"), "http://host/prompt.html?app=Teams#callprompt");
  EXPECT_EQ(windows.page_address("badge"), "");
  windows.emit("state", 1);
  windows.emit_to("main", "go", "notes");
  windows.emit_to("", "go", "everywhere");  // an empty label is no window
  ASSERT_TRUE(windows.close("callprompt"));
  // The two spaces in the first line surround an empty label, which is how emit addresses all
  // windows. The emit_to with an empty label left no line, so it must not be turned into such a
  // broadcast.
  EXPECT_EQ(channel.log, (std::vector<std::string>{"event  state 1", "event main go \"notes\"",
                                                   "close callprompt"}));
  EXPECT_FALSE(windows.primary_monitor());
}

}  // namespace
}  // namespace morvane
