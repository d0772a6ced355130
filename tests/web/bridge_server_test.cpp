#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "web/bridge_server.h"

namespace morvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Runs one asynchronous operation of a test client to its end, or gives up after `limit`.
template <class Start>
beast::error_code await(asio::io_context& ioc, Start start,
                        std::chrono::milliseconds limit = 5000ms) {
  std::optional<beast::error_code> result;
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  ioc.restart();
  ioc.run_for(limit);
  return result ? *result : beast::error_code(asio::error::timed_out);
}

// The "key" member of a page address's fragment.
std::string key_of(const std::string& address) {
  return address.substr(address.find("&key=") + 5);
}

class PageClient {
 public:
  // Opens the bridge WebSocket as a page served from `origin` would.
  PageClient(uint16_t port, const std::string& origin, std::string host = "") : ws_(ioc_) {
    if (host.empty()) host = "127.0.0.1:" + std::to_string(port);
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    auto ec = await(ioc_, [&](auto h) { beast::get_lowest_layer(ws_).async_connect(endpoint, h); });
    if (ec) return;
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    handshake_ = await(ioc_, [&](auto h) { ws_.async_handshake(host, "/__bridge", h); });
  }

  bool connected() const { return !handshake_; }

  void hello(const std::string& window, const std::string& key) {
    send(json{{"hello", {{"window", window}, {"key", key}}}});
  }

  void send(const json& message) { send_text(message.dump()); }
  void send_text(const std::string& text) {
    ws_.text(true);
    last_ = await(ioc_, [&](auto h) { ws_.async_write(asio::buffer(text), h); });
  }

  // The next message, or nothing when none comes within `limit` (or the connection ended).
  std::optional<json> receive(std::chrono::milliseconds limit = 5000ms) {
    beast::flat_buffer buffer;
    last_ = await(
        ioc_, [&](auto h) { ws_.async_read(buffer, h); }, limit);
    if (last_) return std::nullopt;
    return json::parse(beast::buffers_to_string(buffer.data()));
  }

  // Sends a call and returns its reply message.
  json call(uint64_t id, const std::string& cmd, json args = json::object()) {
    send(json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}});
    auto reply = receive();
    return reply ? *reply : json();
  }

  beast::error_code last_error() const { return last_; }

 private:
  asio::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::error_code handshake_ = asio::error::not_connected;
  beast::error_code last_;
};

uint16_t port_of(const BridgeServer& server) {
  std::string origin = server.origin();
  return static_cast<uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
}

class BridgeServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    port = port_of(server);
    server.set_invoke_handler([this](Invocation& call) {
      if (call.command == "echo") {
        call.reply.resolve(call.args);
      } else if (call.command == "whoami") {
        call.reply.resolve(call.window);
      } else if (call.command == "later") {
        std::thread([reply = call.reply] {
          std::this_thread::sleep_for(20ms);
          reply.resolve("done");
        }).detach();
      } else if (call.command == "big") {
        call.reply.resolve(std::string(call.args.value("mib", size_t{0}) << 20, 'x'));
      } else if (call.command == "emit_then_reply") {
        server.send_event("main", "go", call.args);
        call.reply.resolve(nullptr);
      } else {
        return false;
      }
      return true;
    });
  }

  std::unique_ptr<PageClient> local_page(const std::string& label) {
    auto page = std::make_unique<PageClient>(port, server.origin());
    page->hello(label, key_of(server.page_address(label, "index.html")));
    return page;
  }

  AppContext context = create_app_context(embedded_asset_table());
  BridgeServer server{context};
  uint16_t port = 0;
};

json ok(uint64_t id, json value) {
  return json{{"id", id}, {"ok", std::move(value)}};
}
json error(uint64_t id, std::string text) {
  return json{{"id", id}, {"err", std::move(text)}};
}

