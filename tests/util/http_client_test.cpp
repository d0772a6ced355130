/*
 * Exercises the curl client against loopback servers that redirect, echo what they receive or send
 * large bodies. send() collects the body in the response, while stream() hands it to a callback in
 * pieces. An HTTP error status is still a successful result, so callers must look at status. An
 * error result means that the exchange was refused, cut short or could not be made.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <thread>

#include "support/loopback_server.h"
#include "util/http_client.h"

namespace morvane {
namespace {

using test::LoopbackServer;

TEST(HttpClient, RequestsRedirectsAndHeaders) {
  httplib::Server server;
  server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
    // Returning the token shows which request headers reached the server after the redirect.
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
  // Header lookup ignores case: the server set "X-Echo".
  EXPECT_EQ(r->header("x-echo"), "abc");
  // final_url is the address after redirects, not the one requested.
  EXPECT_EQ(r->final_url, loop.url("/hello"));

  auto p = client->send({.method = "POST", .url = loop.url("/echo"), .body = R"({"a":1})"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->status, 201);
  EXPECT_EQ(p->body, R"({"a":1})");

  auto missing = client->send({.url = loop.url("/nope")});
  // A 404 answer is ok() because the exchange itself worked.
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
}

// A keyed request that one server redirects to another: the key headers stay behind, the
// other headers and the body of the final answer arrive; a redirect on the same server keeps
// them, and a redirect loop ends.
TEST(HttpClient, CredentialHeadersStayWithTheirHost) {
  httplib::Server other;
  // The handler writes seen on a server thread while the test reads it on its own, so both take
  // the lock.
  std::mutex mu;
  httplib::Headers seen;
  other.Get("/landing", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    seen = req.headers;
    res.set_content("landed", "text/plain");
  });
  LoopbackServer other_loop(other);

  httplib::Server first;
  first.Get("/away", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'r'), "text/plain");  // a body no caller should see
    res.set_redirect(other_loop.url("/landing"));
  });
  first.Get("/near",
            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
  first.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("x-api-key"), "text/plain");
  });
  first.Get("/loop",
            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  LoopbackServer first_loop(first);
  // With a limit of 3 the "/loop" route soon ends in an error.
  auto client = make_curl_client({.max_redirects = 3});

  // X-Trace is the control: its arrival at the second server shows that headers are forwarded at
  // all, so the missing keys were removed on purpose.
  const HttpHeaders keyed = {{"x-api-key", "k1"},
                             {"Authorization", "Bearer k2"},
                             {"x-goog-api-key", "k3"},
                             {"X-Trace", "t"}};
  std::string streamed;
  auto r = client->stream(
      {.url = first_loop.url("/away"), .headers = keyed},
      [&](std::string_view chunk) {
        streamed.append(chunk);
        return true;
      },
      nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  // An exact match also shows that none of the 5000 bytes of the redirect's own body reached the
  // callback.
  EXPECT_EQ(streamed, "landed");
  EXPECT_EQ(r->final_url, other_loop.url("/landing"));
  {
    std::lock_guard lock(mu);
    for (const char* name : {"x-api-key", "Authorization", "x-goog-api-key"}) {
      // httplib keeps headers in a map that ignores case, so a key sent under another spelling
      // would still be counted.
      EXPECT_EQ(seen.count(name), 0u) << name;
    }
    EXPECT_EQ(seen.count("X-Trace"), 1u);
  }

  auto near = client->send({.url = first_loop.url("/near"), .headers = keyed});
  ASSERT_TRUE(near.ok()) << near.error();
  // "/echo" answers with the x-api-key it received, so "k1" means the key survived the redirect
  // within one server.
  EXPECT_EQ(near->body, "k1");

  auto loop = client->send({.url = first_loop.url("/loop"), .headers = keyed});
  EXPECT_FALSE(loop.ok());
}

TEST(HttpClient, CredentialHeaderNames) {
  // Names match whatever their case, and the bare "api-key" counts as well as the prefixed forms.
  for (const char* name : {"Authorization", "x-api-key", "X-Goog-Api-Key", "api-key", "Cookie",
                           "X-Auth-Token", "Proxy-Authorization"}) {
    EXPECT_TRUE(is_credential_header(name)) << name;
  }
  for (const char* name : {"Content-Type", "anthropic-version", "User-Agent", "Accept"}) {
    EXPECT_FALSE(is_credential_header(name)) << name;
  }
}

TEST(HttpClient, HeaderValuesWithControlCharactersAreRefused) {
  auto client = make_curl_client();
  // Sent as it stands, the CR LF would end X-Key and begin a second Host header.
  auto r = client->send({.url = "http://127.0.0.1:9/", .headers = {{"X-Key", "a\r\nHost: evil"}}});
  ASSERT_FALSE(r.ok());
  // The text matters: nothing is expected to answer at this address, so a connection failure would
  // also make ok() false.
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
        // A body of this size may come in several pieces, so they are appended rather than
        // assigned.
        got.append(chunk);
        return true;
      },
      [&](uint64_t received, uint64_t) { last_received = received; });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_EQ(last_received, big.size());

  // 200,000 bytes against a cap of 1000 give an error, not a shortened body.
  auto capped = client->send({.url = loop.url("/big"), .max_body_bytes = 1000});
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error(), "response too large");

  // Returning false from the callback stops the transfer, and the caller sees that as an error.
  // The progress callback may be null.
  auto cancelled = client->stream(
      {.url = loop.url("/big")}, [](std::string_view) { return false; }, nullptr);
  ASSERT_FALSE(cancelled.ok());
}

TEST(HttpClient, ConnectionFailureIsAnError) {
  // The timeout bounds the test if the connection is neither accepted nor refused.
  auto client = make_curl_client({.connect_timeout = std::chrono::milliseconds(2000)});
  // Port 9 (discard) is closed on loopback: the connection is refused at once.
  auto r = client->send({.url = "http://127.0.0.1:9/"});
  EXPECT_FALSE(r.ok());
  auto bad = client->send({.url = "file:///etc/hostname"});
  EXPECT_FALSE(bad.ok());
}

}  // namespace
}  // namespace morvane
