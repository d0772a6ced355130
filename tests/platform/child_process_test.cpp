/*
 * Runs real programs through the Linux launcher and scripted ones through the simulated launcher,
 * and checks how they start, stream output and end. A ProcessSpec goes to spawn(), which gives a
 * child to wait for, kill or read output from; ExitStatus holds the exit code first and the ending
 * signal second. Tests on a fake clock use a second thread that advances time only once the wait
 * has begun. Output sinks share their strings with the test under a mutex, as chunks may arrive on
 * another thread.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/child_process.h"
#include "platform/sim/child_process.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

// "sleep <seconds>" with its output thrown away.
ProcessSpec quiet_sleep(std::string seconds) {
  // Output is discarded because the tests that use this look only at how the process ends.
  ProcessSpec spec;
  spec.program = "sleep";
  spec.args = {std::move(seconds)};
  spec.discard_output = true;
  return spec;
}

ProcessSpec sh(std::string script) {
  ProcessSpec spec;
  spec.program = "sh";
  // The script is one argument to "sh -c", so the launcher itself does no shell parsing.
  spec.args = {"-c", std::move(script)};
  return spec;
}

class LinuxChildProcessTest : public ::testing::Test {
 protected:
  // Gives null after recording the failure, so callers must ASSERT on the result before using it.
  std::unique_ptr<ChildProcess> start(const ProcessSpec& spec) {
    Result<std::unique_ptr<ChildProcess>> child = launcher.spawn(spec);
    EXPECT_TRUE(child) << child.error();
    return child ? std::move(*child) : nullptr;
  }
  // Declared before the launcher, which is built from it and destroyed first.
  RealClock clock;
  linux_os::LinuxProcessLauncher launcher{clock};
};

TEST_F(LinuxChildProcessTest, ArgumentsReachTheProgramUntouchedByAnyShell) {
  ProcessSpec spec;
  spec.program = "printf";
  // printf repeats its format for each argument, so the bars show where one ends. The empty last
  // argument gives the final "|"; if it were lost, the output would end in a single bar.
  spec.args = {"%s|", "a b", "$HOME", ";echo no", "«ё»", ""};
  auto child = start(spec);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), (ExitStatus{0, 0}));
  EXPECT_EQ(child->output(OutputStream::Stdout), "a b|$HOME|;echo no|«ё»||");
}

TEST_F(LinuxChildProcessTest, ExitCodeBothStreamsEnvironmentAndWorkingFolder) {
  test::TempDir dir;
  ProcessSpec spec =
      sh("printf '%s %s %s' \"$MORVANE_A\" \"$HOME\" \"$(pwd -P)\"; "
         "printf oops >&2; exit 3");
  // HOME is set already in a usual environment, so this also checks that a given value replaces
  // the inherited one.
  spec.env = {{"MORVANE_A", "one"}, {"HOME", "/replaced"}};
  spec.working_dir = dir.path();
  auto child = start(spec);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), (ExitStatus{3, 0}));
  // "pwd -P" prints the path with symbolic links resolved, so the expected path must be resolved
  // the same way.
  EXPECT_EQ(child->output(OutputStream::Stdout),
            "one /replaced " + std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ(child->output(OutputStream::Stderr), "oops");
}

// What the program set in its own environment for its libraries stays its own; a child still
// gets the rest of the environment, and a variable the caller names for the child.
TEST(LinuxChildProcess, VariablesTheProgramSetForItselfAreNotPassedOn) {
  setenv("MORVANE_OWN_SETTING", "1", 1);
  setenv("MORVANE_USER_SETTING", "2", 1);
  RealClock clock;
  // The second argument lists the names withheld from children.
  linux_os::LinuxProcessLauncher launcher{clock, {"MORVANE_OWN_SETTING"}};
  const std::string script =
      "printf '%s/%s' \"${MORVANE_OWN_SETTING-unset}\" \"${MORVANE_USER_SETTING-unset}\"";
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string seen;
  };
  // In the second case the caller names the withheld variable itself, and that value, 3, wins over
  // both the list and the program's own 1.
  for (const Case& c : {Case{{}, "unset/2"}, Case{{{"MORVANE_OWN_SETTING", "3"}}, "3/2"}}) {
    ProcessSpec spec = sh(script);
    spec.env = c.env;
    auto child = launcher.spawn(spec);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ((*child)->wait(), (ExitStatus{0, 0}));
    EXPECT_EQ((*child)->output(OutputStream::Stdout), c.seen);
  }
  // The variables were set in the test process itself and would otherwise stay for later tests.
  unsetenv("MORVANE_OWN_SETTING");
  unsetenv("MORVANE_USER_SETTING");
}

TEST_F(LinuxChildProcessTest, LargeOutputStreamsToTheSinkWithoutStalling) {
  std::string seen;
  std::mutex mu;
  ProcessSpec spec;
  spec.program = "seq";
  spec.args = {"1", "200000"};  // about 1.3 MB, far beyond a pipe's buffer
  // The string and the mutex are declared before the child, so they outlive it while chunks can
  // still arrive.
  spec.on_stdout = [&](std::string_view chunk) {
    std::lock_guard lock(mu);
    seen.append(chunk);
  };
  auto child = start(spec);
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->wait().success());
  std::lock_guard lock(mu);
  // The digits add up to 9 + 180 + 2,700 + 36,000 + 450,000 + 600,006 = 1,088,895, and 200,000
  // line ends make 1,288,895. One lost or repeated chunk would change the sum.
  EXPECT_EQ(seen.size(), 1288895u);
  EXPECT_EQ(seen.substr(seen.size() - 7), "200000\n");
  EXPECT_EQ(child->output(OutputStream::Stdout), "");  // a sink takes it all
}

TEST_F(LinuxChildProcessTest, ProgramsAndFoldersThatDoNotExistFailToStart) {
  ProcessSpec missing;
  missing.program = "morvane-no-such-program";
  // The three failures must come from spawn() itself, not from a child that starts and then exits
  // with an error code.
  EXPECT_FALSE(launcher.spawn(missing));
  ProcessSpec bad_dir = sh("true");
  bad_dir.working_dir = "/no/such/folder";
  EXPECT_FALSE(launcher.spawn(bad_dir));
  ProcessSpec bad_env = sh("true");
  // A variable's name cannot contain "=", as the first one separates name and value.
  bad_env.env = {{"A=B", "x"}};
  EXPECT_FALSE(launcher.spawn(bad_env));
}

TEST_F(LinuxChildProcessTest, ChildStartsWithDefaultSignalsAndWithoutOurDescriptors) {
  // The program blocks SIGTERM for its own signal handling and holds descriptors without
  // close-on-exec; neither may reach a child.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // A signal mask is inherited through fork and exec, so without a reset the child would start
  // with SIGTERM blocked.
  pthread_sigmask(SIG_BLOCK, &term, &old);
  int leaked = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 3);

  std::mutex mu;
  std::string out;
  std::atomic<bool> line_seen{false};
  // $$ is the shell's own process id, so the script looks for the descriptor number among its own
  // open files. exec then puts sleep in the shell's place under the same id, so the SIGTERM sent
  // below reaches sleep directly.
  ProcessSpec spec = sh("test -e /proc/$$/fd/" + std::to_string(leaked) +
                        " && echo leaked || echo closed; exec sleep 30");
  spec.on_stdout = [&](std::string_view chunk) {
    {
      std::lock_guard lock(mu);
      out.append(chunk);
    }
    line_seen = true;
    // Wakes the wait below so that it looks at line_seen again; the flag is set first, or the wake
    // could be wasted.
    clock.wake_all();
  };
  auto child = start(spec);
  // Closed only after the start, as the descriptor has to be open at the moment the child is made.
  close(leaked);
  // Restored before the ASSERT, so that a failed start does not leave SIGTERM blocked for later
  // tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(child);
  clock.wait_until(SteadyTime::max(), [&] { return line_seen.load(); });
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(out, "closed\n");
  }
  ::kill(static_cast<pid_t>(child->id()), SIGTERM);
  // Had the signal stayed blocked, sleep would run out its 30 s and end with code 0 instead.
  EXPECT_EQ(child->wait(), (ExitStatus{0, SIGTERM}));
}

TEST_F(LinuxChildProcessTest, GrandchildHoldingThePipeDoesNotDelayTheEnd) {
  // The background sleep inherits the output pipe and keeps it open after the shell has ended.
  // Waiting for the end of the pipe would take 30 s, longer than the 20 s limit below.
  auto child = start(sh("sleep 30 & echo $!"));
  ASSERT_TRUE(child);
  std::optional<ExitStatus> status = child->wait_for(20s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
  pid_t grandchild = std::stoi(child->output(OutputStream::Stdout));
  ::kill(grandchild, SIGKILL);
}

TEST(LinuxChildProcess, WaitGivesUpAtTheClockLimitAndKillEndsTheChild) {
  FakeClock clock;
  linux_os::LinuxProcessLauncher launcher(clock);
  auto child = launcher.spawn(quiet_sleep("30"));
  ASSERT_TRUE(child) << child.error();
  std::thread advancer([&] {
    // Time may move only once wait_for() is waiting. Advanced earlier, the second would pass
    // before the limit was set, and the wait would never end.
    clock.await_waiters(1);
    clock.advance(1s);
  });
  EXPECT_EQ((*child)->wait_for(1s), std::nullopt);
  advancer.join();
  ASSERT_TRUE((*child)->kill());
  EXPECT_EQ((*child)->wait(), (ExitStatus{0, SIGKILL}));
  EXPECT_TRUE((*child)->kill());  // ended already: no effect
}

// The process group and session of a running process, from /proc/<pid>/stat.
std::pair<pid_t, pid_t> group_and_session(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may hold spaces or ")", so reading starts after
  // the last ")". From "42 (a b) S 1 42 40" come state S, parent 1, group 42 and session 40. If
  // the process is gone the text is empty and both results are 0.
  std::istringstream rest(text.substr(text.rfind(')') + 1));
  char state = 0;
  pid_t parent = 0, group = 0, session = 0;
  rest >> state >> parent >> group >> session;
  return {group, session};
}

TEST_F(LinuxChildProcessTest, EndChildrenEndsEachGroupButNotTheUsersProgramsAndRefusesNewOnes) {
  std::atomic<bool> line_seen{false};
  std::string out;
  std::mutex mu;
  // The final "wait" keeps the shell alive next to its background sleep, so there are two
  // processes in the group to end.
  ProcessSpec helper = sh("sleep 300 & echo $!; wait");
  helper.on_stdout = [&](std::string_view chunk) {
    {
      std::lock_guard lock(mu);
      out.append(chunk);
    }
    line_seen = true;
    clock.wake_all();
  };
  ProcessSpec users = sh("exec sleep 300");
  users.discard_output = true;
  // Marks a program that belongs to the user, which end_children() must leave running.
  users.outlives_program = true;
  auto child = start(helper);
  auto kept = start(users);
  ASSERT_TRUE(child && kept);
  // The grandchild's id is known only once the shell has printed it, so the test waits for that
  // output.
  ASSERT_TRUE(clock.wait_for(30s, [&] { return line_seen.load(); }));
  pid_t grandchild = 0;
  {
    std::lock_guard lock(mu);
    grandchild = std::stoi(out);
  }
  // Each leads a group of its own; the user's program a session of its own too.
  EXPECT_EQ(group_and_session(child->id()).first, child->id());
  // The grandchild stays in the child's group, which is how one signal to the group can reach a
  // process the launcher did not start itself.
  EXPECT_EQ(group_and_session(grandchild).first, child->id());
  EXPECT_EQ(group_and_session(kept->id()), std::make_pair(pid_t(kept->id()), pid_t(kept->id())));

  launcher.end_children();
  EXPECT_EQ(child->wait(), (ExitStatus{0, SIGKILL}));
  EXPECT_TRUE(test::wait_until_gone(grandchild));
  // With no time to wait this is a single look: the user's program must still be there.
  EXPECT_FALSE(test::wait_until_gone(static_cast<pid_t>(kept->id()), 0s));
  EXPECT_EQ(kept->wait_for(0ms), (ExitStatus{-1, 0}));  // no longer watched
  // Once the children have been ended, a new one is refused; otherwise it could be left running
  // when the program exits.
  Result<std::unique_ptr<ChildProcess>> late = launcher.spawn(sh("true"));
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().find("ending"), std::string::npos);
  ::kill(static_cast<pid_t>(kept->id()), SIGKILL);
  // The launcher no longer watches this process, so the test collects it after killing it.
  waitpid(static_cast<pid_t>(kept->id()), nullptr, 0);
}

// A program that dies (no ordered end) takes its children along through the parent-death
// signal; a second process plays the program so the test itself survives.
TEST(LinuxChildProcess, ChildEndsWhenTheProgramDies) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t program = fork();
  ASSERT_GE(program, 0);
  // The forked copy plays the program: it starts a child, reports the id through the pipe and then
  // sleeps. It must not return into the test framework, hence _exit().
  if (program == 0) {
    close(pipe_fds[0]);
    RealClock clock;
    linux_os::LinuxProcessLauncher launcher(clock);
    auto child = launcher.spawn(quiet_sleep("300"));
    // A failed start is sent as 0, which the ASSERT_GT below turns into a test failure.
    std::string line = child ? std::to_string((*child)->id()) + "\n" : "0\n";
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], line.data(), line.size());
    pause();
    _exit(0);
  }
  // With the test's own write end closed, reading meets the end of the pipe if the copy dies
  // without writing, instead of hanging.
  close(pipe_fds[1]);
  std::string line = test::read_line(pipe_fds[0]);
  close(pipe_fds[0]);
  pid_t child = line.empty() ? 0 : std::stoi(line);
  // SIGKILL cannot be caught, so no cleanup code in the program can be what ends the child.
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  // Checked only after the copy has been killed and collected, so a failure here does not leave it
  // behind.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(test::wait_until_gone(child));
}

TEST(SimChildProcess, EndChildrenKillsThoseThatEndWithTheProgram) {
  FakeClock clock;
  sim::SimProcessLauncher launcher(clock);
  launcher.script("llama-server", {.runs_until_killed = true});
  launcher.script("firefox", {.runs_until_killed = true});
  ProcessSpec server;
  server.program = "llama-server";
  ProcessSpec browser;
  browser.program = "firefox";
  browser.outlives_program = true;
  auto running = launcher.spawn(server);
  auto users = launcher.spawn(browser);
  ASSERT_TRUE(running && users);
  // Two programs run but the count is 1, because the one that outlives the program is left out.
  EXPECT_EQ(launcher.running_children(), 1);
  launcher.end_children();
  EXPECT_EQ(launcher.running_children(), 0);
  EXPECT_EQ((*running)->wait(), (ExitStatus{0, SIGKILL}));
  // nullopt means still running: the browser was not touched.
  EXPECT_EQ((*users)->wait_for(0ms), std::nullopt);
  EXPECT_FALSE(launcher.spawn(server));
}

TEST(SimChildProcess, RecordsStartsAndPlaysTheScriptedBehaviours) {
  FakeClock clock;
  sim::SimProcessLauncher launcher(clock);
  // Behaviours for one program are used in order, one per start. They are found by file name, so
  // "/usr/bin/ffmpeg" gets those scripted for "ffmpeg".
  launcher.script("ffmpeg", {.stdout_text = "pcm", .stderr_text = "info", .exit_code = 0});
  launcher.script("ffmpeg", {.stderr_text = "bad input", .exit_code = 1});
  launcher.script("llama-server", {.runs_until_killed = true});
  launcher.script("yt-dlp", {.spawn_error = "cannot start yt-dlp: not found"});

  ProcessSpec ff;
  ff.program = "/usr/bin/ffmpeg";
  ff.args = {"-i", "in.mp4"};
  ff.env = {{"PYTHONUTF8", "1"}};
  std::string streamed;
  ff.on_stdout = [&](std::string_view c) { streamed += c; };
  auto first = launcher.spawn(ff);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->wait(), (ExitStatus{0, 0}));
  EXPECT_EQ(streamed, "pcm");
  EXPECT_EQ((*first)->output(OutputStream::Stderr), "info");
  for (int i = 0; i < 2; ++i) {  // the last behaviour repeats
    auto later = launcher.spawn(ff);
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)->wait(), (ExitStatus{1, 0}));
  }

  ProcessSpec server;
  server.program = "llama-server";
  auto running = launcher.spawn(server);
  ASSERT_TRUE(running);
  // Same order as with the real launcher: wait first, then move the clock, so that the limit is
  // reached exactly.
  std::thread advancer([&] {
    clock.await_waiters(1);
    clock.advance(10s);
  });
  EXPECT_EQ((*running)->wait_for(10s), std::nullopt);
  advancer.join();
  ASSERT_TRUE((*running)->kill());
  EXPECT_EQ((*running)->wait(), (ExitStatus{0, SIGKILL}));

  ProcessSpec dl;
  dl.program = "yt-dlp";
  Result<std::unique_ptr<ChildProcess>> failed = launcher.spawn(dl);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot start yt-dlp: not found");

  std::vector<sim::SpawnRecord> spawned = launcher.spawned();
  // Three starts of ffmpeg, one of llama-server and one of yt-dlp make five; the start that failed
  // is recorded too.
  ASSERT_EQ(spawned.size(), 5u);
  EXPECT_EQ(spawned[0].command_line(), "/usr/bin/ffmpeg -i in.mp4");
  EXPECT_EQ(spawned[0].env, ff.env);
  EXPECT_EQ(spawned[4].program, "yt-dlp");
}

TEST(SimChildProcess, ProgramThatRunsForAWhileEndsWhenTheClockPassesIt) {
  FakeClock clock;
  sim::SimProcessLauncher launcher(clock);
  launcher.script("tar", {.exit_code = 2, .runs_for = 5s});
  ProcessSpec tar;
  tar.program = "tar";
  auto child = launcher.spawn(tar);
  ASSERT_TRUE(child);
  // The run time counts from the start and not from the wait: 4 s pass here and 1 s during the
  // wait, which reaches the scripted 5 s.
  clock.advance(4s);
  std::thread advancer([&] {
    clock.await_waiters(1);
    clock.advance(1s);
  });
  EXPECT_EQ((*child)->wait_for(60s), (ExitStatus{2, 0}));  // ends at 5 s, not at the limit
  advancer.join();
}

}  // namespace
}  // namespace morvane
