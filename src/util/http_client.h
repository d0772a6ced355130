// HTTP(S) client interface and its libcurl implementation. Code that talks to the network takes
// an HttpClient&, so tests use a loopback server or a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace morvane {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Zero means the client's own limit.
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds connect_timeout{0};
  // Abort when fewer than low_speed_bytes per second arrive for low_speed_time (0: never).
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
  // A body larger than this fails the request (0: unlimited).
  uint64_t max_body_bytes = 0;
  // Redirects are followed up to the client's limit. Credential headers (see
  // is_credential_header) go along only while scheme, host and port stay the same.
  bool follow_redirects = true;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // names in lower case
  std::string body;
  std::string final_url;

  std::string header(std::string_view name) const;  // first value, "" when absent
};

struct HttpClientOptions {
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds connect_timeout{10'000};
  std::string user_agent = "Morvane";
  int max_redirects = 10;
};

// Receives each piece of a streamed body; return false to cancel the transfer.
using HttpSink = std::function<bool(std::string_view chunk)>;
// Bytes received so far and the expected total (0 when unknown).
using HttpProgress = std::function<void(uint64_t received, uint64_t total)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // A whole request; any HTTP status is a response, transport failures are errors.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
  // Streams the body into `sink`; the returned response has an empty body.
  virtual Result<HttpResponse> stream(const HttpRequest& request, const HttpSink& sink,
                                      const HttpProgress& progress) = 0;
};

std::unique_ptr<HttpClient> make_curl_client(HttpClientOptions options = {});

// True for a header that carries a credential: its name, in any case, holds "auth", "key",
// "token", "secret", "cookie" or "session" (Authorization, x-api-key, x-goog-api-key, …).
bool is_credential_header(std::string_view name);

// True when the text could go into a header line unchanged (no CR, LF or other controls).
bool is_safe_header_value(std::string_view value);

}  // namespace morvane
