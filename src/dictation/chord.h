// The Ctrl+Win chord: the channel of chord events from the input hook to the hot-key loop, and
// the chord state machine the hook runs on every key event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morvane {

// What the input hook tells the hot-key loop about the chord.
enum class ChordEvent : uint8_t {
  Pressed = 0,      // Ctrl and Win are both held
  Released = 1,     // Ctrl or Win went up while the chord was active
  Interrupted = 2,  // another key came while the chord was held
};

// An unbounded channel of chord events between the hook thread and the hot-key loop. It closes
// when the last sender goes away.
class ChordChannel {
 public:
  void send(ChordEvent event);
  // The next event, or none once the channel is closed and drained.
  std::optional<ChordEvent> receive();

 private:
  friend class ChordSender;
  void sender_gone();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ChordEvent> queue_;
  int senders_ = 0;
};

// The sending end; copies share the channel, which closes when the last copy goes away.
class ChordSender {
 public:
  explicit ChordSender(std::shared_ptr<ChordChannel> channel);
  ChordSender(const ChordSender& other);
  ChordSender& operator=(const ChordSender&) = delete;
  ~ChordSender();
  void send(ChordEvent event) const { channel_->send(event); }

 private:
  std::shared_ptr<ChordChannel> channel_;
};

using ChordReceiver = std::shared_ptr<ChordChannel>;

// A new channel: its sending and receiving ends.
std::pair<ChordSender, ChordReceiver> make_chord_channel();

// The chord state of the hook thread, all false at start. A chord spoilt by another key (Ctrl+C,
// then Win while Ctrl is still down) starts nothing until both modifiers are up again.
struct ModifierChord {
  bool ctrl_held = false;
  bool win_held = false;
  bool active = false;   // Pressed was sent, and no Released or Interrupted since
  bool tainted = false;  // another key went down while a modifier was held

  // One key event (a Ctrl key, a Win key or any other key, going down or up); the chord event
  // to send, if any. Auto-repeated downs of a held modifier change nothing.
  std::optional<ChordEvent> update(bool is_ctrl, bool is_win, bool is_down, bool is_up);
};

}  // namespace morvane
