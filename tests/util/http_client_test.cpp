#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "support/loopback_server.h"
#include "util/http_client.h"

namespace morvane {
namespace {

using test::LoopbackServer;

TEST(HttpClient, RequestsRedirectsAndHeaders) {
  httplib::Server server;
  server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Echo", req.get_header_value("X-Token"));
    res.set_content("привет", "text/plain");
  });
  server.Get("/moved",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
  server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content(req.body, "application/json");
  });
  LoopbackServer loop(server);
  auto client = make_curl_client();

  auto r = client->send({.url = loop.url("/moved"), .headers = {{"X-Token", "abc"}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "привет");
  EXPECT_EQ(r->header("x-echo"), "abc");
  EXPECT_EQ(r->final_url, loop.url("/hello"));

  auto p = client->send({.method = "POST", .url = loop.url("/echo"), .body = R"({"a":1})"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->status, 201);
  EXPECT_EQ(p->body, R"({"a":1})");

  auto missing = client->send({.url = loop.url("/nope")});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
}

TEST(HttpClient, HeaderValuesWithControlCharactersAreRefused) {
  auto client = make_curl_client();
  auto r = client->send({.url = "http://127.0.0.1:9/", .headers = {{"X-Key", "a\r\nHost: evil"}}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("invalid header"), std::string::npos);
}

TEST(HttpClient, StreamingWithProgressAndSizeCap) {
  httplib::Server server;
  std::string big(200'000, 'x');
  server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  LoopbackServer loop(server);
  auto client = make_curl_client();

  std::string got;
  uint64_t last_received = 0;
  auto r = client->stream(
      {.url = loop.url("/big")},
      [&](std::string_view chunk) {
        got.append(chunk);
        return true;
      },
      [&](uint64_t received, uint64_t) { last_received = received; });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_EQ(last_received, big.size());

  auto capped = client->send({.url = loop.url("/big"), .max_body_bytes = 1000});
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error(), "response too large");

  auto cancelled = client->stream(
      {.url = loop.url("/big")}, [](std::string_view) { return false; }, nullptr);
  ASSERT_FALSE(cancelled.ok());
}

TEST(HttpClient, ConnectionFailureIsAnError) {
  auto client = make_curl_client({.connect_timeout = std::chrono::milliseconds(2000)});
  // Port 9 (discard) is closed on loopback: the connection is refused at once.
  auto r = client->send({.url = "http://127.0.0.1:9/"});
  EXPECT_FALSE(r.ok());
  auto bad = client->send({.url = "file:///etc/hostname"});
  EXPECT_FALSE(bad.ok());
}

}  // namespace
}  // namespace morvane
