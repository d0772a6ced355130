#include "web/ws_session.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "util/i18n.h"
#include "web/page_message.h"

namespace morvane {

namespace {

using namespace bridge;
namespace websocket = beast::websocket;
using json = nlohmann::ordered_json;

// The error reply for a reply of `bytes` that the page cannot take; "notice" asks the bridge
// script to show it, since the caller may not.
std::shared_ptr<const std::string> too_large_reply(uint64_t id, size_t bytes) {
  const std::string mib = std::to_string((bytes + (1 << 19)) >> 20);  // to the nearest MiB
  std::string text = t_format("Слишком много данных, чтобы показать их в окне: {} МБ", {mib});
  json message = {{"id", id}, {"err", std::move(text)}, {"notice", true}};
  return std::make_shared<const std::string>(wire_text(message));
}

class WsSession : public PageSocket, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(beast::tcp_stream&& stream, BridgeCore& core, std::string origin)
      : ws_(std::move(stream)), core_(core), origin_(std::move(origin)), idle_(core.ioc) {
    origin_ok_ = origin_ == core_.origin();
  }

  void accept(Request req) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = core_.options.request_timeout;
    timeout.idle_timeout = core_.options.socket_idle;
    timeout.keep_alive_pings = true;  // a live page answers pings, so only dead peers time out
    ws_.set_option(timeout);
    ws_.set_option(
        websocket::stream_base::decorator([policy = core_.policy](websocket::response_type& res) {
          add_security_headers(res, policy);
        }));
    ws_.read_message_max(kGreetingLimit);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->close();
      self->watch_idle();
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

  // A reply that would push the outbox over its cap could never reach the page, and dropping
  // the socket for it would only make the page ask again: the call is answered with an error
  // that the page shows instead.
  void send_reply(uint64_t id, std::shared_ptr<const std::string> text) {
    if (!closed_ && queued_ + text->size() > kOutboxLimit) text = too_large_reply(id, text->size());
    send(std::move(text));
  }

  void deliver(const std::string& label, const std::string& event,
               const std::shared_ptr<const std::string>& text) override {
    if (!local_ || (!label.empty() && label != label_)) return;
    if (subscriptions_.count(event)) send(text);
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    outbox_.clear();
    idle_.cancel();
    beast::get_lowest_layer(ws_).close();
  }
  bool closed() const override { return closed_; }
  bool evictable() const override { return !local_; }

  bool local() const override { return local_; }
  const std::string& label() const override { return label_; }

 private:
  // A socket that is not a local page may stay only while it keeps talking: (re)starts its
  // deadline, which a local page no longer has.
  void watch_idle() {
    if (local_ || closed_) return;
    idle_.expires_after(core_.options.unverified_idle);
    idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec && !self->local_) self->close();
    });
  }

  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      std::string text = beast::buffers_to_string(self->in_.data());
      self->in_.consume(self->in_.size());
      if (!self->ws_.got_text() || !self->handle(text)) return self->close();
      if (self->local_) {
        self->idle_.cancel();
      } else {
        self->watch_idle();
      }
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
    auto message = read_page_message(text);
    if (!message) return false;
    if (message->hello) {
      if (greeted_) return false;
      greeted_ = true;
      greet(*message->hello);
      return true;
    }
    greeted_ = true;  // a page that calls before greeting stays remote
    call(message->call.id, message->call.cmd, std::move(message->call.args));
    return true;
  }

  void greet(const PageGreeting& hello) {
    if (!hello.window || !hello.key) return;
    label_ = *hello.window;
    local_ = origin_ok_ && !label_.empty() && core_.key_fits(label_, *hello.key);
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
      asio::post(core->ioc, [weak, id, text] {
        if (auto self = weak.lock()) self->send_reply(id, text);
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

  websocket::stream<beast::tcp_stream, false> ws_;  // permessage-deflate is never offered
  BridgeCore& core_;
  std::string origin_;
  bool origin_ok_ = false;
  bool greeted_ = false;
  bool local_ = false;
  bool closed_ = false;
  std::string label_;
  std::map<std::string, int> subscriptions_;
  uint64_t next_listener_ = 1;
  asio::steady_timer idle_;
  beast::flat_buffer in_;
  std::deque<std::shared_ptr<const std::string>> outbox_;
  size_t queued_ = 0;
};

}  // namespace

void open_page_socket(beast::tcp_stream&& stream, BridgeCore& core, std::string origin,
                      Request req) {
  auto session = std::make_shared<WsSession>(std::move(stream), core, std::move(origin));
  core.sockets.push_back(session);
  session->accept(std::move(req));
}

}  // namespace morvane
