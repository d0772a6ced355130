#include "media/media_commands.h"

#include "media/davinci.h"

namespace morvane {

CommandTable media_commands() {
  using namespace command_kinds;
  constexpr std::string_view kMedia = "media";
  auto uninstall = [](const CommandArgs&) -> CommandReply {
    (void)remove_davinci_scripts();
    return nlohmann::ordered_json(nullptr);
  };
  return {
      {"media_add_files", S, {{"paths", ArgType::Strings}}, nullptr, kMedia},
      {"media_add_links", S, {{"text", kString}}, nullptr, kMedia},
      {"media_jobs", S, {}, nullptr, kMedia},
      {"media_cancel", S, {{"id", kU64, kOptional}}, nullptr, kMedia},
      {"media_remove", S, {{"id", kU64, kOptional}}, nullptr, kMedia},
      {"media_pick", A, {{"folder", kBool}}, nullptr, kMedia},
      {"media_export", A, {{"id", kU64}, {"kind", kString}}, nullptr, kMedia},
      {"media_summarize", A, {{"id", kU64}}, nullptr, kMedia},
      {"media_translate", A, {{"id", kU64}, {"language", kString}}, nullptr, kMedia},
      {"davinci_status", S, {}, nullptr, kMedia},
      {"davinci_install", S, {}, nullptr, kMedia},
      {"davinci_uninstall", S, {}, uninstall, {}},
  };
}

}  // namespace morvane