TEST_F(BridgeServerTest, PageAddressCarriesTheWindowAndItsKeyInTheFragment) {
  std::string address = server.page_address("callprompt", "prompt.html?app=Teams");
  EXPECT_TRUE(
      address.starts_with(server.origin() + "/prompt.html?app=Teams#window=callprompt&key="));
  EXPECT_EQ(key_of(address).size(), 64u);
  EXPECT_NE(key_of(address), key_of(server.page_address("main", "index.html")));
  BridgeServer other(context);
  EXPECT_NE(key_of(other.page_address("main", "x")), key_of(server.page_address("main", "x")));
}

TEST_F(BridgeServerTest, LocalPageCallsGoToTheDispatcherOrTheRule) {
  auto page_page = local_page("main");
  PageClient& page = *page_page;
  ASSERT_TRUE(page.connected());
  EXPECT_EQ(page.call(1, "echo", {{"a", 1}}), ok(1, {{"a", 1}}));
  EXPECT_EQ(page.call(2, "whoami"), ok(2, "main"));
  EXPECT_EQ(page.call(3, "x"), error(3, "Command x not found"));
  EXPECT_EQ(page.call(4, "plugin:window|set_size"),
            error(4, "Command plugin:window|set_size not allowed by ACL"));
  EXPECT_EQ(page.call(5, "plugin:window|title"), ok(5, "Morvane"));
  EXPECT_EQ(page.call(6, "plugin:window|is_visible"),
            error(6, "Command plugin:window|is_visible not found"));
  EXPECT_EQ(page.call(7, "later"), ok(7, "done"));
  page.send(json{{"id", 8}, {"cmd", "echo"}});  // no arguments at all
  EXPECT_EQ(page.receive(), ok(8, json::object()));
  EXPECT_EQ(page.call(9, "echo", json::array({1})),
            error(9, "invalid args: the arguments of echo must be an object"));
}

TEST_F(BridgeServerTest, RemotePagesAreRefusedEveryCommand) {
  std::string main_key = key_of(server.page_address("main", "index.html"));
  std::string indicator_key = key_of(server.page_address("indicator", "indicator.html"));
  struct Case {
    std::string what, origin, window, key;
    bool greet = true;
  } cases[] = {
      {"no key", server.origin(), "main", ""},
      {"a wrong key", server.origin(), "main", std::string(64, '0')},
      {"another window's key", server.origin(), "main", indicator_key},
      {"no greeting", server.origin(), "", "", false},
  };
  for (const auto& c : cases) {
    PageClient page(port, c.origin);
    ASSERT_TRUE(page.connected()) << c.what;
    if (c.greet) page.hello(c.window, c.key);
    EXPECT_EQ(page.call(1, "echo"), error(1, "Command echo not allowed by ACL")) << c.what;
    EXPECT_EQ(page.call(2, "x"), error(2, "Command x not allowed by ACL")) << c.what;
    EXPECT_EQ(page.call(3, "plugin:event|listen", {{"event", "state"}}),
              error(3, "Command plugin:event|listen not allowed by ACL"))
        << c.what;
  }
}

TEST_F(BridgeServerTest, EventsReachListeningPagesOfTheirWindowInOrder) {
  auto main_page = local_page("main");
  PageClient& main = *main_page;
  auto indicator_page = local_page("indicator");
  PageClient& indicator = *indicator_page;
  EXPECT_EQ(main.call(1, "plugin:event|listen", {{"event", "ping"}}), ok(1, 1));
  EXPECT_EQ(main.call(2, "plugin:event|listen", {{"event", "go"}}), ok(2, 2));
  EXPECT_EQ(indicator.call(1, "plugin:event|listen", {{"event", "ping"}}), ok(1, 1));

  server.send_event("", "ping", {{"n", 1}});
  server.send_event("indicator", "go", "not listened");
  server.send_event("main", "go", "notes");
  json ping = {{"event", "ping"}, {"payload", {{"n", 1}}}};
  EXPECT_EQ(main.receive(), ping);
  EXPECT_EQ(main.receive(), (json{{"event", "go"}, {"payload", "notes"}}));
  EXPECT_EQ(indicator.receive(), ping);
  EXPECT_FALSE(indicator.receive(300ms));

  // An event sent while a command runs arrives before that command's reply.
  main.send(json{{"id", 3}, {"cmd", "emit_then_reply"}, {"args", {{"k", 2}}}});
  EXPECT_EQ(main.receive(), (json{{"event", "go"}, {"payload", {{"k", 2}}}}));
  EXPECT_EQ(main.receive(), ok(3, nullptr));

  EXPECT_EQ(main.call(4, "plugin:event|unlisten", {{"event", "go"}, {"eventId", 2}}),
            ok(4, nullptr));
  server.send_event("main", "go", "gone");
  server.send_event("", "ping", 2);
  EXPECT_EQ(main.receive(), (json{{"event", "ping"}, {"payload", 2}}));
}

