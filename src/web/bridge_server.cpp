/*
 * Sets up and runs the local page server. The constructor fills a shared core from the application
 * context, start() opens the listener and gives the core's event loop to one thread, and stop()
 * ends both. Events, page closing and shutdown are posted to that loop, so they run on the server
 * thread, while the invoke handler is swapped under a mutex. The free functions at the end prepare
 * pages and read request headers.
 */
#include "web/bridge_server.h"

#include <sodium.h>

#include <cstdlib>
#include <exception>

#include <boost/asio/post.hpp>

#include "util/log.h"
#include "web/bridge_core.h"

namespace morvane {

namespace {

using json = nlohmann::ordered_json;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Percent-encodes every byte except ASCII letters, digits, '-', '_' and '.', so a label cannot
// bring its own '&' or '#' into the fragment that page_address() builds. "a b" becomes "a%20b".
// The loop variable must stay unsigned, because a negative char would index outside hex.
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

}  // namespace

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
  if (Status listening = core_->listen(); !listening) return listening;
  // The lambda holds its own reference to the core, which therefore outlives the thread's use of
  // it. An exception from a handler leaves run(), is logged, and run() is entered again; a normal
  // return ends the thread.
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
  boost::asio::post(core_->ioc, [core = core_] { core->shut_down(); });
  thread_.join();
}

std::string BridgeServer::origin() const {
  return core_->origin();
}

void BridgeServer::set_invoke_handler(InvokeHandler handler) {
  // The new handler is built before the lock is taken, so the mutex covers only the pointer swap.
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
  // The text is built once on the caller's thread and shared, so the payload is not needed after
  // this returns. Label and event are copied because their views may end before the posted work
  // runs.
  auto text = std::make_shared<const std::string>(
      bridge::wire_text(json{{"event", event}, {"payload", payload}}));
  boost::asio::post(core_->ioc,
                    [core = core_, label = std::string(label), event = std::string(event), text] {
                      core->deliver(label, event, text);
                    });
}

void BridgeServer::close_pages(std::string_view label) {
  boost::asio::post(core_->ioc,
                    [core = core_, label = std::string(label)] { core->close_label(label); });
}

std::string insert_page_scripts(std::string_view html, std::string_view tag) {
  std::string lower = lower_ascii(html);
  size_t at = 0;
  for (size_t head = lower.find("<head"); head != std::string::npos;
       head = lower.find("<head", head + 1)) {
    // The character after "<head" must end the tag name, otherwise "<header>" would match too.
    char next = head + 5 < lower.size() ? lower[head + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      at = lower.find('>', head);
      at = at == std::string::npos ? html.size() : at + 1;
      break;
    }
  }
  // A head tag that was found has moved `at` past 0, so this is the fallback. In "<!doctype
  // html><p>" the first '>' is at index 14, and the tag goes in at 15.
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
  // The sources must land before the directive's ';' or they would fall outside it: "script-src
  // 'self'; img-src *" becomes "script-src 'self' 'sha256-X'; img-src *".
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
    // strtod needs a terminated string, which a view into the header is not. "br;q=0" yields 0, as
    // does text that is no number, and the search goes on with the next item.
    std::string weight(params.substr(q + 2));
    if (std::strtod(weight.c_str(), nullptr) > 0) return true;
  }
  return false;
}

}  // namespace morvane
