// Entry points of subsystems that are not built yet, as start-up, the setup step and the quit
// call them. Each one here is a placeholder: it does nothing, logs nothing and cannot fail. The
// work that builds a subsystem replaces its entries with the real ones (in that subsystem's own
// folder) and removes them from this file; the callers stay as they are.
//
// Entry points that already exist in their subsystem's folder are used from there:
// reload_whisper_engine and reload_gigaam_engine (speech/engine_loading.h),
// install_whisper_log_hook, fix_vulkan_env and spawn_gpu_monitor (speech/compute_device.h),
// register_shortcuts (dictation/hotkeys.h), the dictation controller (app/dictation_entry.h),
// recording_status (meetings/meetings.h), set_tools_dir (media/decode.h), start_inbox_watch
// (media/inbox.h) and refresh_davinci_script (media/davinci.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "platform/global_shortcuts.h"

namespace morvane {

// Speech recognition.

// Starts the automatic download of the local language model when the settings ask for it.
void auto_download_local_llm(const AppHandle& app);

// Dictation.

// What the keyboard hook tells the hot-key loop about the Ctrl+Win chord.
enum class ChordEvent : uint8_t {
  Pressed = 0,
  Released = 1,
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

// Keeps the sending end for the keyboard hook thread and starts that thread.
void start_input_hooks(ChordSender sender);
// Body of the hot-key loop thread: handles chord events until the channel closes.
void run_hotkey_loop(ChordReceiver receiver, AppHandle app);
// Every press and release of a registered global shortcut.
void handle_global_shortcut(const AppHandle& app, const Shortcut& shortcut, ShortcutState state);

// Meetings and calls.

// Fills the meetings list from the meetings file and resumes interrupted transcriptions.
void load_meetings(const AppHandle& app);
// Starts the call-detection thread.
void start_call_watch(const AppHandle& app);
// Ends a running meeting recording at once and leaves the meeting saved for transcription.
void stop_meeting(const AppHandle& app);
// Body of a thread: starts a meeting recording when none runs, stops the running one otherwise.
void toggle_meeting_worker(const AppHandle& app);

}  // namespace morvane
