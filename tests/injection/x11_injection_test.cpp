// Text injection on a real X11 desktop: the test starts its own Xvfb on a free display, a window
// manager, a private session bus (for AT-SPI) and a GTK text window, pastes and types into that
// window and reads the text back from the file the window writes. Everything it started is
// stopped at the end, also after a failure. When the desktop cannot start, the tests fail.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dictation/text_injection.h"
#include "platform/linux/atspi_focus.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_windows.h"
#include "support/eventually.h"
#include "support/processes.h"
#include "support/temp_dir.h"

// Last: Xlib's macros (None, True, Status, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace morvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using linux_os::process_env;

constexpr std::string_view kText = "Привет, мир!\nВторая строка";

// Whether a window manager runs on the display (it names its check window on the root).
bool window_manager_ready() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ready = check != None &&
               XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType,
                                  &type, &format, &count, &after, &data) == 0 &&
               count > 0;
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return ready;
}

#undef None
#undef True
#undef False
#undef Status
#undef Bool

using test::read_line;
using test::start;
using test::start_with_line;
using test::stop;

using test::eventually;

class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new Desktop(); }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  struct Desktop {
    test::TempDir dir;
    pid_t xvfb = -1, bus = -1, wm = -1;
    std::string error;
    std::unique_ptr<linux_os::X11Clipboard> clipboard;
    std::unique_ptr<linux_os::X11KeyboardInput> keyboard;
    std::unique_ptr<linux_os::X11AppWindows> windows;
    std::unique_ptr<linux_os::AtspiAccessibility> accessibility;
    RealClock clock;

    Desktop() {
      setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
      unsetenv("NO_AT_BRIDGE");
      // -noreset: the server would reset whenever the readiness poll below disconnects as its last
      // client, dropping the window manager's connection if it arrives meanwhile.
      std::string display = start_with_line(
          {"Xvfb", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-displayfd"},
          xvfb);
      if (display.empty()) {
        error = "Xvfb did not start";
        return;
      }
      setenv("DISPLAY", (":" + display).c_str(), 1);
      std::string address =
          start_with_line({"dbus-daemon", "--session", "--nofork", "--print-address"}, bus, true);
      if (address.empty()) {
        error = "the session bus did not start";
        return;
      }
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
      const fs::path wm_log = dir.path() / "openbox.log";
      wm = start({"openbox", "--sm-disable"}, wm_log.string());
      if (wm <= 0 || !eventually(window_manager_ready)) {
        // What openbox said, so a failure on a busy machine shows its cause.
        error = "openbox did not start (" +
                std::string(test::wait_until_gone(wm, std::chrono::seconds(0)) ? "it ended"
                                                                               : "still running") +
                "): " + test::read_file(wm_log);
        return;
      }
      windows = std::make_unique<linux_os::X11AppWindows>(process_env());
      clipboard = std::make_unique<linux_os::X11Clipboard>();
      keyboard = std::make_unique<linux_os::X11KeyboardInput>();
      accessibility = std::make_unique<linux_os::AtspiAccessibility>(process_env(), nullptr);
    }

    ~Desktop() {
      // Each keeps a connection to the display: closed before the display goes.
      accessibility.reset();
      clipboard.reset();
      keyboard.reset();
      windows.reset();
      stop(wm);
      stop(bus);
      stop(xvfb);
    }
  };

  // A text window, started for one test and stopped after it.
  struct TextWindow {
    pid_t pid = -1;
    fs::path file;
    ~TextWindow() { stop(pid); }
    std::string text() const { return test::read_file(file); }
  };

  void open_window(TextWindow& w, bool refuse_paste) {
    w.file = desktop_->dir / (refuse_paste ? "refusing.txt" : "field.txt");
    std::vector<std::string> args = {MORVANE_TEXT_WINDOW, w.file.string()};
    if (refuse_paste) args.push_back("--refuse-paste");
    w.pid = start(args);
    ASSERT_GT(w.pid, 0);
    ASSERT_TRUE(eventually([&] {
      WindowHandle front = desktop_->windows->foreground_window();
      return front != kNoWindow &&
             desktop_->windows->window_exe_name(front) == "desktop_text_window" &&
             desktop_->accessibility->focused_text() == "";
    })) << "the text window did not come up focused";
  }

