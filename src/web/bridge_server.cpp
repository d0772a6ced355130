#include "web/bridge_server.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "util/json_read.h"
#include "util/log.h"

namespace morvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kBridgeScriptPath = "/__bridge.js";
constexpr std::string_view kBridgeSocketPath = "/__bridge";
constexpr std::string_view kBridgeScriptTag = "<script src=\"/__bridge.js\"></script>";
constexpr size_t kGreetingLimit = 64 * 1024;       // messages before a page is known local
constexpr size_t kOutboxLimit = 64 * 1024 * 1024;  // unsent bytes of a page that stopped reading
constexpr size_t kRequestLimit = 16 * 1024;        // HTTP header and body
constexpr auto kHttpIdle = std::chrono::seconds(30);

// Compact JSON for the wire; invalid UTF-8 in a text becomes U+FFFD, since a page closes a
// WebSocket that sends it.
std::string wire_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view path_of(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

std::string label_for_address(std::string_view label) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : label) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

template <class Message>
void add_security_headers(Message& m, std::string_view policy) {
  m.set("Content-Security-Policy", policy);
  m.set("X-Frame-Options", "DENY");
  m.set("Referrer-Policy", "no-referrer");
  m.set("X-Content-Type-Options", "nosniff");
  m.set(http::field::cache_control, "no-store");
  m.set("Cross-Origin-Opener-Policy", "same-origin");
  m.set("Cross-Origin-Resource-Policy", "same-origin");
}

class WsSession;
class HttpSession;

}  // namespace

struct BridgeCore : std::enable_shared_from_this<BridgeCore> {
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  uint16_t port = 0;
  std::array<unsigned char, 32> secret{};
  AssetTable assets;
  WindowCapability rule;
  std::string product_name, version, identifier, policy, bridge_script;
  BridgeOptions options;

  std::mutex handler_mu;
  std::shared_ptr<const InvokeHandler> handler;

  // Touched on the server thread only.
  std::vector<std::weak_ptr<WsSession>> sockets;
  std::vector<std::weak_ptr<HttpSession>> requests;
  bool stopping = false;

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  std::string origin() const { return "http://" + host(); }

  // The key of one window: a keyed hash of its label under the per-run secret, in hex.
  std::string window_key(std::string_view label) const {
    std::array<unsigned char, 32> digest;
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(label.data()), label.size(),
                       secret.data(), secret.size());
    std::array<char, 65> hex;
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), 64);
  }

  bool key_fits(std::string_view label, std::string_view key) const {
    std::string expected = window_key(label);
    return key.size() == expected.size() &&
           sodium_memcmp(key.data(), expected.data(), expected.size()) == 0;
  }

  std::shared_ptr<const InvokeHandler> current_handler() {
    std::lock_guard lock(handler_mu);
    return handler;
  }

  size_t live_connections() {
    std::erase_if(sockets, [](const auto& w) { return w.expired(); });
    std::erase_if(requests, [](const auto& w) { return w.expired(); });
    return sockets.size() + requests.size();
  }

  void accept();
  void shut_down();
  void deliver(const std::string& label, const std::string& event,
               const std::shared_ptr<const std::string>& text);
  void close_label(const std::string& label);
  http::response<http::string_body> serve(const http::request<http::string_body>& req) const;
  http::response<http::string_body> refuse(const http::request<http::string_body>& req,
                                           http::status status, std::string text) const;
};

namespace {

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(beast::tcp_stream&& stream, BridgeCore& core, std::string origin)
      : ws_(std::move(stream)), core_(core), origin_(std::move(origin)) {
    origin_ok_ = origin_ == core_.origin();
  }

