// The bridge server's shared state and its HTTP answers, used by the server and its two kinds of
// connection (http_session, ws_session). Internal to web/: it brings in Boost.Asio and Beast's
// HTTP part, so only the bridge's own sources include it.
//
// Thread safety: `handler` is guarded by `handler_mu`; everything else is set before the server
// thread starts or touched on the server thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "web/assets.h"
#include "web/bridge_server.h"
#include "web/command_access.h"
#include "web/invoke.h"

namespace morvane {

namespace bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr std::string_view kScriptPath = "/__bridge.js";
inline constexpr std::string_view kSocketPath = "/__bridge";
inline constexpr std::string_view kScriptTag = "<script src=\"/__bridge.js\"></script>";
inline constexpr size_t kGreetingLimit = 64 * 1024;  // messages before a page is known local
inline constexpr size_t kOutboxLimit =
    64 * 1024 * 1024;                               // unsent bytes of a page that stopped reading
inline constexpr size_t kRequestLimit = 16 * 1024;  // HTTP header and body

// Compact JSON for the wire; invalid UTF-8 in a text becomes U+FFFD, since a page closes a
// WebSocket that sends it.
std::string wire_text(const nlohmann::ordered_json& value);

// The path of a request target, without query or fragment.
std::string_view path_of(std::string_view target);

// Sets the no-framing, no-referrer, nosniff, no-store and policy headers of a response.
// No Cross-Origin-Opener-Policy: on a window's first page it makes WebKit drop the web process
// the view started with and start a second one, which delays the first paint by a whole
// process start. The pages need none: their views open no other windows and navigate nowhere
// outside this origin, and a page without its window key gets no command.
template <class Fields>
void add_security_headers(Fields& m, std::string_view policy) {
  m.set("Content-Security-Policy", policy);
  m.set("X-Frame-Options", "DENY");
  m.set("Referrer-Policy", "no-referrer");
  m.set("X-Content-Type-Options", "nosniff");
  m.set(http::field::cache_control, "no-store");
  m.set("Cross-Origin-Resource-Policy", "same-origin");
}

// A connection of the server; closed when the server stops.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void close() = 0;
  virtual bool closed() const = 0;
  // Whether closing it now loses nothing under way: an HTTP connection awaiting a request, a
  // WebSocket that is not a local page.
  virtual bool evictable() const = 0;
};

// A page's WebSocket as the core sees it.
class PageSocket : public Connection {
 public:
  // An event for this page when it is local, of that window (or every window), and listened to.
  virtual void deliver(const std::string& label, const std::string& event,
                       const std::shared_ptr<const std::string>& text) = 0;
  virtual bool local() const = 0;
  virtual const std::string& label() const = 0;
};

}  // namespace bridge

struct BridgeCore : std::enable_shared_from_this<BridgeCore> {
  bridge::asio::io_context ioc{1};
  bridge::tcp::acceptor acceptor{ioc};
  uint16_t port = 0;
  std::array<unsigned char, 32> secret{};
  AssetTable assets;
  WindowCapability rule;
  std::string product_name, version, identifier, policy, bridge_script;
  BridgeOptions options;

  std::mutex handler_mu;
  std::shared_ptr<const InvokeHandler> handler;

  // Touched on the server thread only.
  std::vector<std::weak_ptr<bridge::PageSocket>> sockets;
  std::vector<std::weak_ptr<bridge::Connection>> requests;
  bool stopping = false;

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  std::string origin() const { return "http://" + host(); }

  // The key of one window: a keyed hash of its label under the per-run secret, in hex.
  std::string window_key(std::string_view label) const;
  bool key_fits(std::string_view label, std::string_view key) const;
  std::shared_ptr<const InvokeHandler> current_handler();
  // Makes room for one more HTTP connection or unverified WebSocket by closing the oldest
  // evictable one of that kind when its cap is reached; false when none can make room.
  bool admit_request();
  bool admit_unverified_socket();

  // Listens on 127.0.0.1 on a free port and starts accepting.
  Status listen();
  void accept();
  void shut_down();
  void deliver(const std::string& label, const std::string& event,
               const std::shared_ptr<const std::string>& text);
  void close_label(const std::string& label);
  bridge::Response serve(const bridge::Request& req) const;
  bridge::Response refuse(const bridge::Request& req, bridge::http::status status,
                          std::string text) const;
};

}  // namespace morvane
