// The program's technical log: each line goes to standard error and into the ring of the last
// 300 lines that the diagnostic report attaches. No file, no levels.
#pragma once

#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

inline constexpr size_t kLogRingSize = 300;

// The last kLogRingSize log lines. Its owner (the App, or a test) keeps it for as long as it
// wants the lines: while it exists, log_line writes into it; with several at once, into the one
// made last. Safe from any thread.
class LogRing {
 public:
  LogRing();
  ~LogRing();
  LogRing(const LogRing&) = delete;
  LogRing& operator=(const LogRing&) = delete;

  std::vector<std::string> snapshot() const;

 private:
  friend void log_line(std::string_view text);
  void add(std::string line);

  mutable std::mutex mu_;
  std::deque<std::string> lines_;
};

// Writes one line: the time, a space and the text. Never a key, a token or a password.
void log_line(std::string_view text);

// "%d.%m %H:%M:%S", a space, the text.
std::string format_log_line(const std::tm& local_time, std::string_view text);

}  // namespace morvane