  void accept(http::request<http::string_body> req) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(
        websocket::stream_base::decorator([policy = core_.policy](websocket::response_type& res) {
          add_security_headers(res, policy);
        }));
    ws_.read_message_max(kGreetingLimit);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->close();
      self->read();
    });
  }

  // Queues a text for the page; a page that lets too much pile up is disconnected.
  void send(std::shared_ptr<const std::string> text) {
    if (closed_) return;
    queued_ += text->size();
    if (queued_ > kOutboxLimit) return close();
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1) write();
  }

  // An event for this page when it is local, of that window (or every window), and listened to.
  void deliver(const std::string& label, const std::string& event,
               const std::shared_ptr<const std::string>& text) {
    if (!local_ || (!label.empty() && label != label_)) return;
    if (subscriptions_.count(event)) send(text);
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    outbox_.clear();
    beast::get_lowest_layer(ws_).close();
  }

  bool local() const { return local_; }
  const std::string& label() const { return label_; }

 private:
  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      std::string text = beast::buffers_to_string(self->in_.data());
      self->in_.consume(self->in_.size());
      if (!self->ws_.got_text() || !self->handle(text)) return self->close();
      self->read();
    });
  }

  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(*outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      if (ec || self->closed_) return self->close();
                      self->queued_ -= self->outbox_.front()->size();
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->write();
                    });
  }

  // One message of the page; false for a message outside the protocol.
  bool handle(const std::string& text) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) return false;
    const json& m = *parsed;
    if (m.contains("hello")) {
      if (greeted_) return false;
      greeted_ = true;
      greet(m.at("hello"));
      return true;
    }
    greeted_ = true;  // a page that calls before greeting stays remote
    auto id = m.find("id");
    auto cmd = m.find("cmd");
    if (id == m.end() || !id->is_number_unsigned() || cmd == m.end() || !cmd->is_string()) {
      return false;
    }
    auto args = m.find("args");
    call(id->get<uint64_t>(), cmd->get<std::string>(), args == m.end() ? json() : *args);
    return true;
  }

  void greet(const json& hello) {
    if (!hello.is_object()) return;
    auto window = hello.find("window");
    auto key = hello.find("key");
    if (window == hello.end() || !window->is_string() || key == hello.end() || !key->is_string()) {
      return;
    }
    label_ = window->get<std::string>();
    local_ = origin_ok_ && !label_.empty() && core_.key_fits(label_, key->get<std::string>());
    if (local_) ws_.read_message_max(core_.options.max_message_bytes);
  }

  void call(uint64_t id, const std::string& cmd, json args) {
    PageOrigin origin{local_, local_ ? std::string() : origin_};
    CommandAccess access = check_command_access(core_.rule, cmd, label_, label_, origin);
    if (access == CommandAccess::Refused) return settle(id, false, acl_refusal(cmd));
    if (args.is_null()) args = json::object();
    if (!args.is_object()) {
      return settle(id, false, "invalid args: the arguments of " + cmd + " must be an object");
    }
    if (access == CommandAccess::Builtin) return builtin(id, cmd, args);
    dispatch(id, cmd, std::move(args));
  }

  // Replies travel through the server's queue like events, so a page gets them in the order
  // the host produced them.
  Reply::Sender sender(uint64_t id) {
    return [weak = weak_from_this(), core = core_.shared_from_this(), id](bool ok, json value) {
      json message = {{"id", id}, {ok ? "ok" : "err", std::move(value)}};
      auto text = std::make_shared<const std::string>(wire_text(message));
      asio::post(core->ioc, [weak, text] {
        if (auto self = weak.lock()) self->send(text);
      });
    };
  }

  void settle(uint64_t id, bool ok, json value) { sender(id)(ok, std::move(value)); }

  void dispatch(uint64_t id, const std::string& cmd, json args) {
    Invocation invocation{cmd, std::move(args), label_, Reply(cmd, sender(id))};
    auto handler = core_.current_handler();
    bool handled = false;
    try {
      handled = handler && *handler && (*handler)(invocation);
    } catch (const std::exception& e) {
      invocation.reply.reject(std::string(e.what()));
      return;
    } catch (...) {
      invocation.reply.reject(cmd + " failed");
      return;
    }
    if (!handled) invocation.reply.reject(command_not_found(cmd));
  }

  // The framework's own families that this bridge offers: event listening and the application
  // and window names. Every other admitted command has no implementation here.
  void builtin(uint64_t id, const std::string& cmd, const json& args) {
    std::string_view name = std::string_view(cmd).substr(std::string_view("plugin:").size());
    if (name == "event|listen" || name == "event|unlisten") {
      auto event = args.find("event");
      if (event == args.end() || !event->is_string()) {
        return settle(id, false, "invalid args `event` for command `" + cmd + "`");
      }
      std::string event_name = event->get<std::string>();
      if (name == "event|listen") {
        ++subscriptions_[event_name];
        return settle(id, true, next_listener_++);
      }
      if (auto it = subscriptions_.find(event_name); it != subscriptions_.end()) {
        if (--it->second == 0) subscriptions_.erase(it);
      }
      return settle(id, true, nullptr);
    }
    if (name == "app|name" || name == "window|title") return settle(id, true, core_.product_name);
    if (name == "app|version") return settle(id, true, core_.version);
    if (name == "app|identifier") return settle(id, true, core_.identifier);
    settle(id, false, command_not_found(cmd));
  }

  websocket::stream<beast::tcp_stream> ws_;
  BridgeCore& core_;
  std::string origin_;
  bool origin_ok_ = false;
  bool greeted_ = false;
  bool local_ = false;
  bool closed_ = false;
  std::string label_;
  std::map<std::string, int> subscriptions_;
  uint64_t next_listener_ = 1;
  beast::flat_buffer in_;
  std::deque<std::shared_ptr<const std::string>> outbox_;
  size_t queued_ = 0;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, BridgeCore& core) : stream_(std::move(socket)), core_(core) {}

  void start() { read(); }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(kRequestLimit);
    parser_->body_limit(kRequestLimit);
    stream_.expires_after(kHttpIdle);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (ec || self->core_.stopping) return self->close();
                       self->on_request(self->parser_->release());
                     });
  }

  void on_request(http::request<http::string_body> req) {
    if (websocket::is_upgrade(req)) return upgrade(std::move(req));
    respond(core_.serve(req));
  }

  void upgrade(http::request<http::string_body> req) {
    if (req[http::field::host] != core_.host()) return respond(core_.serve(req), true);
    if (path_of(req.target()) != kBridgeSocketPath) {
      return respond(core_.refuse(req, http::status::not_found, "not found"), true);
    }
    stream_.expires_never();
    auto session = std::make_shared<WsSession>(std::move(stream_), core_,
                                               std::string(req[http::field::origin]));
    core_.sockets.push_back(session);
    session->accept(std::move(req));
  }

  void respond(http::response<http::string_body> res, bool then_close = false) {
    auto message = std::make_shared<http::response<http::string_body>>(std::move(res));
    if (then_close) message->keep_alive(false);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, size_t) {
                        if (ec || message->need_eof() || self->core_.stopping) {
                          return self->close();
                        }
                        self->read();
                      });
  }

  beast::tcp_stream stream_;
  BridgeCore& core_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

