#include "platform/linux/linux_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/linux/atspi_focus.h"
#include "platform/linux/audio_capture.h"
#include "platform/linux/autostart.h"
#include "platform/linux/child_process.h"
#include "platform/linux/credential_store.h"
#include "platform/linux/desktop_loader.h"
#include "platform/linux/gtk_thread.h"
#include "platform/linux/headless.h"
#include "platform/linux/installed_apps.h"
#include "platform/linux/microphone_users.h"
#include "platform/linux/opener.h"
#include "platform/linux/output_volume.h"
#include "platform/linux/portal_remote_desktop.h"
#include "platform/linux/portal_shortcuts.h"
#include "platform/linux/pulse_connection.h"
#include "platform/linux/session_kind.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/sound_player.h"
#include "platform/linux/spell_checker.h"
#include "platform/linux/system_facts.h"
#include "platform/linux/wayland_clipboard.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_keyboard.h"
#include "platform/linux/wayland_windows.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_input_hooks.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_shortcuts.h"
#include "platform/linux/x11_windows.h"
#include "util/log.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// The desktop module and the UI thread it started; both empty without a desktop. `own_env`
// names the variables the program set for the desktop's libraries, kept from its children.
struct Desktop {
  std::unique_ptr<LoadedDesktopModule> module;
  std::unique_ptr<GtkUiThread> ui;
  std::vector<std::string> own_env;
};

struct Folders {
  fs::path runtime;
  fs::path data;  // the program's own data folder
  fs::path autostart;
};

class OwnedLinuxPlatform : public LinuxPlatform {
 public:
  OwnedLinuxPlatform(const LinuxPlatformOptions& options, const Folders& folders,
                     fs::path executable, Desktop desktop)
      : desktop_module_(std::move(desktop.module)),
        ui_(std::move(desktop.ui)),
        tray_(make_tray(options.app_id, folders.runtime / "icons")),
        shortcuts_(make_shortcuts(ui_.get())),
        input_hooks_(ui_ ? std::make_unique<X11InputHooks>() : nullptr),
        single_instance_(clock_, folders.runtime),
        autostart_(
            {options.app_id, options.app_name, std::move(executable), options.autostart_args},
            folders.autostart),
        processes_(clock_, std::move(desktop.own_env)),
        opener_(processes_, clock_),
        dialogs_(make_dialogs()),
        credentials_(folders.data / "credentials.json"),
        pulse_(std::make_shared<PulseConnection>(options.app_name, "")),
        audio_capture_(pulse_),
        output_volume_(pulse_),
        microphone_users_(pulse_),
        sound_(pulse_),
        wayland_(connect_wayland()),
        keyboard_(make_keyboard(wayland_.get(), ui_.get(), folders.data)),
        app_windows_(make_app_windows(wayland_.get())),
        clipboard_(make_clipboard(wayland_.get())),
        accessibility_(process_env(), ui_.get()),
        installed_apps_(process_env(), processes_) {}

  Platform platform() override {
    Platform p;
    p.clock = &clock_;
    p.tray = tray_.get();
    p.shortcuts = shortcuts_.get();
    p.single_instance = &single_instance_;
    p.autostart = &autostart_;
    p.opener = &opener_;
    p.dialogs = dialogs_.get();
    p.system = &system_;
    p.credentials = &credentials_;
    p.spell_checker = &spell_checker_;
    p.processes = &processes_;
    p.sound = &sound_;
    p.audio_capture = &audio_capture_;
    p.output_volume = &output_volume_;
    p.microphone_users = &microphone_users_;
    p.keyboard = keyboard_.get();
    p.input_hooks = input_hooks_.get();
    p.app_windows = app_windows_.get();
    p.clipboard = clipboard_.get();
    p.accessibility = &accessibility_;
    p.installed_apps = &installed_apps_;
    return p;
  }

  GtkUiThread* ui() override { return ui_.get(); }

  std::unique_ptr<PageWindows> make_page_windows(PageChannel& channel,
                                                 WebStorageFolders storage) override {
    if (!ui_) return nullptr;
    return desktop_module_->module().make_page_windows(channel, *ui_, std::move(storage));
  }

