// Helper programs of the desktop tests (X servers, buses, windows): started with their output
// thrown away, stopped by process id, and the first line they write to a pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morvane::test {

// Starts a program (searched on PATH) with its standard output and error appended to `output`;
// -1 when it cannot start. Descriptors without close-on-exec (the pipe of -displayfd and
// --print-address) stay open in it.
pid_t start(std::vector<std::string> args, const std::string& output = "/dev/null");
// Asks the program to end (SIGTERM), kills it after 2 s and reaps it; pid becomes -1.
void stop(pid_t& pid);
// The first line a child writes to the pipe, within 10 s.
std::string read_line(int fd);
// Starts the program with the write end of a pipe as its last argument (or with "=fd" appended
// to its last argument when `glued`) and returns the first line it writes there ("" when none).
std::string start_with_line(std::vector<std::string> args, pid_t& pid, bool glued = false);

// True once the process has ended (gone, or a zombie nobody reaps yet), within `limit`.
bool wait_until_gone(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30));
// The processes below `root` (children, their children, ...) that have not ended, from /proc.
std::vector<pid_t> live_descendants(pid_t root);

}  // namespace morvane::test