TEST_F(BridgeServerTest, ClosedWindowsLoseTheirPages) {
  auto main_page = local_page("main");
  PageClient& main = *main_page;
  auto indicator_page = local_page("indicator");
  PageClient& indicator = *indicator_page;
  EXPECT_EQ(indicator.call(1, "whoami"), ok(1, "indicator"));
  server.close_pages("indicator");
  EXPECT_FALSE(indicator.receive());
  EXPECT_EQ(main.call(1, "whoami"), ok(1, "main"));
}

TEST_F(BridgeServerTest, MessagesAreBounded) {
  std::string big(200 * 1024, 'a');
  PageClient stranger(port, server.origin());
  stranger.send(json{{"id", 1}, {"cmd", "echo"}, {"args", {{"text", big}}}});
  EXPECT_FALSE(stranger.receive());  // more than a greeting may hold: the connection ends

  auto page_page = local_page("main");
  PageClient& page = *page_page;
  EXPECT_EQ(page.call(1, "echo", {{"text", big}}), ok(1, {{"text", big}}));

  auto garbled_page = local_page("main");
  PageClient& garbled = *garbled_page;
  garbled.send_text("{not json");
  EXPECT_FALSE(garbled.receive());

  // A NUL byte once ended the text silently, so this call was answered.
  auto nul_page = local_page("main");
  nul_page->send_text(std::string(R"({"id":1,"cmd":"echo"})") + '\0' + "junk");
  EXPECT_FALSE(nul_page->receive());
}

// Arguments nested 100,000 deep once crashed the bridge thread copying them: now the message is
// refused as any malformed one, and the server goes on answering.
TEST_F(BridgeServerTest, DeeplyNestedArgumentsAreRefused) {
  auto deep_page = local_page("main");
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  deep_page->send_text(R"({"id":1,"cmd":"echo","args":{"a":)" + deep + "}}");
  EXPECT_FALSE(deep_page->receive());

  auto page = local_page("main");
  EXPECT_EQ(page->call(2, "echo", {{"a", 1}}), ok(2, {{"a", 1}}));
}

// A reply larger than a page's outbox once closed the socket, so the page reconnected, asked
// again and lost its connection again: now the call gets an error the page shows, and the
// connection stays.
TEST_F(BridgeServerTest, AReplyTooLargeForThePageIsAnsweredWithAnError) {
  auto page = local_page("main");
  page->send(json{{"id", 1}, {"cmd", "big"}, {"args", {{"mib", 65}}}});
  // Building and measuring the large reply takes a while on a busy machine.
  EXPECT_EQ(page->receive(60s),
            (json{{"id", 1},
                  {"err", "Слишком много данных, чтобы показать их в окне: 65 МБ"},
                  {"notice", true}}));
  EXPECT_EQ(page->call(2, "echo", {{"a", 1}}), ok(2, {{"a", 1}}));
}

TEST_F(BridgeServerTest, HandshakeMustNameThisServer) {
  PageClient wrong_host(port, server.origin(), "evil.example:80");
  EXPECT_FALSE(wrong_host.connected());
}