http::response<http::string_body> plain_response(const http::request<http::string_body>& req,
                                                 http::status status, std::string text) {
  http::response<http::string_body> res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text);
  return res;
}

}  // namespace

void BridgeCore::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (!ec) {
      if (self->live_connections() >= self->options.max_connections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        auto session = std::make_shared<HttpSession>(std::move(socket), *self);
        self->requests.push_back(session);
        session->start();
      }
    }
    self->accept();
  });
}

void BridgeCore::shut_down() {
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
    if (auto s = weak.lock()) s->deliver(label, event, text);
  }
}

void BridgeCore::close_label(const std::string& label) {
  for (auto& weak : sockets) {
    if (auto s = weak.lock(); s && s->local() && s->label() == label) s->close();
  }
}

http::response<http::string_body> BridgeCore::serve(
    const http::request<http::string_body>& req) const {
  http::response<http::string_body> res;
  std::string page_policy = policy;
  std::string_view path = path_of(req.target());
  if (req[http::field::host] != host()) {
    res = plain_response(req, http::status::forbidden, "forbidden");
  } else if (req.method() != http::verb::get) {
    res = plain_response(req, http::status::method_not_allowed, "method not allowed");
    res.set(http::field::allow, "GET");
  } else if (path == kBridgeScriptPath) {
    res = plain_response(req, http::status::ok, bridge_script);
    res.set(http::field::content_type, content_type_for(path));
  } else if (path == kBridgeSocketPath) {
    res = plain_response(req, http::status::upgrade_required, "WebSocket only");
  } else if (auto found = resolve_asset(assets, path); !found) {
    res = plain_response(req, http::status::not_found, found.error());
  } else {
    const EmbeddedAsset& asset = **found;
    std::string_view type = content_type_for(asset.path);
    bool page = type.substr(0, 9) == "text/html";
    if (!page && accepts_brotli(req[http::field::accept_encoding])) {
      res = plain_response(
          req, http::status::ok,
          std::string(reinterpret_cast<const char*>(asset.content.data()), asset.content.size()));
      res.set(http::field::content_encoding, "br");
    } else if (auto bytes = brotli_decompress(asset.content); !bytes) {
      res = plain_response(req, http::status::internal_server_error, bytes.error());
    } else {
      res = plain_response(
          req, http::status::ok,
          page ? insert_page_scripts(*bytes, kBridgeScriptTag) : std::move(bytes.value()));
      if (page) page_policy = with_script_hashes(policy, asset.script_hashes);
    }
    if (res.result() == http::status::ok) res.set(http::field::content_type, type);
    res.set(http::field::vary, "Accept-Encoding");
  }
  add_security_headers(res, page_policy);
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  return res;
}

