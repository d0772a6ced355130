// A loopback HTTP server standing in for a cloud API or the local model server: it records
// every request and answers each path from a queue of scripted replies (the last one repeats;
// an unscripted path answers 404).
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/loopback_server.h"

namespace morvane::test {

struct Recorded {
  std::string method;
  std::string target;  // path and query
  std::string body;
  httplib::Headers headers;
  // A multipart upload as the server took it apart: "name[filename|type]=content" per part.
  std::vector<std::string> parts;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  bool has_header(const std::string& name) const { return headers.count(name) > 0; }
};

// A JSON text of arrays nested `depth` deep: copying its value recursively once crashed the
// program from a depth of about 60,000.
inline std::string deeply_nested_json(size_t depth = 100000) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct Scripted {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
  std::string content_type = "application/json";
};

class FakeApi {
 public:
  FakeApi() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      answer(req, req.body, res);
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    loop_.emplace(server_);
  }

  // Queues a reply for a path (without the query).
  void reply(const std::string& path, Scripted s) {
    std::lock_guard lock(mu_);
    replies_[path].push_back(std::move(s));
  }
  // Replaces the path's queue with this one reply.
  void only(const std::string& path, Scripted s) {
    std::lock_guard lock(mu_);
    replies_[path] = {std::move(s)};
  }
  std::vector<Recorded> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::vector<Recorded> requests_to(const std::string& path) const {
    std::vector<Recorded> out;
    for (const Recorded& r : requests()) {
      if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r);
    }
    return out;
  }
  std::string base() const { return loop_->url(""); }
  uint16_t port() const { return static_cast<uint16_t>(std::stoi(base().substr(17))); }

 private:
  void answer(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    Scripted s = next(req, body);
    if (s.delay.count() > 0) std::this_thread::sleep_for(s.delay);
    res.status = s.status;
    res.set_content(s.body, s.content_type.c_str());
  }
  Scripted next(const httplib::Request& req, const std::string& body) {
    std::lock_guard lock(mu_);
    std::vector<std::string> parts;
    for (const auto& [name, part] : req.files) {
      std::string label = name;
      if (!part.filename.empty()) label += "[" + part.filename + "|" + part.content_type + "]";
      parts.push_back(label + "=" + part.content);
    }
    requests_.push_back({req.method, req.target, body, req.headers, parts});
    auto it = replies_.find(req.path);
    if (it == replies_.end() || it->second.empty()) return {404, "not scripted"};
    Scripted s = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return s;
  }

  mutable std::mutex mu_;
  std::map<std::string, std::deque<Scripted>> replies_;
  std::vector<Recorded> requests_;
  httplib::Server server_;
  std::optional<LoopbackServer> loop_;  // last: stops before the rest goes away
};

}  // namespace morvane::test
