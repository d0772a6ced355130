// The file dialogs on the private desktop: a real GTK chooser opens modal to the focused window
// with what it was asked for, a path typed into it as a user would type it reaches the caller,
// and Escape or the object's end answers "cancelled".
#include <gtk/gtk.h>

#include <fstream>

#include "desktop/session.h"
#include "platform/linux/gtk_dialogs.h"
#include "platform/linux/x11_keyboard.h"
#include "support/xtest.h"

namespace morvane::desktop_test {
namespace {

namespace fs = std::filesystem;
using linux_os::GtkDialogs;

// What the test reads off the open chooser, on the UI thread.
struct ShownChooser {
  std::string title;
  bool modal = false;
  bool over_parent = false;
  std::string filter;
  std::string current_name;
  bool several = false;
};

class DialogsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The chooser keeps its settings through dconf on the session bus; the bus ends before the
    // process does, which must not end the process.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    dialogs_ = std::make_unique<GtkDialogs>(session.ui());
    session.ui().run_and_wait([this] {
      parent_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(parent_), "asking window");
      gtk_widget_show(parent_);
      gtk_window_present(GTK_WINDOW(parent_));
    });
    ASSERT_TRUE(eventually([this] { return on_ui([this] { return is_active(parent_); }); }));
  }
  void TearDown() override {
    dialogs_.reset();
    if (parent_) session.ui().run_and_wait([this] { gtk_widget_destroy(parent_); });
  }

  template <class F>
  std::invoke_result_t<F> on_ui(F f) {
    std::invoke_result_t<F> value{};
    session.ui().run_and_wait([&] { value = f(); });
    return value;
  }
  static bool is_active(GtkWidget* w) { return gtk_window_is_active(GTK_WINDOW(w)); }

  // The chooser on screen with the keyboard focus, read on the UI thread, once one shows.
  std::optional<ShownChooser> wait_for_chooser() {
    std::optional<ShownChooser> shown;
    eventually([&] {
      shown = on_ui([this] { return read_chooser(); });
      return shown.has_value();
    });
    return shown;
  }
  std::optional<ShownChooser> read_chooser() {
    GList* toplevels = gtk_window_list_toplevels();
    std::optional<ShownChooser> found;
    for (GList* item = toplevels; item; item = item->next) {
      GtkWindow* w = GTK_WINDOW(item->data);
      if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_visible(GTK_WIDGET(w)) ||
          !gtk_window_is_active(w)) {
        continue;
      }
      auto* chooser = GTK_FILE_CHOOSER(w);
      ShownChooser c;
      c.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
      c.modal = gtk_window_get_modal(w);
      c.over_parent = gtk_window_get_transient_for(w) == GTK_WINDOW(parent_);
      if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser))
        c.filter = gtk_file_filter_get_name(f);
      if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        c.current_name = name ? name : "";
        g_free(name);
      }
      c.several = gtk_file_chooser_get_select_multiple(chooser);
      found = c;
    }
    g_list_free(toplevels);
    return found;
  }

  // Keys as the user presses them, through the X server.
  static void press(std::initializer_list<KeySym> chord) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (KeySym sym : chord) XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), 1, 0);
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) {
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), 0, 0);
    }
    XSync(d, 0);
    XCloseDisplay(d);
  }
  static void type(const std::string& text) {
    std::vector<KeyEvent> events;
    for (char c : text) {
      events.push_back({0, true, static_cast<char32_t>(c), 0});
      events.push_back({0, false, static_cast<char32_t>(c), 0});
    }
    linux_os::X11KeyboardInput keyboard;
    ASSERT_TRUE(keyboard.send_keys(events));
  }
  // The text of the chooser's focused entry (the location or the name field), once one has
  // the keyboard focus.
  std::optional<std::string> focused_entry() {
    return on_ui([]() -> std::optional<std::string> {
      GList* toplevels = gtk_window_list_toplevels();
      std::optional<std::string> text;
      for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* w = GTK_WINDOW(item->data);
        if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_window_is_active(w)) continue;
        GtkWidget* focus = gtk_window_get_focus(w);
        if (focus && GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus)) {
          text = gtk_entry_get_text(GTK_ENTRY(focus));
        }
      }
      g_list_free(toplevels);
      return text;
    });
  }
  // Opens the location field (Ctrl+L), replaces what it holds with `path` and accepts, each
  // step once the chooser has taken the one before.
  void enter_path(const fs::path& path) {
    press({XK_Control_L, XK_l});
    ASSERT_TRUE(eventually([&] { return focused_entry().has_value(); }));
    press({XK_Control_L, XK_a});
    type(path.string());
    ASSERT_TRUE(eventually([&] { return focused_entry().value_or("").starts_with(path.string()); }))
        << focused_entry().value_or("(no entry)");
    // The field may complete a folder's name with its slash (selected); Delete takes it away.
    if (focused_entry() != path.string()) {
      press({XK_Delete});
      ASSERT_TRUE(eventually([&] { return focused_entry() == path.string(); }))
          << focused_entry().value_or("(no entry)");
    }
  }
  // Return, as often as a user would press it: the first one may only close the completion list
  // that typing opened in the location field.
  template <class Answer>
  static bool accept(std::future<Answer>& answer) {
    for (int i = 0; i < 3; ++i) {
      press({XK_Return});
      if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    }
    return false;
  }

  std::unique_ptr<GtkDialogs> dialogs_;
  GtkWidget* parent_ = nullptr;
};