 private:
  std::unique_ptr<Tray> make_tray(const std::string& id, const fs::path& icon_dir) {
    if (!ui_) return std::make_unique<MemoryTray>();
    return desktop_module_->module().make_tray(*ui_, id, icon_dir);
  }
  // GTK's file choosers on the desktop; without one, dialogs that answer "cancelled" at once.
  std::unique_ptr<Dialogs> make_dialogs() {
    if (!ui_) return std::make_unique<HeadlessDialogs>();
    return desktop_module_->module().make_dialogs(*ui_);
  }
  // Key grabs on the desktop's display; without one, registrations that never fire. A Wayland
  // session takes the desktop portal's shortcuts where it has them; else the grabs hear X11
  // programs only, which the user is told.
  static std::unique_ptr<GlobalShortcuts> make_shortcuts(GtkUiThread* ui) {
    const bool wayland = session_kind(process_env()) == SessionKind::Wayland;
    if (wayland && ui) {
      auto portal = PortalGlobalShortcuts::open(*ui);
      if (portal) {
        log_line("session: Wayland; hot keys through the desktop portal");
        return std::move(*portal);
      }
      log_line("shortcuts: " + portal.error());
    }
    std::unique_ptr<ShortcutRegistry> shortcuts;
    if (ui) {
      auto x11 = X11GlobalShortcuts::open();
      if (x11) shortcuts = std::move(*x11);
      if (!x11) log_line("shortcuts: " + x11.error());
    }
    if (!shortcuts) shortcuts = std::make_unique<ShortcutRegistry>();
    if (wayland) {
      log_line("session: Wayland; hot keys reach X11 programs only");
      shortcuts->set_limitation(std::string(kWaylandHotkeysText));
    }
    return shortcuts;
  }

  // The desktop portal's remote desktop keyboard in a Wayland session that offers one; else
  // none. Asks the user nothing until the first key.
  static std::unique_ptr<KeyboardInput> open_portal_keyboard(GtkUiThread* ui,
                                                             const fs::path& data) {
    if (!ui || session_kind(process_env()) != SessionKind::Wayland) return nullptr;
    auto portal = PortalRemoteDesktop::open(
        *ui, portal_remote_desktop_default_params(data / kRemoteDesktopTokenFile));
    if (!portal) {
      log_line("keyboard: " + portal.error());
      return nullptr;
    }
    log_line("session: Wayland; typing through the desktop portal");
    return std::move(*portal);
  }

  // The compositor's connection in a Wayland session; none in an X11 one, or when it cannot be
  // reached (then X11 through XWayland stays).
  static std::unique_ptr<WaylandConnection> connect_wayland() {
    if (session_kind(process_env()) != SessionKind::Wayland) return nullptr;
    auto connection = WaylandConnection::open(process_env());
    if (connection) return std::move(*connection);
    log_line("session: Wayland, but " + connection.error() +
             "; typing, the clipboard and the focused window go through X11 programs only");
    return nullptr;
  }
  // Typing in a Wayland session: the compositor's virtual keyboard where it offers one, else the
  // desktop portal's remote-desktop keyboard; else nothing can type into Wayland programs, and a
  // paste leaves its text on the clipboard with the notice to press Ctrl+V.
  static std::unique_ptr<KeyboardInput> make_keyboard(WaylandConnection* wayland, GtkUiThread* ui,
                                                      const fs::path& data) {
    if (wayland == nullptr) return std::make_unique<X11KeyboardInput>();
    auto virtual_keyboard = WaylandKeyboardInput::open(*wayland);
    if (virtual_keyboard) {
      log_line("session: Wayland; typing through the compositor's virtual keyboard");
      return std::move(*virtual_keyboard);
    }
    if (auto portal = open_portal_keyboard(ui, data)) return portal;
    log_line("session: Wayland; " + virtual_keyboard.error() +
             ": the program cannot type, dictated text stays on the clipboard");
    return std::make_unique<UnavailableKeyboard>(virtual_keyboard.error());
  }
  // The clipboard through the compositor's data control where offered; else the X11 clipboard,
  // which the desktop shares with Wayland programs while one of the program's windows has the
  // focus.
  static std::unique_ptr<Clipboard> make_clipboard(WaylandConnection* wayland) {
    if (wayland != nullptr) {
      auto data_control = WaylandClipboard::open(*wayland);
      if (data_control) return std::move(*data_control);
      log_line("session: Wayland; " + data_control.error() +
               ": the clipboard is shared with Wayland programs only through the program's own "
               "windows");
    }
    return std::make_unique<X11Clipboard>();
  }
  // The focused program through the compositor's toplevel list where offered; else the X11
  // windows, so per-application rules see X11 programs only.
  static std::unique_ptr<AppWindows> make_app_windows(WaylandConnection* wayland) {
    if (wayland != nullptr) {
      auto toplevels = WaylandAppWindows::open(*wayland);
      if (toplevels) return std::move(*toplevels);
      log_line("session: Wayland; " + toplevels.error() +
               ": per-application rules apply to X11 programs only");
    }
    return std::make_unique<X11AppWindows>(process_env());
  }

