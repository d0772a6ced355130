// The bridge server: serves the embedded pages over HTTP on 127.0.0.1 and carries each page's
// commands, replies and events over one WebSocket per page, in order.
//
// A page learns its window label and that window's key from the address fragment (never sent to
// the server, never in a query or a cookie). A WebSocket whose handshake carries this server's
// own Origin and whose greeting names a label with its right key is a local page; any other is
// remote, and the command access rule refuses it everything. An upgrade from another Origin is
// refused at the handshake. Every request must name this server in its Host header. Responses carry
// no-framing, no-referrer, nosniff and no-store headers and the content-security policy of the
// context.
//
// Thread safety: every member may be called from any thread. The server runs one thread; the
// invoke handler is called on it, one call at a time, in the order the calls arrive.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/page_windows.h"
#include "util/result.h"
#include "web/app_context.h"
#include "web/invoke.h"

namespace morvane {

// Limits that keep anyone else on the machine from locking the pages out. Each kind of connection
// has its own cap; when one is full, its connection that waited longest makes room for the
// newcomer, so idle or slow connections can delay a page by at most one reconnect. A local page's
// WebSocket (right Origin and key) counts against no cap.
struct BridgeOptions {
  size_t max_message_bytes = 16 * 1024 * 1024;  // one message of a local page
  size_t max_http_connections = 32;             // a page's WebSocket counts here until its upgrade
  size_t max_unverified_sockets = 16;           // WebSockets not (yet) known as a local page
  // A whole request, headers and body, must arrive within this from its first byte being awaited.
  std::chrono::milliseconds request_timeout{10'000};
  // A WebSocket that is not a local page is closed after this long without a message.
  std::chrono::milliseconds unverified_idle{30'000};
  // Every WebSocket is pinged after half this long without traffic and closed after all of it.
  std::chrono::milliseconds socket_idle{60'000};
};

struct BridgeCore;

class BridgeServer final : public PageChannel {
 public:
  explicit BridgeServer(const AppContext& context, BridgeOptions options = {});
  ~BridgeServer() override;  // stop()
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Listens on 127.0.0.1 on a free port and starts the server thread.
  Status start();
  // Closes every connection and joins the server thread; later calls do nothing.
  void stop();
  // "http://127.0.0.1:<port>" once started.
  std::string origin() const;

  // The host's command dispatcher; until one is set every own command is "not found".
  void set_invoke_handler(InvokeHandler handler);

  std::string page_address(std::string_view label, std::string_view url) const override;
  void send_event(std::string_view label, std::string_view event,
                  const nlohmann::ordered_json& payload) override;
  void close_pages(std::string_view label) override;

 private:
  std::shared_ptr<BridgeCore> core_;
  std::thread thread_;
};

// The page with `tag` placed right after its <head> start tag (or at the start of the document,
// after a doctype), so the tag's script runs before every script of the page.
std::string insert_page_scripts(std::string_view html, std::string_view tag);

// The policy with the hash sources added to its script-src directive.
std::string with_script_hashes(std::string_view policy, std::span<const std::string_view> hashes);

// Whether an Accept-Encoding header value admits Brotli ("br" or "*" with a non-zero weight).
bool accepts_brotli(std::string_view accept_encoding);

}  // namespace morvane