// A page of any other site could open a socket to the loopback port; the handshake is refused
// unless it comes from this server's own origin, even with a valid key ready.
TEST_F(BridgeServerTest, UpgradeFromAnotherOriginIsRefused) {
  for (const std::string& origin :
       {std::string("http://127.0.0.1:1"), "http://localhost:" + std::to_string(port),
        "https://127.0.0.1:" + std::to_string(port), std::string("null"), std::string()}) {
    PageClient page(port, origin);
    EXPECT_FALSE(page.connected()) << origin;
  }
  EXPECT_TRUE(local_page("main")->connected());
}

// One plain HTTP GET; the response, or a 0 status when none came.
http::response<http::string_body> get(uint16_t port, const std::string& target,
                                      const std::string& host) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  http::response<http::string_body> res;
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  if (await(ioc, [&](auto h) { stream.async_connect(endpoint, h); })) return res;
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, host);
  if (await(ioc, [&](auto h) { http::async_write(stream, req, h); })) return res;
  beast::flat_buffer buffer;
  (void)await(ioc, [&](auto h) { http::async_read(stream, buffer, res, h); });
  return res;
}

TEST_F(BridgeServerTest, HttpServesPagesOnlyToThisHostWithSecurityHeaders) {
  std::string host = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string target, host;
    unsigned status;
  } cases[] = {{"/indicator", host, 200},
               {"/__bridge.js", host, 200},
               {"/index.html", "evil.example", 403},
               {"/index.html", "localhost:" + std::to_string(port), 403},
               {"/__bridge", host, 426}};
  for (const auto& c : cases) {
    auto res = get(port, c.target, c.host);
    EXPECT_EQ(res.result_int(), c.status) << c.target << " " << c.host;
    EXPECT_EQ(res["X-Frame-Options"], "DENY") << c.target;
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.target;
    EXPECT_EQ(res["Referrer-Policy"], "no-referrer") << c.target;
    EXPECT_EQ(res["Cache-Control"], "no-store") << c.target;
    EXPECT_NE(res["Content-Security-Policy"].find("frame-ancestors 'none'"), std::string_view::npos)
        << c.target;
    // An opener policy would make WebKit start a second web process for a window's first page.
    EXPECT_EQ(res.find("Cross-Origin-Opener-Policy"), res.end()) << c.target;
  }
  auto page = get(port, "/indicator", host);
  EXPECT_TRUE(page.body().find("<head><script src=\"/__bridge.js\"></script>") !=
              std::string::npos);
  std::string_view policy = page["Content-Security-Policy"];
  for (std::string_view hash : context.assets.find("/indicator.html")->script_hashes) {
    EXPECT_NE(policy.find("'" + std::string(hash) + "'"), std::string_view::npos);
  }
}

// A plain TCP client that sends what it is given and notices when the server hangs up.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : socket_(ioc_) {
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    beast::error_code ec;
    socket_.connect(endpoint, ec);
  }
  void send(const std::string& bytes) {
    beast::error_code ec;  // a server that hung up shows in closed_within
    asio::write(socket_, asio::buffer(bytes), ec);
  }
  // Whether the server closed the connection within `limit`. One read stays pending across
  // calls, so no completion outlives its caller.
  bool closed_within(std::chrono::milliseconds limit) {
    if (!reading_) {
      reading_ = true;
      socket_.async_read_some(asio::buffer(&byte_, 1),
                              [this](beast::error_code ec, size_t) { result_ = ec; });
    }
    ioc_.restart();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!result_ && ioc_.run_one_until(deadline) > 0) {
    }
    return result_ && *result_;
  }

 private:
  asio::io_context ioc_;
  asio::ip::tcp::socket socket_;
  bool reading_ = false;
  char byte_ = 0;
  std::optional<beast::error_code> result_;
};

BridgeOptions small_limits() {
  BridgeOptions o;
  o.max_http_connections = 3;
  o.max_unverified_sockets = 2;
  o.request_timeout = 400ms;
  o.unverified_idle = 400ms;
  return o;
}

