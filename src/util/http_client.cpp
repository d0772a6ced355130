/*
 * Performs HTTP requests through libcurl, one easy handle per exchange. Both public calls meet in
 * perform, which checks the headers, loads the library and picks who follows redirects: libcurl
 * itself, or perform_keyed when the request carries credentials. Either way perform_once does the
 * exchange, and a Transfer on its stack collects what the callbacks see. The header callback must
 * record status and Location before body data arrives, because the body callback decides from them
 * whether a redirect's body is dropped.
 */
#include "util/http_client.h"

#include <algorithm>
#include <cctype>

#include "util/ascii.h"
#include "util/curl_library.h"

namespace morvane {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// State of one transfer, shared with the libcurl callbacks.
struct Transfer {
  HttpResponse response;
  // Set when this client follows redirects itself: the body of a redirect answer is not the
  // caller's and goes nowhere.
  bool drop_redirect_body = false;
  // Null for send, whose body is gathered in response.body.
  const HttpSink* sink = nullptr;
  const HttpProgress* progress = nullptr;
  uint64_t max_bytes = 0;
  uint64_t received = 0;
  // This flag and cancelled record why on_body stopped the transfer; libcurl reports both cases as
  // the same write error.
  bool too_large = false;
  bool cancelled = false;
};

// The Location test keeps answers such as a plain 304 from counting as redirects.
bool is_redirect_answer(const HttpResponse& response) {
  return response.status >= 300 && response.status < 400 && !response.header("location").empty();
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // Claims the bytes as consumed, since any count other than len makes libcurl abort. They don't
  // count towards max_bytes either.
  if (t->drop_redirect_body && is_redirect_answer(t->response)) return len;
  t->received += len;
  // The chunk that crosses the limit is dropped whole: with a limit of 10 and 8 bytes received, a
  // chunk of 4 makes 12 and ends the transfer.
  if (t->max_bytes && t->received > t->max_bytes) {
    t->too_large = true;
    return 0;
  }
  if (t->sink) {
    if (!(*t->sink)(std::string_view(data, len))) {
      t->cancelled = true;
      return 0;
    }
  } else {
    t->response.body.append(data, len);
  }
  return len;
}

// The code of a status line ("HTTP/1.1 302 Found"); 0 when there is none.
long status_of(std::string_view line) {
  // In "HTTP/1.1 302 Found" the space is at 8, so positions 9 to 11 are read and code grows 3, 30,
  // 302.
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// libcurl calls this once per header line. The blank line that ends the headers has no colon and
// is passed over.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response.headers.clear();  // a new response after a redirect
    t->response.status = status_of(line);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response.headers.emplace_back(lower(std::string(line.substr(0, colon))),
                                     trim_ascii(line.substr(colon + 1)));
  }
  return size * n;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // Tests the function as well as the pointer, since calling an empty std::function throws.
  if (t->progress && *t->progress) {
    (*t->progress)(static_cast<uint64_t>(now), static_cast<uint64_t>(total));
  }
  return 0;
}

bool is_credential_header_entry(const std::pair<std::string, std::string>& header) {
  return is_credential_header(header.first);
}

bool carries_credentials(const HttpHeaders& headers) {
  return std::any_of(headers.begin(), headers.end(), is_credential_header_entry);
}

// Scheme, host and port of an absolute address, the port filled in from the scheme; "" when it
// does not parse.
std::string origin_of(const CurlLibrary& curl, const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl.url(), curl.url_cleanup);
  if (!u || curl.url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl.url_get(u.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
    origin += lower(text);
    origin += '|';
    curl.free_text(text);
  }
  return origin;
}

