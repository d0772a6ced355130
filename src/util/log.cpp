#include "util/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace morvane {

namespace {

// The rings that exist, oldest first. The lock is held while a line goes into the newest, so a
// ring is never written while its owner destroys it.
struct Rings {
  std::mutex mu;
  std::vector<LogRing*> live;
};

Rings& rings() {
  static Rings r;
  return r;
}

}  // namespace

LogRing::LogRing() {
  std::lock_guard lock(rings().mu);
  rings().live.push_back(this);
}

LogRing::~LogRing() {
  std::lock_guard lock(rings().mu);
  std::erase(rings().live, this);
}

std::vector<std::string> LogRing::snapshot() const {
  std::lock_guard lock(mu_);
  return {lines_.begin(), lines_.end()};
}

void LogRing::add(std::string line) {
  std::lock_guard lock(mu_);
  if (lines_.size() >= kLogRingSize) lines_.pop_front();
  lines_.push_back(std::move(line));
}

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
  Rings& r = rings();
  std::lock_guard lock(r.mu);
  if (!r.live.empty()) r.live.back()->add(std::move(line));
}

}  // namespace morvane
