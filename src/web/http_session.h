// One HTTP connection of the bridge server: reads requests with bounded headers and body, answers
// them from the core, and hands a WebSocket upgrade on the bridge's path to ws_session.
// Runs on the server thread only.
#pragma once

#include "web/bridge_core.h"

namespace morvane {

// Serves an accepted connection and registers it with the core.
void open_http_session(bridge::tcp::socket socket, BridgeCore& core);

}  // namespace morvane
