/*
 * Implements the chord channel, a mutex-guarded queue with a count of live senders, beside entry
 * points with empty bodies. Senders add to the count when built and subtract when destroyed; the
 * receiver sleeps until an event arrives or the count is zero.
 */
#include "app/pending_subsystems.h"

namespace morvane {

// Speech recognition.

void auto_download_local_llm(const AppHandle& /*app*/) {}

// Dictation.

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
  // Reached with an empty queue only when no sender is left, so events queued before the close are
  // still delivered.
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
  // Closing concerns every waiting receiver, so all are woken.
  cv_.notify_all();
}

ChordSender::ChordSender(std::shared_ptr<ChordChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mu_);
  ++channel_->senders_;
}

// Delegates so that a copy is counted too.
ChordSender::ChordSender(const ChordSender& other) : ChordSender(other.channel_) {}

ChordSender::~ChordSender() {
  channel_->sender_gone();
}

std::pair<ChordSender, ChordReceiver> make_chord_channel() {
  auto channel = std::make_shared<ChordChannel>();
  // Copying the temporary sender into the pair takes the count from 1 to 2 and back to 1, so the
  // channel never closes on the way.
  return {ChordSender(channel), channel};
}

void start_input_hooks(ChordSender /*sender*/) {}

void run_hotkey_loop(ChordReceiver /*receiver*/, AppHandle /*app*/) {}

void handle_global_shortcut(const AppHandle& /*app*/, const Shortcut& /*shortcut*/,
                            ShortcutState /*state*/) {}

// Meetings and calls.

void load_meetings(const AppHandle& /*app*/) {}

void start_call_watch(const AppHandle& /*app*/) {}

void stop_meeting(const AppHandle& /*app*/) {}

void toggle_meeting_worker(const AppHandle& /*app*/) {}

}  // namespace morvane