bool same_origin(const CurlLibrary& curl, const std::string& a, const std::string& b) {
  std::string origin = origin_of(curl, a);
  // Without the empty check, two addresses that fail to parse would compare equal.
  return !origin.empty() && origin == origin_of(curl, b);
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(HttpClientOptions options) : options_(std::move(options)) {}

  Result<HttpResponse> send(const HttpRequest& request) override {
    return perform(request, nullptr, nullptr);
  }

  Result<HttpResponse> stream(const HttpRequest& request, const HttpSink& sink,
                              const HttpProgress& progress) override {
    return perform(request, &sink, &progress);
  }

 private:
  Result<HttpResponse> perform(const HttpRequest& req, const HttpSink* sink,
                               const HttpProgress* progress) {
    for (const auto& [name, value] : req.headers) {
      // Checked before anything is sent: a line break would start another header line, and a colon
      // in the name would move the split between name and value.
      if (!is_safe_header_value(name) || !is_safe_header_value(value) ||
          name.find(':') != std::string::npos) {
        return err("invalid header value for " + name);
      }
    }
    // The library is loaded by the first request, not when the client is made at start-up.
    Result<const CurlLibrary*> curl = curl_library();
    if (!curl) return err(curl.error());
    // With redirects turned off, the null last argument also means a redirect answer comes back to
    // the caller with its body.
    if (!req.follow_redirects || !carries_credentials(req.headers)) {
      return perform_once(**curl, req, sink, progress, req.follow_redirects, nullptr);
    }
    return perform_keyed(**curl, req, sink, progress);
  }

  // libcurl sends custom headers such as "x-api-key" to whatever host a redirect names, so a
  // request with credentials follows its redirects here: a credential header goes along only
  // while the scheme, host and port stay those of the address it was meant for.
  Result<HttpResponse> perform_keyed(const CurlLibrary& curl, const HttpRequest& req,
                                     const HttpSink* sink, const HttpProgress* progress) {
    // A copy, because each redirect may change the address, method, headers and body.
    HttpRequest hop = req;
    for (int followed = 0;; ++followed) {
      std::string next;
      Result<HttpResponse> response = perform_once(curl, hop, sink, progress, false, &next);
      if (!response || next.empty()) return response;
      // With a limit of 10, ten redirects are followed and an eleventh redirect answer is an
      // error.
      if (followed == options_.max_redirects) {
        return err("Maximum (" + std::to_string(options_.max_redirects) + ") redirects followed");
      }
      // Must run before hop.url is overwritten below. Headers erased here stay gone, even if a
      // later redirect leads back to the first host.
      if (!same_origin(curl, hop.url, next)) std::erase_if(hop.headers, is_credential_header_entry);
      // A 303 turns the method into GET, except for HEAD; 301 and 302 do so only for POST. Other
      // codes, such as 307, repeat the method and body.
      if (response->status == 303 ||
          (hop.method == "POST" && (response->status == 301 || response->status == 302))) {
        if (hop.method != "HEAD") hop.method = "GET";
        hop.body.clear();
      }
      hop.url = std::move(next);
    }
  }

  // One exchange. Without `follow`, the address a redirect answer names goes to `redirect`.
  Result<HttpResponse> perform_once(const CurlLibrary& curl, const HttpRequest& req,
                                    const HttpSink* sink, const HttpProgress* progress, bool follow,
                                    std::string* redirect) {
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl.easy_init(), curl.easy_cleanup);
    if (!easy) return err("cannot start an HTTP request");
    CURL* h = easy.get();
    Transfer t;
    t.sink = sink;
    t.progress = progress;
    t.max_bytes = req.max_body_bytes;
    t.drop_redirect_body = redirect != nullptr;
    char error[CURL_ERROR_SIZE] = {};

    curl.easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl.easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(options_.max_redirects));
    curl.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // A zero in the request falls back to the client's option; if that is zero too, libcurl sets
    // no overall time limit.
    auto timeout = req.timeout.count() ? req.timeout : options_.timeout;
    auto connect = req.connect_timeout.count() ? req.connect_timeout : options_.connect_timeout;
    curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    if (req.low_speed_bytes > 0) {
      curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, req.low_speed_bytes);
      curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.low_speed_time.count()));
    }
    // Lets libcurl refuse a body whose announced size is too large; on_body's count covers bodies
    // of unannounced size.
    if (req.max_body_bytes) {
      curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_body_bytes));
    }
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl.easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // libcurl calls the progress function only when NOPROGRESS is 0.
    curl.easy_setopt(h, CURLOPT_NOPROGRESS, progress ? 0L : 1L);

    if (req.method == "GET") {
      curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
      // NOBODY tells libcurl not to wait for a body, which naming HEAD as a custom method would
      // not do.
      curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      // libcurl doesn't copy these bytes, so req.body must stay unchanged until easy_perform
      // returns. The explicit size lets the body hold zero bytes.
      curl.easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
      curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : req.headers) {
      headers = curl.slist_append(headers, (name + ": " + value).c_str());
    }
    // libcurl uses the list without copying it, so it has to outlive easy_perform.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl.slist_free_all);
    if (headers) curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl.easy_perform(h);
    // The flags come before rc, or a stop made by on_body would surface as a generic write error.
    if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) return err("response too large");
    if (t.cancelled) return err("cancelled");
    if (rc != CURLE_OK) return err(error[0] ? error : curl.easy_strerror(rc));
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.response.status);
    char* final_url = nullptr;
    curl.easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
    // The text belongs to the handle, so it is copied before the handle is freed.
    if (final_url) t.response.final_url = final_url;
    char* next = nullptr;
    if (redirect && is_redirect_answer(t.response) &&
        curl.easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) {
      *redirect = next;
    }
    return std::move(t.response);
  }

  HttpClientOptions options_;
};

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  std::string key = lower(std::string(name));
  for (const auto& [k, v] : headers) {
    if (k == key) return v;
  }
  return {};
}

// Matches anywhere in the name, so "X-Keyword" counts too, through "key". A match makes this
// client follow the redirects itself and drop the header when the origin changes.
bool is_credential_header(std::string_view name) {
  std::string key = lower(std::string(name));
  for (std::string_view mark : {"auth", "key", "token", "secret", "cookie", "session"}) {
    if (key.find(mark) != std::string::npos) return true;
  }
  return false;
}

bool is_safe_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Converted first, because a signed char would make bytes from 0x80 up negative and fail the
    // test; as it is, UTF-8 text passes.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

std::unique_ptr<HttpClient> make_curl_client(HttpClientOptions options) {
  return std::make_unique<CurlClient>(std::move(options));
}

}  // namespace morvane