// Once 64 connections of any kind, idle sockets or half-sent requests, kept every page out.
// Each kind now has its own cap, the oldest idle connection makes room, and a local page counts
// against none.
TEST(BridgeLimits, StrangersCannotLockThePagesOut) {
  AppContext context = create_app_context(embedded_asset_table());
  BridgeServer server(context, small_limits());
  ASSERT_TRUE(server.start());
  uint16_t port = port_of(server);
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(std::make_unique<RawClient>(port));
    slow.back()->send("GET / HTTP/1.1\r\nHost: " + host + "\r\n");  // never finished
  }
  std::vector<std::unique_ptr<PageClient>> strangers;
  for (int i = 0; i < 3; ++i) {
    strangers.push_back(std::make_unique<PageClient>(port, server.origin()));
    ASSERT_TRUE(strangers.back()->connected());
  }
  EXPECT_EQ(get(port, "/indicator", host).result_int(), 200u);
  EXPECT_TRUE(slow[0]->closed_within(1000ms));  // the oldest made room
  EXPECT_FALSE(strangers[0]->receive(1000ms));  // likewise the oldest stranger
  EXPECT_NE(strangers[0]->last_error(), asio::error::timed_out);

  std::vector<std::unique_ptr<PageClient>> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(std::make_unique<PageClient>(port, server.origin()));
    pages.back()->hello("main", key_of(server.page_address("main", "index.html")));
    EXPECT_EQ(pages.back()->call(1, "plugin:app|name"), ok(1, "Morvane")) << i;
  }
  for (auto& page : pages) EXPECT_EQ(page->call(2, "plugin:app|name"), ok(2, "Morvane"));
}

// A request trickled a byte at a time once kept its slot for 30 s, renewable; the whole request
// now has one deadline. A socket that is no local page is closed when it goes quiet; a local page
// may stay quiet.
TEST(BridgeLimits, SlowRequestsAndQuietStrangersTimeOut) {
  AppContext context = create_app_context(embedded_asset_table());
  BridgeServer server(context, small_limits());
  ASSERT_TRUE(server.start());
  uint16_t port = port_of(server);
  RawClient trickle(port);
  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: aaaaaaaaaaaaaaaa";
  bool closed = false;
  auto started = std::chrono::steady_clock::now();
  for (char c : request) {
    trickle.send(std::string(1, c));
    if ((closed = trickle.closed_within(50ms))) break;
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

  PageClient stranger(port, server.origin());
  auto page = std::make_unique<PageClient>(port, server.origin());
  page->hello("main", key_of(server.page_address("main", "index.html")));
  EXPECT_FALSE(stranger.receive(1500ms));
  EXPECT_NE(stranger.last_error(), asio::error::timed_out);
  EXPECT_EQ(page->call(1, "plugin:app|name"), ok(1, "Morvane"));
}

TEST(BridgeServer, StopsWithPagesConnected) {
  AppContext context = create_app_context(embedded_asset_table());
  BridgeServer server(context);
  ASSERT_TRUE(server.start());
  PageClient page(port_of(server), server.origin());
  page.hello("main", key_of(server.page_address("main", "index.html")));
  EXPECT_EQ(page.call(1, "x"), error(1, "Command x not found"));  // no dispatcher set
  server.stop();
  EXPECT_FALSE(page.receive());
  server.stop();
}

TEST(Reply, SettlesOnceAndRejectsWhenDropped) {
  std::vector<std::pair<bool, json>> sent;
  auto sender = [&sent](bool ok, json value) { sent.emplace_back(ok, std::move(value)); };
  {
    Reply reply("a", sender);
    Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
    EXPECT_TRUE(reply.settled());
  }
  { Reply dropped("b", sender); }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::make_pair(true, json(1)));
  EXPECT_EQ(sent[1], std::make_pair(false, json("Command b ended without a reply")));
}

}  // namespace
}  // namespace morvane
