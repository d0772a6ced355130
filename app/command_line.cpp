/*
 * Turns the program's arguments into a CommandLine and builds the texts that answer it. Parsing
 * and the usage text both read remote_options(), so an option added there is accepted and listed
 * together. Nothing is printed here: run() parses first and, unless the action is Run, prints the
 * matching text and ends.
 */
#include "command_line.h"

#include <string_view>

#include "app/remote_control.h"
#include "app/setup.h"
#include "util/i18n.h"

namespace morvane {

namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

struct OptionLine {
  std::string_view option;
  std::string_view about;  // Russian source text
};

constexpr OptionLine kOptions[] = {
    {kBackgroundFlag, "запуститься без главного окна (так программу запускает автозапуск)"},
    {kHeadlessFlag, "не открывать окон: страницы доступны по напечатанному адресу"},
    {kHelp, "показать эту справку и выйти"},
    {kVersion, "показать версию и выйти"},
};

bool is_remote_option(std::string_view arg) {
  for (const RemoteOption& o : remote_options()) {
    if (arg == o.option) return true;
  }
  return false;
}

// Pads the option to 14 characters, so "--help" gets 8 spaces and the descriptions line up. A
// longer name must not be passed: the unsigned subtraction would wrap.
std::string option_line(std::string_view option, std::string_view about) {
  std::string name(option);
  return "  " + name + std::string(14 - name.size(), ' ') + t(about) + "\n";
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returning at once drops an unknown option seen earlier: "--foo --help" gives Help. Of
    // "--help" and "--version", the first one wins.
    if (arg == kHelp) return {CommandLine::Action::Help, false, {}};
    if (arg == kVersion) return {CommandLine::Action::Version, false, {}};
    // The background flag leaves no mark in the result; setup receives the raw arguments.
    if (arg == kHeadlessFlag) {
      line.headless = true;
    } else if (arg != kBackgroundFlag && !is_remote_option(arg) && arg.starts_with('-') &&
               line.unknown.empty()) {
      line.unknown = arg;
    }
  }
  if (!line.unknown.empty()) line.action = CommandLine::Action::Unknown;
  return line;
}

std::string usage_text() {
  std::string text = t("Использование:") + " morvane [" + std::string(kBackgroundFlag) + "] [" +
                     std::string(kHeadlessFlag) + "]\n";
  for (const OptionLine& o : kOptions) text += option_line(o.option, o.about);
  text +=
      t("Управление уже запущенной Morvane (например, из сочетания клавиш рабочего стола):") + "\n";
  for (const RemoteOption& o : remote_options()) text += option_line(o.option, o.about);
  return text;
}

std::string unknown_option_text(const std::string& option) {
  return "morvane: " + t_format("неизвестный параметр «{}»; справка: morvane --help", {option});
}

}  // namespace morvane