  InjectionDesk desk() {
    return {&desktop_->clock,        desktop_->clipboard.get(),     desktop_->keyboard.get(),
            desktop_->windows.get(), desktop_->accessibility.get(), {}};
  }

  void SetUp() override { ASSERT_TRUE(desktop_->error.empty()) << desktop_->error; }

  static Desktop* desktop_;
};

X11Desktop::Desktop* X11Desktop::desktop_ = nullptr;

TEST_F(X11Desktop, PastesIntoARealFieldAndGivesTheClipboardBack) {
  TextWindow window;
  open_window(window, false);
  ASSERT_TRUE(desktop_->clipboard->set_text("user's earlier text"));
  {
    TextInjector injector(desk());
    Result<PasteOutcome> r = injector.paste_text(kText, true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, PasteOutcome::Verified);
    EXPECT_TRUE(eventually([&] { return window.text() == kText; })) << window.text();
    EXPECT_TRUE(eventually([&] { return injector.pending_threads() == 0; }));
  }
  EXPECT_EQ(desktop_->clipboard->text(), "user's earlier text");
  std::vector<TopLevelWindow> all = desktop_->windows->top_level_windows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].title, "Test field - Text Window");
  EXPECT_EQ(all[0].exe, "desktop_text_window");
}

TEST_F(X11Desktop, TypesIntoAFieldThatRefusesPastes) {
  TextWindow window;
  open_window(window, true);
  TextInjector injector(desk());
  Result<PasteOutcome> r = injector.paste_text(kText, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, PasteOutcome::Verified);
  EXPECT_TRUE(eventually([&] { return window.text() == kText; })) << window.text();
}

TEST_F(X11Desktop, ClipboardSequenceMovesForOtherProgramsAndCopiesComeBack) {
  uint32_t before = desktop_->clipboard->sequence();
  pid_t xclip = start({"xclip", "-selection", "clipboard", "-quiet"});
  // xclip reads its text from standard input, which is /dev/null here: an empty text.
  EXPECT_TRUE(eventually([&] { return desktop_->clipboard->sequence() != before; }));
  stop(xclip);
  ASSERT_TRUE(desktop_->clipboard->set_text("ours"));
  uint32_t ours = desktop_->clipboard->sequence();
  EXPECT_EQ(desktop_->clipboard->sequence(), ours);  // our own change counted once
  EXPECT_EQ(desktop_->clipboard->text(), "ours");
  ASSERT_TRUE(desktop_->clipboard->clear());
  EXPECT_EQ(desktop_->clipboard->text(), std::nullopt);
  EXPECT_NE(desktop_->clipboard->sequence(), ours);
}

// A dictation into xterm, which has neither a clipboard key nor a readable text: the text is
// typed, its line break as a space so that nothing runs. The terminal's program writes what it
// receives to a file.
TEST_F(X11Desktop, TypesIntoATerminalOnOneLine) {
  const fs::path ready = desktop_->dir / "terminal.ready";
  const fs::path out = desktop_->dir / "terminal.txt";
  const std::string expected = "Привет, мир! Вторая строка";
  pid_t xterm = start({"xterm", "-u8", "-e", "sh", "-c",
                       "stty raw -echo; : > '" + ready.string() + "'; head -c " +
                           std::to_string(expected.size()) + " > '" + out.string() + "'"});
  ASSERT_GT(xterm, 0);
  ASSERT_TRUE(eventually([&] {
    WindowHandle front = desktop_->windows->foreground_window();
    return fs::exists(ready) && front != kNoWindow &&
           desktop_->windows->window_exe_name(front) == "xterm";
  })) << "xterm did not come up focused";
  {
    TextInjector injector(desk());
    Result<PasteOutcome> r = injector.paste_text(kText, true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(paste_landed(*r));
    EXPECT_TRUE(eventually([&] { return test::read_file(out) == expected; }))
        << test::read_file(out);
  }
  stop(xterm);
}

}  // namespace
}  // namespace morvane