  RealClock clock_;  // first: every facility below may wait on it
  std::unique_ptr<LoadedDesktopModule> desktop_module_;  // outlives what it made
  std::unique_ptr<GtkUiThread> ui_;                      // outlives the tray
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
  std::unique_ptr<InputHooks> input_hooks_;  // none without a desktop
  LinuxSingleInstance single_instance_;
  LinuxAutostart autostart_;
  LinuxProcessLauncher processes_;
  LinuxOpener opener_;
  std::unique_ptr<Dialogs> dialogs_;  // closed before the UI thread ends
  LinuxSystemFacts system_;
  SecretCredentialStore credentials_;
  HunspellSpellChecker spell_checker_;
  std::shared_ptr<PulseConnection> pulse_;
  PulseAudioCapture audio_capture_;
  PulseOutputVolume output_volume_;
  PulseMicrophoneUsers microphone_users_;
  PulseSoundPlayer sound_;
  std::unique_ptr<WaylandConnection> wayland_;  // outlives the facilities that use it
  std::unique_ptr<KeyboardInput> keyboard_;
  std::unique_ptr<AppWindows> app_windows_;
  std::unique_ptr<Clipboard> clipboard_;
  AtspiAccessibility accessibility_;
  XdgInstalledApps installed_apps_;
};

fs::path own_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

// The page windows paint on the processor (see gtk_page_windows.cpp), so their frames reach the
// window through shared memory. Left to itself, WebKit's window side first sets up EGL (loading
// the GL driver, a software one on most machines without a GPU driver) to offer GPU buffers, on
// the UI thread before it starts the page's web process: a fixed cost on the way to the first
// page that buys nothing here. Set before GTK and WebKit are loaded, while no thread of ours
// runs; a value the user set stays. The names set here, to keep from the program's children.
std::vector<std::string> prefer_shared_memory_frames() {
  constexpr const char* kNoGpuBuffers = "WEBKIT_DISABLE_DMABUF_RENDERER";
  if (std::getenv(kNoGpuBuffers) != nullptr) return {};
  setenv(kNoGpuBuffers, "1", 0);
  return {kNoGpuBuffers};
}

// The desktop module and its UI thread when a desktop is wanted, the module loads and the display
// opens; else neither, and the program runs headless (without ever loading GTK).
Desktop open_desktop(const LinuxPlatformOptions& options, const EnvLookup& env) {
  if (!options.desktop || env("DISPLAY").value_or("").empty()) return {};
  std::vector<std::string> own_env = prefer_shared_memory_frames();
  auto module = load_desktop_module();
  if (!module) {
    log_line("desktop: " + module.error() + ", running headless");
    return {nullptr, nullptr, std::move(own_env)};
  }
  auto ui = (*module)->module().start_ui(options.program_name);
  if (!ui) {
    log_line("desktop: " + ui.error() + ", running headless");
    return {nullptr, nullptr, std::move(own_env)};
  }
  return {std::move(*module), std::move(*ui), std::move(own_env)};
}

}  // namespace

Result<std::unique_ptr<LinuxPlatform>> make_linux_platform(const LinuxPlatformOptions& options) {
  if (!valid_app_id(options.app_id)) return err("invalid app id \"" + options.app_id + "\"");
  EnvLookup env = process_env();
  LinuxSystemFacts facts(env);
  Folders folders;
  Result<fs::path> runtime = facts.known_folder(KnownFolder::Runtime);
  if (!runtime) return err(runtime.error());
  Result<fs::path> data = facts.known_folder(KnownFolder::Data);
  if (!data) return err(data.error());
  Result<fs::path> autostart = autostart_folder(env);
  if (!autostart) return err(autostart.error());
  folders = {*runtime, *data / options.app_id, *autostart};
  return std::unique_ptr<LinuxPlatform>(std::make_unique<OwnedLinuxPlatform>(
      options, folders, own_executable(), open_desktop(options, env)));
}

}  // namespace morvane::linux_os
