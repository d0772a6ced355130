#include "platform/linux/wayland_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <chrono>
#include <cstring>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace morvane::linux_os {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long the text's owner has to hand it over, and a reader to take the program's text.
constexpr milliseconds kTransferLimit{1000};

// The text types, most wanted first.
constexpr std::array<const char*, 5> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                   "text/plain", "TEXT", "STRING"};

WaylandClipboard* self(void* data) {
  return static_cast<WaylandClipboard*>(data);
}

const zwlr_data_control_offer_v1_listener kOfferListener = {
    [](void* data, zwlr_data_control_offer_v1* offer, const char* mime) {
      self(data)->offer_type(offer, mime);
    }};

const zwlr_data_control_device_v1_listener kDeviceListener = {
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      self(data)->offered(offer);
    },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      self(data)->selected(offer);
    },
    [](void* data, zwlr_data_control_device_v1*) { self(data)->finished(); },
    // The primary selection (middle-click paste) is not the clipboard.
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      if (offer != nullptr) self(data)->unused(offer);
    }};

const zwlr_data_control_source_v1_listener kSourceListener = {
    [](void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
      self(data)->asked(fd);
    },
    [](void* data, zwlr_data_control_source_v1* source) { self(data)->cancelled(source); }};

// Waits until the descriptor is ready for `events`, at most until the deadline.
bool ready(int fd, short events, steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, events, 0};
  return poll(&p, 1, static_cast<int>(left.count())) > 0;
}

// Everything the owner writes until it closes its end; none when it takes too long.
std::optional<std::string> read_all(int fd) {
  const auto deadline = steady_clock::now() + kTransferLimit;
  std::string text;
  char buf[4096];
  for (;;) {
    if (!ready(fd, POLLIN, deadline)) return std::nullopt;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return text;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return std::nullopt;
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
}

// Writes the text to a reader that went away or stalls without ending the program: the
// connection's thread ignores SIGPIPE (see below) and gives up at the deadline.
void write_all(int fd, const std::string& text) {
  const auto deadline = steady_clock::now() + kTransferLimit;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t done = 0;
  while (done < text.size() && ready(fd, POLLOUT, deadline)) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR && errno != EAGAIN) break;
    if (n > 0) done += static_cast<size_t>(n);
  }
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the program: the signal
// is held back on the connection's thread, and a pending one is taken off again.
void without_sigpipe(const std::function<void()>& work) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  work();
  timespec zero{0, 0};
  while (sigtimedwait(&pipe_only, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

Result<std::unique_ptr<WaylandClipboard>> WaylandClipboard::open(WaylandConnection& connection) {
  const WaylandGlobals& g = connection.globals();
  if (g.data_control == nullptr) return err("the compositor offers no clipboard data control");
  if (g.seat == nullptr) return err("the compositor has no seat");
  std::unique_ptr<WaylandClipboard> clip(new WaylandClipboard(connection));
  Status made = connection.call<void>([&](wl_display* display) -> Status {
    clip->device_ = zwlr_data_control_manager_v1_get_data_device(g.data_control, g.seat);
    zwlr_data_control_device_v1_add_listener(clip->device_, &kDeviceListener, clip.get());
    // The current selection arrives before this round trip is back.
    if (!wayland_round_trip(display)) return err("the Wayland connection broke off");
    return {};
  });
  if (!made) return err(made.error());
  return clip;
}

WaylandClipboard::~WaylandClipboard() {
  (void)connection_.call<void>([this](wl_display* display) -> Status {
    if (source_ != nullptr) zwlr_data_control_source_v1_destroy(source_);
    for (auto& [offer, types] : offers_) zwlr_data_control_offer_v1_destroy(offer);
    if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
    wl_display_flush(display);
    return {};
  });
}

std::optional<std::string> WaylandClipboard::text() {
  // Either the program's own text, or the read end of a pipe the owner writes the text to.
  struct Source {
    std::optional<std::string> own;
    int fd = -1;
  };
  Result<Source> source = connection_.call<Source>([this](wl_display* display) -> Result<Source> {
    if (source_ != nullptr) return Source{own_text_, -1};
    auto it = offers_.find(selection_);
    if (selection_ == nullptr || it == offers_.end()) return Source{};
    for (const char* type : kTextTypes) {
      for (const std::string& offered : it->second) {
        if (offered != type) continue;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return Source{};
        zwlr_data_control_offer_v1_receive(selection_, type, fds[1]);
        wl_display_flush(display);
        close(fds[1]);
        return Source{std::nullopt, fds[0]};
      }
    }
    return Source{};  // an image, files: no text
  });
  if (!source) return std::nullopt;
  if (source->fd < 0) return source->own;
  std::optional<std::string> text = read_all(source->fd);
  close(source->fd);
  return text;
}

Status WaylandClipboard::set_text(std::string_view text) {
  std::string copy(text);
  return connection_.call<void>([&](wl_display* display) -> Status {
    auto* source =
        zwlr_data_control_manager_v1_create_data_source(connection_.globals().data_control);
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, this);
    for (const char* type : kTextTypes) zwlr_data_control_source_v1_offer(source, type);
    own_text_ = std::move(copy);
    return select(display, source);
  });
}

Status WaylandClipboard::clear() {
  return connection_.call<void>(
      [&](wl_display* display) -> Status { return select(display, nullptr); });
}

Status WaylandClipboard::select(wl_display* display, zwlr_data_control_source_v1* source) {
  if (device_ == nullptr) return err("the compositor ended the clipboard's data control");
  const uint32_t before = sequence_.load();
  zwlr_data_control_device_v1_set_selection(device_, source);
  if (source_ != nullptr) zwlr_data_control_source_v1_destroy(source_);
  source_ = source;
  // The compositor announces the new selection to every device, this one included, before the
  // round trip is back: the sequence has moved when this returns.
  if (!wayland_round_trip(display)) return err("the Wayland connection broke off");
  if (sequence_.load() == before) sequence_.fetch_add(1);
  return {};
}

void WaylandClipboard::offered(zwlr_data_control_offer_v1* offer) {
  offers_[offer];
  zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, this);
}

void WaylandClipboard::offer_type(zwlr_data_control_offer_v1* offer, const char* mime) {
  auto it = offers_.find(offer);
  if (it != offers_.end()) it->second.emplace_back(mime);
}

void WaylandClipboard::selected(zwlr_data_control_offer_v1* offer) {
  if (selection_ != nullptr && selection_ != offer) drop_offer(selection_);
  selection_ = offer;
  sequence_.fetch_add(1);
}

void WaylandClipboard::asked(int fd) {
  without_sigpipe([&] { write_all(fd, own_text_); });
  close(fd);
}

void WaylandClipboard::cancelled(zwlr_data_control_source_v1* source) {
  zwlr_data_control_source_v1_destroy(source);
  if (source_ == source) source_ = nullptr;
}

void WaylandClipboard::finished() {
  if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
  device_ = nullptr;
}

void WaylandClipboard::unused(zwlr_data_control_offer_v1* offer) {
  drop_offer(offer);
}

void WaylandClipboard::drop_offer(zwlr_data_control_offer_v1* offer) {
  auto it = offers_.find(offer);
  if (it == offers_.end()) return;
  zwlr_data_control_offer_v1_destroy(offer);
  offers_.erase(it);
}

}  // namespace morvane::linux_os
