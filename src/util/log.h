// The program's technical log: each line goes to standard error and into a ring of the last
// 300 lines that the diagnostic report attaches. No file, no levels.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

inline constexpr size_t kLogRingSize = 300;

// Writes one line: the time, a space and the text. Never a key, a token or a password.
void log_line(std::string_view text);
std::vector<std::string> log_snapshot();

// "%d.%m %H:%M:%S", a space, the text.
std::string format_log_line(const std::tm& local_time, std::string_view text);
// Test hook: empties the ring.
void clear_log_for_tests();

}  // namespace morvane
