// The scheduling priority of background work.
#pragma once

namespace morvane {

// Gives the calling thread a lower scheduling priority (nice 10) for work that may wait, such as
// loading and warming up a model, so the pages and the user's own work get the processors first.
// Threads it starts afterwards inherit the priority. An unprivileged thread cannot raise it
// again, so only threads that end with that work call it. A refusal is logged and changes nothing.
void lower_this_thread_priority();

}  // namespace morvane