http::response<http::string_body> BridgeCore::refuse(const http::request<http::string_body>& req,
                                                     http::status status, std::string text) const {
  http::response<http::string_body> res = plain_response(req, status, std::move(text));
  add_security_headers(res, policy);
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

BridgeServer::BridgeServer(const AppContext& context, BridgeOptions options)
    : core_(std::make_shared<BridgeCore>()) {
  if (sodium_init() < 0) log_line("bridge: the random source failed to start");
  randombytes_buf(core_->secret.data(), core_->secret.size());
  core_->assets = context.assets;
  core_->rule = context.command_access;
  core_->product_name = context.config.product_name;
  core_->version = context.config.version;
  core_->identifier = context.config.identifier;
  core_->policy = context.config.content_security_policy;
  for (std::string_view script : context.page_scripts) {
    core_->bridge_script += script;
    core_->bridge_script += "\n";
  }
  core_->options = options;
}

BridgeServer::~BridgeServer() {
  stop();
}

Status BridgeServer::start() {
  if (thread_.joinable()) return err("the bridge server already runs");
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  core_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) core_->acceptor.bind(endpoint, ec);
  if (!ec) core_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err("bridge: cannot listen on 127.0.0.1: " + ec.message());
  core_->port = core_->acceptor.local_endpoint().port();
  core_->accept();
  thread_ = std::thread([core = core_] {
    for (;;) {
      try {
        core->ioc.run();
        return;
      } catch (const std::exception& e) {
        log_line(std::string("bridge: ") + e.what());
      }
    }
  });
  return {};
}

void BridgeServer::stop() {
  if (!thread_.joinable()) return;
  asio::post(core_->ioc, [core = core_] { core->shut_down(); });
  thread_.join();
}

std::string BridgeServer::origin() const {
  return core_->origin();
}

void BridgeServer::set_invoke_handler(InvokeHandler handler) {
  auto shared = std::make_shared<const InvokeHandler>(std::move(handler));
  std::lock_guard lock(core_->handler_mu);
  core_->handler = std::move(shared);
}

std::string BridgeServer::page_address(std::string_view label, std::string_view url) const {
  if (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return core_->origin() + "/" + std::string(url) + "#window=" + label_for_address(label) +
         "&key=" + core_->window_key(label);
}

void BridgeServer::send_event(std::string_view label, std::string_view event,
                              const nlohmann::ordered_json& payload) {
  auto text =
      std::make_shared<const std::string>(wire_text(json{{"event", event}, {"payload", payload}}));
  asio::post(core_->ioc, [core = core_, label = std::string(label), event = std::string(event),
                          text] { core->deliver(label, event, text); });
}

void BridgeServer::close_pages(std::string_view label) {
  asio::post(core_->ioc, [core = core_, label = std::string(label)] { core->close_label(label); });
}

std::string insert_page_scripts(std::string_view html, std::string_view tag) {
  std::string lower = lower_ascii(html);
  size_t at = 0;
  for (size_t head = lower.find("<head"); head != std::string::npos;
       head = lower.find("<head", head + 1)) {
    char next = head + 5 < lower.size() ? lower[head + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      at = lower.find('>', head);
      at = at == std::string::npos ? html.size() : at + 1;
      break;
    }
  }
  if (at == 0 && lower.compare(0, 9, "<!doctype") == 0) {
    size_t end = lower.find('>');
    at = end == std::string::npos ? html.size() : end + 1;
  }
  std::string out(html.substr(0, at));
  out += tag;
  out += html.substr(at);
  return out;
}

std::string with_script_hashes(std::string_view policy, std::span<const std::string_view> hashes) {
  std::string out(policy);
  if (hashes.empty()) return out;
  size_t directive = out.find("script-src");
  if (directive == std::string::npos) return out;
  size_t end = out.find(';', directive);
  if (end == std::string::npos) end = out.size();
  std::string sources;
  for (std::string_view hash : hashes) {
    sources += " '";
    sources += hash;
    sources += "'";
  }
  out.insert(end, sources);
  return out;
}

bool accepts_brotli(std::string_view accept_encoding) {
  std::string header = lower_ascii(accept_encoding);
  std::string_view rest = header;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    while (!coding.empty() && coding.front() == ' ') coding.remove_prefix(1);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding != "br" && coding != "*") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view params = item.substr(semi + 1);
    size_t q = params.find("q=");
    if (q == std::string_view::npos) return true;
    std::string weight(params.substr(q + 2));
    if (std::strtod(weight.c_str(), nullptr) > 0) return true;
  }
  return false;
}

}  // namespace morvane
