/*
 * Plays the application around the recorder: it supplies simulated audio, windows and time, and
 * keeps what the recorder hands back for tests to read. The constructor routes the shared
 * services' thread and timer hooks to this host's own thread group and timer service. mu_ guards
 * the meetings, the processed ids and the save count, so tests can read them while recorder
 * threads run.
 */
#include "meetings/fake_host.h"

#include <thread>

namespace morvane::test {

// Members are built in declaration order: sim before clock_ may point at its clock, and clock_
// before the timers and threads that take it.
FakeRecorderHost::FakeRecorderHost(Clock* clock)
    : RecorderHost(shared),
      clock_(clock ? clock : &sim.clock),
      timers_(*clock_),
      threads_(*clock_) {
  shared.desktop = sim.platform();
  shared.set_clock(*clock_);
  shared.live_settings.sounds = true;
  shared.spawner = [this](std::string_view name, std::function<void()> body) {
    spawn(name, std::move(body));
  };
  shared.timer = [this](std::chrono::nanoseconds delay, std::function<void()> job) {
    timers_.after(delay, std::move(job));
  };
}

FakeRecorderHost::~FakeRecorderHost() {
  shut_down();
}

// Can run twice, by a fixture and then by the destructor, so each step has to bear repeating.
void FakeRecorderHost::shut_down() {
  state.call_watch.stop();
  drop_recording();
  timers_.stop();
}

void FakeRecorderHost::spawn(std::string_view name, std::function<void()> body) {
  // Windows open at once here, so what a test sees next does not race with them.
  if (name == "corner window") return body();
  threads_.spawn(name, std::move(body));
}

std::filesystem::path FakeRecorderHost::meeting_dir(std::string_view id) {
  return dir.path() / "Meetings" / std::string(id);
}

void FakeRecorderHost::insert_meeting(Meeting meeting) {
  std::lock_guard lock(mu_);
  meetings_.insert(meetings_.begin(), std::move(meeting));
}

// The change runs under mu_, which is not recursive: calling back into meetings() or saves() from
// it would deadlock. The first match is changed, and a save is counted even without one.
void FakeRecorderHost::update_meeting(std::string_view id,
                                      const std::function<void(Meeting&)>& change) {
  std::lock_guard lock(mu_);
  for (Meeting& meeting : meetings_) {
    if (meeting.id == id) {
      change(meeting);
      break;
    }
  }
  ++saves_;
}

void FakeRecorderHost::save_meetings() {
  std::lock_guard lock(mu_);
  ++saves_;
}

void FakeRecorderHost::process_meeting(std::string id) {
  std::lock_guard lock(mu_);
  processed_.push_back(std::move(id));
}

std::vector<Meeting> FakeRecorderHost::meetings() const {
  std::lock_guard lock(mu_);
  return meetings_;
}

std::vector<std::string> FakeRecorderHost::sounds() const {
  std::vector<std::string> files;
  for (const RecordedSound& sound : shared.sounds()) files.push_back(sound.file);
  return files;
}

std::vector<std::string> FakeRecorderHost::processed() const {
  std::lock_guard lock(mu_);
  return processed_;
}

int FakeRecorderHost::saves() const {
  std::lock_guard lock(mu_);
  return saves_;
}

void FakeRecorderHost::drop_recording() {
  // The recording taken out is destroyed here; waking the clock's waiters then lets threads asleep
  // on fake time notice that it is gone.
  state.meeting_recording.exchange(std::nullopt);
  clock_->wake_all();
}

void FakeRecorderHost::await_threads() {
  eventually([this] { return threads_.running() == 0; });
}

}  // namespace morvane::test
