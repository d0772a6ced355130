/*
 * Runs the loopback listener of the bridge and builds its HTTP answers. An accepted socket first
 * has to find room under the connection cap, then becomes an HTTP session; serve answers a request
 * with the bridge script, an embedded asset or an error. Events and shutdown reach the open
 * connections through weak pointers, so the lists here do not keep a connection alive. Apart from
 * the handler, the changing state relies on running on the server thread alone, without a lock.
 */
#include "web/bridge_core.h"

#include <sodium.h>

#include <boost/asio/ip/address.hpp>

#include "web/http_session.h"

namespace morvane {

namespace bridge {

// The replace handler matters because dump throws on invalid UTF-8 by default.
std::string wire_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Without "?" or "#" the search returns npos, and substr then gives the whole target.
std::string_view path_of(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

namespace {

Response plain_response(const Request& req, http::status status, std::string text) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text);
  return res;
}

}  // namespace

}  // namespace bridge

using namespace bridge;

// The same label gives the same key as long as the secret is unchanged, so keys are recomputed and
// need no storage. The 32-byte digest becomes 64 hex digits, and the array has one more place for
// the terminating zero that sodium_bin2hex writes.
std::string BridgeCore::window_key(std::string_view label) const {
  std::array<unsigned char, 32> digest;
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(label.data()), label.size(),
                     secret.data(), secret.size());
  std::array<char, 65> hex;
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), 64);
}

bool BridgeCore::key_fits(std::string_view label, std::string_view key) const {
  std::string expected = window_key(label);
  // The lengths are compared first because sodium_memcmp reads expected.size() bytes from both
  // sides. Its running time does not depend on where the keys differ.
  return key.size() == expected.size() &&
         sodium_memcmp(key.data(), expected.data(), expected.size()) == 0;
}

std::shared_ptr<const InvokeHandler> BridgeCore::current_handler() {
  // Only the pointer is copied under the lock. The caller's copy keeps the handler alive even if
  // another one is installed during a call.
  std::lock_guard lock(handler_mu);
  return handler;
}

namespace {

// Drops the connections that are gone or closed, then, when `counted` of them reach `cap`, closes
// the oldest evictable one. False when the cap is reached and none could go.
template <class T, class Counted>
bool make_room(std::vector<std::weak_ptr<T>>& list, size_t cap, Counted counted) {
  std::erase_if(list, [](const auto& w) {
    auto c = w.lock();
    return !c || c->closed();
  });
  size_t count = 0;
  std::shared_ptr<T> oldest;
  for (const auto& weak : list) {
    auto c = weak.lock();
    if (!counted(*c)) continue;
    ++count;
    // The first evictable entry in list order counts as the oldest, so new connections must be
    // appended at the end.
    if (!oldest && c->evictable()) oldest = c;
  }
  // Room is needed for one more: with a cap of 8, 7 counted connections pass and the eighth forces
  // a close.
  if (count < cap) return true;
  if (!oldest) return false;
  oldest->close();
  return true;
}

}  // namespace

bool BridgeCore::admit_request() {
  return make_room(requests, options.max_http_connections, [](const Connection&) { return true; });
}

bool BridgeCore::admit_unverified_socket() {
  // Sockets known to be local pages do not count towards this cap.
  return make_room(sockets, options.max_unverified_sockets,
                   [](const PageSocket& s) { return !s.local(); });
}

Status BridgeCore::listen() {
  beast::error_code ec;
  // Port 0 lets the system choose a free port.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err("bridge: cannot listen on 127.0.0.1: " + ec.message());
  // The chosen port is known only after binding. host() needs it, and serve compares requests
  // against that, so it is stored before the first accept.
  port = acceptor.local_endpoint().port();
  accept();
  return {};
}

