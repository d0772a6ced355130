/*
 * Carries one HTTP connection through a loop of reading a request, answering it and reading the
 * next. Ordinary requests are answered by the core; an upgrade is checked for host, path, origin
 * and free room, in that order, and then gives its stream to a WebSocket session. Each pending
 * operation holds a shared pointer to the session, which keeps it alive until the completion
 * handler has run.
 */
#include "web/http_session.h"

#include <memory>
#include <optional>
#include <utility>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "web/ws_session.h"

namespace morvane {

namespace {

using namespace bridge;

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, BridgeCore& core) : stream_(std::move(socket)), core_(core) {}

  void start() { read(); }

  void close() override {
    closed_ = true;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }
  bool closed() const override { return closed_; }
  // True only while a request is being awaited, so a connection whose answer is being written does
  // not count as one to drop.
  bool evictable() const override { return awaiting_request_; }

 private:
  void read() {
    // A parser reads a single message, so each request gets a new one. buffer_ is kept, because it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kRequestLimit);
    parser_->body_limit(kRequestLimit);
    // One deadline for the whole request: trickling bytes does not extend it.
    stream_.expires_after(core_.options.request_timeout);
    awaiting_request_ = true;
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->awaiting_request_ = false;
                       if (ec || self->core_.stopping) return self->close();
                       self->on_request(self->parser_->release());
                     });
  }

  void on_request(Request req) {
    if (beast::websocket::is_upgrade(req)) return upgrade(std::move(req));
    respond(core_.serve(req));
  }

  void upgrade(Request req) {
    if (req[http::field::host] != core_.host()) return respond(core_.serve(req), true);
    if (path_of(req.target()) != kSocketPath) {
      return respond(core_.refuse(req, http::status::not_found, "not found"), true);
    }
    // The pages are served from this origin; a WebSocket opened by any other site's page is
    // refused before it can hold a connection.
    if (req[http::field::origin] != core_.origin()) {
      return respond(core_.refuse(req, http::status::forbidden, "forbidden origin"), true);
    }
    // Asked last, so that an upgrade refused for its host, path or origin never takes up room
    // among the unverified sockets.
    if (!core_.admit_unverified_socket()) {
      return respond(core_.refuse(req, http::status::service_unavailable, "busy"), true);
    }
    // Lifts the request deadline set in read(), which would otherwise still run on the stream
    // after the WebSocket takes it over.
    stream_.expires_never();
    closed_ = true;  // the stream now belongs to the WebSocket
    std::string origin(req[http::field::origin]);
    open_page_socket(std::move(stream_), core_, std::move(origin), std::move(req));
  }

  void respond(Response res, bool then_close = false) {
    // The message must outlive the asynchronous write, so the completion handler shares its
    // ownership.
    auto message = std::make_shared<Response>(std::move(res));
    // Makes need_eof() true, so the handler below closes the connection instead of reading again.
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
  bool awaiting_request_ = false;
  bool closed_ = false;
};

}  // namespace

void open_http_session(tcp::socket socket, BridgeCore& core) {
  // read() calls shared_from_this(), so a shared pointer must own the session before start() runs.
  auto session = std::make_shared<HttpSession>(std::move(socket), core);
  core.requests.push_back(session);
  session->start();
}

}  // namespace morvane
