// A TCP port on 127.0.0.1 that is free right now: for a child process that is told where to
// listen.
#pragma once

#include <cstdint>

#include "util/result.h"

namespace morvane {

// Binds 127.0.0.1:0, reads the port the system assigned and closes the socket.
Result<uint16_t> find_free_port();

}  // namespace morvane