void BridgeCore::accept() {
  // The captured pointer keeps the core alive while an accept is pending, which requires the core
  // to be owned by a shared_ptr.
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor completes the pending accept with an error; this check keeps that from
    // starting another one.
    if (self->stopping) return;
    if (!ec) {
      if (!self->admit_request()) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        open_http_session(std::move(socket), *self);
      }
    }
    // Accepting goes on after an error or a refused connection as well.
    self->accept();
  });
}
void BridgeCore::shut_down() {
  // Set before the acceptor is closed, so the accept handler finds it when it runs.
  stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  for (auto& weak : sockets) {
    if (auto s = weak.lock()) s->close();
  }
  for (auto& weak : requests) {
    if (auto s = weak.lock()) s->close();
  }
}

void BridgeCore::deliver(const std::string& label, const std::string& event,
                         const std::shared_ptr<const std::string>& text) {
  for (auto& weak : sockets) {
    // Each socket decides for itself whether the event concerns it. The text is passed as a shared
    // pointer and is not copied here.
    if (auto s = weak.lock()) s->deliver(label, event, text);
  }
}

void BridgeCore::close_label(const std::string& label) {
  for (auto& weak : sockets) {
    if (auto s = weak.lock(); s && s->local() && s->label() == label) s->close();
  }
}

Response BridgeCore::serve(const Request& req) const {
  Response res;
  std::string page_policy = policy;
  std::string_view path = path_of(req.target());
  // The Host header must match address and port exactly, so a request made under another name that
  // resolves to this machine gets 403.
  if (req[http::field::host] != host()) {
    res = plain_response(req, http::status::forbidden, "forbidden");
  } else if (req.method() != http::verb::get) {
    res = plain_response(req, http::status::method_not_allowed, "method not allowed");
    res.set(http::field::allow, "GET");
  } else if (path == kScriptPath) {
    res = plain_response(req, http::status::ok, bridge_script);
    res.set(http::field::content_type, content_type_for(path));
  } else if (path == kSocketPath) {
    res = plain_response(req, http::status::upgrade_required, "WebSocket only");
  } else if (auto found = resolve_asset(assets, path); !found) {
    res = plain_response(req, http::status::not_found, found.error());
  } else {
    const EmbeddedAsset& asset = **found;
    std::string_view type = content_type_for(asset.path);
    bool page = type.substr(0, 9) == "text/html";
    // A page is not sent compressed, because the bridge's script tag has to be inserted into its
    // plain text. Other files go out in their stored Brotli form when the client accepts it, which
    // saves unpacking them.
    if (!page && accepts_brotli(req[http::field::accept_encoding])) {
      res = plain_response(
          req, http::status::ok,
          std::string(reinterpret_cast<const char*>(asset.content.data()), asset.content.size()));
      res.set(http::field::content_encoding, "br");
    } else if (auto bytes = brotli_decompress(asset.content); !bytes) {
      res = plain_response(req, http::status::internal_server_error, bytes.error());
    } else {
      res =
          plain_response(req, http::status::ok,
                         page ? insert_page_scripts(*bytes, kScriptTag) : std::move(bytes.value()));
      // Only this page's own inline script hashes are added, and only to this response; the shared
      // policy stays as it is.
      if (page) page_policy = with_script_hashes(policy, asset.script_hashes);
    }
    // Error texts keep the text/plain type set by plain_response.
    if (res.result() == http::status::ok) res.set(http::field::content_type, type);
    res.set(http::field::vary, "Accept-Encoding");
  }
  // Placed after the branches, so refusals and errors carry the headers too.
  add_security_headers(res, page_policy);
  res.keep_alive(req.keep_alive());
  // Derives the content length from the body, so it has to come after the last change to it.
  res.prepare_payload();
  return res;
}

// For requests that are turned away without going through serve. The response asks for the
// connection to be closed afterwards.
Response BridgeCore::refuse(const Request& req, http::status status, std::string text) const {
  Response res = plain_response(req, status, std::move(text));
  add_security_headers(res, policy);
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

}  // namespace morvane
