// A RecorderHost for tests: a simulated desktop (or the audio facilities the test gives), the
// meetings' state, the scripted shared services over a temporary data folder, and the meeting
// records, sounds and processing requests kept for the test to read. Threads and timers are its own
// and run on its clock; corner windows open on the caller's thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "meetings/meetings_state.h"
#include "meetings/recorder_host.h"
#include "platform/sim/sim_platform.h"
#include "support/eventually.h"
#include "support/scripted_services.h"
#include "support/temp_dir.h"
#include "util/threads.h"
#include "util/timers.h"

namespace morvane::test {

class FakeRecorderHost : public RecorderHost {
 public:
  // `clock` null: the simulated platform's fake clock.
  explicit FakeRecorderHost(Clock* clock = nullptr);
  ~FakeRecorderHost() override;

  MeetingsState& meetings_state() override { return state; }
  std::filesystem::path meeting_dir(std::string_view id) override;
  void insert_meeting(Meeting meeting) override;
  void update_meeting(std::string_view id, const std::function<void(Meeting&)>& change) override;
  void save_meetings() override;
  void process_meeting(std::string id) override;

  // What the host was asked for.
  std::vector<Meeting> meetings() const;
  std::vector<std::string> sounds() const;
  std::vector<std::string> notices() const { return shared.notices(); }
  std::vector<std::string> processed() const;
  int saves() const;
  // The recording's own folder.
  std::filesystem::path folder_of(const std::string& id) { return meeting_dir(id); }
  // Ends a recording that a test left running, without the stop's steps.
  void drop_recording();
  // Stops the call watch and the timers and drops the recording: what holds the host from its
  // own threads lets go of it.
  void shut_down();
  // Waits (for real, briefly) until the program's threads have all ended.
  void await_threads();

  sim::SimPlatform sim;
  TempDir dir;
  ScriptedServices shared{sim.clock, dir.path()};
  // The simulated desktop's audio, or what the test gives.
  AudioCapture*& audio = shared.desktop.audio_capture;
  MicrophoneUsers*& users = shared.desktop.microphone_users;
  MeetingsState state;

 private:
  void spawn(std::string_view name, std::function<void()> body);

  Clock* clock_;
  mutable std::mutex mu_;
  std::vector<Meeting> meetings_;
  std::vector<std::string> processed_;
  int saves_ = 0;
  TimerService timers_;
  ThreadGroup threads_;  // last: joined first
};

}  // namespace morvane::test
