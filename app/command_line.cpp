#include "command_line.h"

#include <string_view>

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

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kHelp) return {CommandLine::Action::Help, false, {}};
    if (arg == kVersion) return {CommandLine::Action::Version, false, {}};
    if (arg == kHeadlessFlag) {
      line.headless = true;
    } else if (arg != kBackgroundFlag && arg.starts_with('-') && line.unknown.empty()) {
      line.unknown = arg;
    }
  }
  if (!line.unknown.empty()) line.action = CommandLine::Action::Unknown;
  return line;
}

std::string usage_text() {
  std::string text = t("Использование:") + " morvane [" + std::string(kBackgroundFlag) + "] [" +
                     std::string(kHeadlessFlag) + "]\n";
  for (const OptionLine& o : kOptions) {
    std::string option(o.option);
    text += "  " + option + std::string(14 - option.size(), ' ') + t(o.about) + "\n";
  }
  return text;
}

std::string unknown_option_text(const std::string& option) {
  return "morvane: " + t_format("неизвестный параметр «{}»; справка: morvane --help", {option});
}

}  // namespace morvane
