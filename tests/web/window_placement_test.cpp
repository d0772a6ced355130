/*
 * Pins down the geometry, URL encoding and window attributes that the placement code yields for
 * small prompt windows. Each test builds its own inputs and compares exact results, so a changed
 * margin, size or rounding rule shows up as a failed number. The position tests share one monitor
 * builder; the others need no monitor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "web/window_placement.h"

namespace morvane {
namespace {

// Leaves both origins at their defaults, and the expected coordinates count on those being zero;
// tests for shifted monitors set them afterwards.
MonitorInfo monitor(int32_t w, int32_t h, int32_t work_h, double scale) {
  MonitorInfo m;
  m.size = {w, h};
  m.work_size = {w, work_h};
  m.scale_factor = scale;
  return m;
}

// Expected values are the work area's far edge minus a scaled 392 x 138: at 1.5, 1920 - 588 = 1332
// and 1040 - 207 = 833.
TEST(RunTimeWindowPlacement, RestartPromptSitsInTheWorkAreaCorner) {
  EXPECT_EQ(restart_prompt_position(monitor(1920, 1080, 1040, 1.5)), (PhysicalPosition{1332, 833}));
  EXPECT_EQ(restart_prompt_position(monitor(1920, 1080, 1040, 1.0)), (PhysicalPosition{1528, 902}));
  MonitorInfo offset = monitor(1280, 800, 760, 1.25);
  offset.work_position = {-1280, 40};
  // 392 * 1.25 = 490, 138 * 1.25 = 172.5 -> 172
  EXPECT_EQ(restart_prompt_position(offset), (PhysicalPosition{-490, 628}));
}

TEST(RunTimeWindowPlacement, CornerWindowsUseTheWholeMonitor) {
  // The width is logical, and a 20 unit margin scales with it: 1920 - (360 + 20) * 1.5 = 1350, and
  // y = 20 * 1.5 = 30.
  EXPECT_EQ(corner_window_position(monitor(1920, 1080, 1040, 1.5), 360),
            (PhysicalPosition{1350, 30}));
  EXPECT_EQ(corner_window_position(monitor(2560, 1440, 1400, 1.0), 260),
            (PhysicalPosition{2280, 20}));
  MonitorInfo second = monitor(1920, 1080, 1040, 1.0);
  second.position = {1920, 0};
  EXPECT_EQ(corner_window_position(second, 260), (PhysicalPosition{3560, 20}));
}

// Casting NaN or an out-of-range double to an integer is undefined in C++, so these results need
// explicit handling before the cast.
TEST(RunTimeWindowPlacement, PixelsTruncateClampAndMapNanToZero) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {1e12, std::numeric_limits<int32_t>::max()},
               {-1e12, std::numeric_limits<int32_t>::min()},
               {std::nan(""), 0},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(to_pixel(c.in), c.out) << c.in;
}

TEST(RunTimeWindowPlacement, CallPromptAddressKeepsOnlyLettersAndDigits) {
  EXPECT_EQ(call_prompt_url("Teams"), "prompt.html?app=Teams");
  // Even the hyphen is escaped, though URLs allow it bare.
  EXPECT_EQ(call_prompt_url("Zoom Meeting-2"), "prompt.html?app=Zoom%20Meeting%2D2");
  // Escaping works per UTF-8 byte, so each Cyrillic letter becomes two escapes.
  EXPECT_EQ(call_prompt_url("Тим"), "prompt.html?app=%D0%A2%D0%B8%D0%BC");
  EXPECT_EQ(call_prompt_url(""), "prompt.html?app=");
}

TEST(RunTimeWindowPlacement, DefinitionsOfTheRunTimeWindows) {
  WindowDefinition restart = restart_window_definition();
  EXPECT_EQ(restart.url, "restart.html");
  // With 12 more per axis, 380 x 126 gives the 392 x 138 used in the corner test.
  EXPECT_EQ(restart.width, 380);
  EXPECT_EQ(restart.height, 126);
  EXPECT_FALSE(restart.focusable);
  EXPECT_TRUE(restart.visible && restart.transparent && restart.always_on_top &&
              restart.skip_taskbar);
  EXPECT_FALSE(restart.decorations || restart.shadow || restart.resizable || restart.focus);

  WindowDefinition badge = badge_window_definition();
  EXPECT_EQ(badge.label, "badge");
  EXPECT_EQ(badge.width, 300);
  EXPECT_TRUE(badge.focusable);
  EXPECT_FALSE(badge.focus);

  WindowDefinition prompt = call_prompt_window_definition("Skype for Business");
  EXPECT_EQ(prompt.label, "callprompt");
  EXPECT_EQ(prompt.url, "prompt.html?app=Skype%20for%20Business");
  EXPECT_EQ(prompt.width, 360);
  EXPECT_EQ(prompt.height, 118);
}

}  // namespace
}  // namespace morvane
