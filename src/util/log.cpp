#include "util/log.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

#include "util/clock.h"

namespace morvane {

namespace {

struct LogRing {
  std::mutex mu;
  std::deque<std::string> lines;
};

LogRing& ring() {
  static LogRing r;
  return r;
}

}  // namespace

std::string format_log_line(const std::tm& local_time, std::string_view text) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d.%m %H:%M:%S", &local_time);
  std::string line(stamp);
  line += ' ';
  line += text;
  return line;
}

void log_line(std::string_view text) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = format_log_line(local, text);
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  LogRing& r = ring();
  std::lock_guard lock(r.mu);
  if (r.lines.size() >= kLogRingSize) r.lines.pop_front();
  r.lines.push_back(std::move(line));
}

std::vector<std::string> log_snapshot() {
  LogRing& r = ring();
  std::lock_guard lock(r.mu);
  return {r.lines.begin(), r.lines.end()};
}

void clear_log_for_tests() {
  LogRing& r = ring();
  std::lock_guard lock(r.mu);
  r.lines.clear();
}

}  // namespace morvane
