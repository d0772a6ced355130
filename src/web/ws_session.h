// A page's WebSocket: the greeting that makes it local, its calls to the host and the
// framework's built-in commands, and the ordered queue of replies and events sent to it.
// Runs on the server thread only.
#pragma once

#include <string>

#include <boost/beast/core/tcp_stream.hpp>

#include "web/bridge_core.h"

namespace morvane {

// Takes over the stream of a WebSocket upgrade request, answers the handshake and registers
// the socket with the core. `origin` is the handshake's Origin header.
void open_page_socket(bridge::beast::tcp_stream&& stream, BridgeCore& core, std::string origin,
                      bridge::Request req);

}  // namespace morvane