// Each kind of request, answered by a path typed into the real chooser.
TEST_F(DialogsTest, PathTypedIntoTheChooserReachesTheCaller) {
  const fs::path dir = session.dir() / "dialog files";
  fs::create_directories(dir);
  std::ofstream(dir / "talk.MP3") << "x";
  struct Case {
    std::string what;
    std::function<std::vector<fs::path>()> ask;
    fs::path typed;
    ShownChooser expected;
  };
  auto open = [this](OpenDialogOptions o) {
    return [this, o] { return dialogs_->open(o).value_or(std::vector<fs::path>{}); };
  };
  auto save = [this](SaveDialogOptions o) {
    return [this, o]() -> std::vector<fs::path> {
      auto chosen = dialogs_->save(o);
      if (!chosen || !*chosen) return {};
      return {**chosen};
    };
  };
  const std::vector<Case> cases = {
      {"media files",
       open({OpenDialogKind::Files, "Видео и аудио", FileFilter{"Видео и аудио", {"mp4", "mp3"}}}),
       dir / "talk.MP3",
       {"Видео и аудио", true, true, "Видео и аудио", "", true}},
      {"one recording",
       open({OpenDialogKind::OneFile, "Запись встречи", FileFilter{"Видео и аудио", {"mp3"}}}),
       dir / "talk.MP3",
       {"Запись встречи", true, true, "Видео и аудио", "", false}},
      {"save",
       save({"", "Встреча_ 1.srt", FileFilter{"srt", {"srt"}}}),
       dir / "out.srt",
       {"", true, true, "srt", "Встреча_ 1.srt", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = std::async(std::launch::async, c.ask);
    std::optional<ShownChooser> shown = wait_for_chooser();
    ASSERT_TRUE(shown);
    if (!c.expected.title.empty()) {
      EXPECT_EQ(shown->title, c.expected.title);
    }
    EXPECT_TRUE(shown->modal);
    EXPECT_TRUE(shown->over_parent);
    EXPECT_EQ(shown->filter, c.expected.filter);
    EXPECT_EQ(shown->current_name, c.expected.current_name);
    EXPECT_EQ(shown->several, c.expected.several);
    enter_path(c.typed);
    ASSERT_TRUE(accept(answer));
    EXPECT_EQ(answer.get(), std::vector<fs::path>{c.typed});
  }
}

// A folder: the folder the chooser shows when its "Select" button is pressed reaches the caller.
// (GTK's folder chooser takes a typed path only as a name inside the folder it shows, so the test
// opens the folder through the chooser itself.)
TEST_F(DialogsTest, TheFolderShownInTheChooserReachesTheCaller) {
  const fs::path dir = session.dir() / "media folder";
  fs::create_directories(dir);
  auto answer = std::async(std::launch::async, [this] {
    return dialogs_->open({OpenDialogKind::Folder, "Папка", {}}).value_or(std::vector<fs::path>{});
  });
  std::optional<ShownChooser> shown = wait_for_chooser();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, "Папка");
  EXPECT_TRUE(shown->modal);
  // The chooser's folder, on the UI thread; empty while none is shown.
  auto folder = [this] {
    return on_ui([this]() -> std::string {
      std::string path;
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(item->data)) continue;
        if (gchar* f = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(item->data))) {
          path = f;
          g_free(f);
        }
      }
      g_list_free(toplevels);
      return path;
    });
  };
  on_ui([&dir] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(item->data), dir.c_str());
      }
    }
    g_list_free(toplevels);
    return true;
  });
  ASSERT_TRUE(eventually([&] { return folder() == dir.string(); })) << folder();
  on_ui([] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) {
        gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_ACCEPT);  // "Select"
      }
    }
    g_list_free(toplevels);
    return true;
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(answer.get(), std::vector<fs::path>{dir});
}

TEST_F(DialogsTest, EscapeAndTheObjectsEndAnswerCancelled) {
  auto escaped = std::async(std::launch::async, [this] {
    return dialogs_->save({"", "a.txt", {}});
  });
  ASSERT_TRUE(wait_for_chooser());
  press({XK_Escape});
  ASSERT_EQ(escaped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto saved = escaped.get();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);

  auto own = std::make_unique<GtkDialogs>(session.ui());
  auto left_open = std::async(std::launch::async, [&own] {
    return own->open({OpenDialogKind::Files, "", {}});
  });
  ASSERT_TRUE(wait_for_chooser());
  own.reset();
  ASSERT_EQ(left_open.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto chosen = left_open.get();
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->empty());
  EXPECT_FALSE(on_ui([this] { return read_chooser(); }));
}

TEST(ExtensionPattern, MatchesEitherCaseAndTakesGlobCharactersLiterally) {
  EXPECT_EQ(linux_os::extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(linux_os::extension_pattern("a*"), "*.[aA][*]");
}

}  // namespace
}  // namespace morvane::desktop_test
