/*
 * Carries chord events from the thread that sees the keys to the loop that acts on them.
 * ModifierChord::update reduces raw key events to chord events and takes no lock, so its state
 * belongs to one thread, while ChordChannel queues the results under mu_. Living senders are
 * counted, and a count of zero ends the wait in receive.
 */
#include "dictation/chord.h"

namespace morvane {

void ChordChannel::send(ChordEvent event) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(event);
  }
  cv_.notify_one();
}

std::optional<ChordEvent> ChordChannel::receive() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !queue_.empty() || senders_ == 0; });
  // Events queued before the last sender left are still handed out; none means closed and empty.
  if (queue_.empty()) return std::nullopt;
  ChordEvent event = queue_.front();
  queue_.pop_front();
  return event;
}

void ChordChannel::sender_gone() {
  {
    std::lock_guard lock(mu_);
    --senders_;
  }
  cv_.notify_all();
}

ChordSender::ChordSender(std::shared_ptr<ChordChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mu_);
  ++channel_->senders_;
}

ChordSender::ChordSender(const ChordSender& other) : ChordSender(other.channel_) {}

ChordSender::~ChordSender() {
  channel_->sender_gone();
}

std::pair<ChordSender, ChordReceiver> make_chord_channel() {
  auto channel = std::make_shared<ChordChannel>();
  return {ChordSender(channel), channel};
}

std::optional<ChordEvent> ModifierChord::update(bool is_ctrl, bool is_win, bool is_down,
                                                bool is_up) {
  std::optional<ChordEvent> out;
  const bool modifier = is_ctrl || is_win;
  if (modifier && (is_down || is_up)) {
    (is_ctrl ? ctrl_held : win_held) = is_down;
    if (is_down && ctrl_held && win_held && !active && !tainted) {
      out = ChordEvent::Pressed;
      active = true;
    } else if (is_up && active) {
      out = ChordEvent::Released;
      active = false;
    }
  } else if (is_down) {
    if (active) {
      out = ChordEvent::Interrupted;
      active = false;
    }
    // Ctrl down, then C down taints: a following Win down sends nothing until both modifiers are
    // up.
    if (ctrl_held || win_held) tainted = true;
  }
  if (!ctrl_held && !win_held) tainted = false;
  return out;
}

}  // namespace morvane
