/*
 * Turns the command line of a second start into an action and carries it out in the running copy.
 * One table feeds the option list, the parser and the name written to the log, so an option added
 * there is recognised at once, but its action still needs a case in run_second_start.
 */
#include "app/remote_control.h"

#include <array>

#include "app/dictation_entry.h"
#include "app/main_window.h"
#include "app/quit.h"
#include "util/log.h"

namespace morvane {

namespace {

constexpr std::array<RemoteOption, 6> kRemoteOptions = {{
    {"--toggle", RemoteAction::Toggle, "начать или закончить диктовку в запущенной Morvane"},
    {"--start", RemoteAction::Start, "начать диктовку"},
    {"--stop", RemoteAction::Stop, "закончить диктовку и вставить текст"},
    {"--cancel", RemoteAction::Cancel, "отменить диктовку"},
    {"--show", RemoteAction::Show, "показать главное окно"},
    {"--quit", RemoteAction::Quit, "закрыть запущенную Morvane"},
}};

std::string_view option_name(RemoteAction action) {
  for (const RemoteOption& o : kRemoteOptions) {
    if (o.action == action) return o.option;
  }
  return {};
}

}  // namespace

std::span<const RemoteOption> remote_options() {
  return kRemoteOptions;
}

// The order of the arguments decides, not that of the table: "--stop --start" gives Stop. Only
// exact matches count, so "--stop=1" is passed over like any unknown argument.
std::optional<RemoteAction> remote_action(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    for (const RemoteOption& o : kRemoteOptions) {
      if (args[i] == o.option) return o.action;
    }
  }
  return std::nullopt;
}

void run_second_start(const AppHandle& app, const std::vector<std::string>& args) {
  std::optional<RemoteAction> action = remote_action(args);
  if (!action) return show_main_window(*app);
  log_line("second start: " + std::string(option_name(*action)));
  switch (*action) {
    case RemoteAction::Toggle:
      return press_dictation_hotkey(app);
    case RemoteAction::Start:
      (void)start_dictation(app, false);  // nothing while a dictation runs
      return;
    case RemoteAction::Stop:
      return stop_dictation(app);
    case RemoteAction::Cancel:
      return cancel_dictation(app);
    case RemoteAction::Show:
      return show_main_window(*app);
    case RemoteAction::Quit:
      // The quit may wait about a minute for recordings to end, which would block the event loop,
      // so it gets its own thread.
      return spawn_quit_thread(app);
  }
}

}  // namespace morvane
