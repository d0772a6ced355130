#include "util/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/log.h"

namespace morvane {

void lower_this_thread_priority() {
  constexpr int kBackgroundNice = 10;
  // On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id sets only it.
  if (setpriority(PRIO_PROCESS, id_t(gettid()), kBackgroundNice) != 0) {
    log_line("threads: cannot lower a background thread's priority: " +
             std::system_category().message(errno));
  }
}

}  // namespace morvane
