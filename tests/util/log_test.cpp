/*
 * Checks the ring of recent log lines and the stamp put before each one. log_line names no ring,
 * so a test must make its LogRing before logging and then read it through snapshot(), which lists
 * the oldest line first. The stamp's format is tested through format_log_line with a fixed time,
 * independent of the current clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "util/log.h"

namespace morvane {
namespace {

TEST(Log, RingKeepsTheNewest300InOrder) {
  LogRing ring;
  EXPECT_TRUE(ring.snapshot().empty());
  // One line more than the ring holds: "call 1" drops out, so index 0 has "call 2" and index i has
  // "call i+2".
  for (int i = 1; i <= 301; ++i) log_line("call " + std::to_string(i));
  std::vector<std::string> lines = ring.snapshot();
  ASSERT_EQ(lines.size(), 300u);
  const std::regex stamped(R"(\d\d\.\d\d \d\d:\d\d:\d\d call (\d+))");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << lines[i];
    EXPECT_EQ(m[1].str(), std::to_string(i + 2));
  }
}

TEST(Log, TextWithLineBreaksIsOneEntry) {
  LogRing ring;
  log_line("cloud STT failed, local fallback: first\nsecond\n");
  log_line("next");
  std::vector<std::string> lines = ring.snapshot();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" cloud STT failed, local fallback: first\nsecond\n"));
  EXPECT_TRUE(lines[1].ends_with(" next"));
}

// Lines go to the ring made last; once it is gone the one before receives them again, and lines
// written from other threads while rings come and go never reach a destroyed one.
TEST(Log, LinesGoToTheNewestLiveRing) {
  LogRing outer;
  {
    LogRing inner;
    log_line("inner");
    EXPECT_EQ(inner.snapshot().size(), 1u);
  }
  log_line("outer");
  std::vector<std::string> lines = outer.snapshot();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" outer"));

  std::atomic<bool> stop{false};
  std::thread writer([&stop] {
    while (!stop) log_line("busy");
  });
  // Each pass makes and destroys a ring while the writer keeps logging, so lines race with both
  // steps.
  for (int i = 0; i < 200; ++i) LogRing brief;
  stop = true;
  writer.join();
  // The writer is joined first, so no "busy" line can follow this one and back() must be it.
  log_line("after");
  EXPECT_TRUE(outer.snapshot().back().ends_with(" after"));
}

TEST(Log, TimeIsDayMonthAndTwentyFourHourClock) {
  struct Case {
    int mday, mon, hour, min, sec;
    std::string_view expected;
  };
  const Case cases[] = {
      {5, 2, 9, 4, 3, "05.03 09:04:03 update: restart prompt shown"},
      {31, 11, 23, 59, 59, "31.12 23:59:59 update: restart prompt shown"},
  };
  for (const Case& c : cases) {
    std::tm local{};
    local.tm_year = 124;
    local.tm_mday = c.mday;
    // tm_mon counts from 0, so 2 prints as 03 and 11 as 12; the year is not printed.
    local.tm_mon = c.mon;
    local.tm_hour = c.hour;
    local.tm_min = c.min;
    local.tm_sec = c.sec;
    EXPECT_EQ(format_log_line(local, "update: restart prompt shown"), c.expected);
  }
}

}  // namespace
}  // namespace morvane
