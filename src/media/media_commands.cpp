#include "media/media_commands.h"

#include "media/davinci.h"
#include "media/file_jobs.h"
#include "media/job_queue.h"
#include "media/link_jobs.h"
#include "media/media_output.h"
#include "media/media_state.h"
#include "util/i18n.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

template <class T>
CommandReply reply(Result<T> result) {
  if (!result) return err(result.error());
  return Json(*result);
}

size_t pick_media(MediaHost& host, bool folder) {
  OpenDialogOptions options;
  if (folder) {
    options.kind = OpenDialogKind::Folder;
    options.title = t("Папка с видео и аудио");
  } else {
    options.kind = OpenDialogKind::Files;
    options.title = t("Видео и аудио");
    options.filter = FileFilter{options.title, media_extensions()};
  }
  Result<std::vector<std::filesystem::path>> chosen = host.dialogs().open(options);
  if (!chosen || chosen->empty()) return 0;
  return add_media_files(host, *chosen);
}

}  // namespace

CommandTable media_commands(MediaHostRef host) {
  using namespace command_kinds;
  auto keep = [host](auto run) {
    return [host, run](const CommandArgs& args) -> CommandReply { return run(*host, args); };
  };
  constexpr std::string_view kMedia = "media";
  return {
      {"media_add_files",
       S,
       {{"paths", ArgType::Strings}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         const auto& texts = a.value<std::vector<std::string>>("paths");
         add_media_files_in_background(m, {texts.begin(), texts.end()});
         return Json(nullptr);
       }),
       kMedia},
      {"media_add_links",
       S,
       {{"text", kString}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         return Json(add_media_links(m, a.value<std::string>("text")));
       }),
       kMedia},
      {"media_jobs",
       S,
       {},
       keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         return jobs_json(media_jobs_snapshot(m.media_state()));
       }),
       kMedia},
      {"media_cancel",
       S,
       {{"id", kU64, kOptional}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         if (auto id = a.optional<uint64_t>("id")) {
           cancel_job(m, *id);
         } else {
           cancel_all_jobs(m);
         }
         return Json(nullptr);
       }),
       kMedia},
      {"media_remove",
       S,
       {{"id", kU64, kOptional}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         if (auto id = a.optional<uint64_t>("id")) {
           remove_job(m, *id);
         } else {
           clear_finished_jobs(m);
         }
         return Json(nullptr);
       }),
       kMedia},
      {"media_pick",
       A,
       {{"folder", kBool}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         return Json(pick_media(m, a.value<bool>("folder")));
       }),
       kMedia},
      {"media_export",
       A,
       {{"id", kU64}, {"kind", kString}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         return reply(export_media_job(m, a.value<uint64_t>("id"), a.value<std::string>("kind")));
       }),
       kMedia},
      {"media_summarize",
       A,
       {{"id", kU64}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         return reply(summarize_media_job(m, a.value<uint64_t>("id")));
       }),
       kMedia},
      {"media_translate",
       A,
       {{"id", kU64}, {"language", kString}},
       keep([](MediaHost& m, const CommandArgs& a) -> CommandReply {
         return reply(
             translate_media_job(m, a.value<uint64_t>("id"), a.value<std::string>("language")));
       }),
       kMedia},
      {"davinci_status",
       S,
       {},
       keep([](MediaHost& m, const CommandArgs&) -> CommandReply { return davinci_status(m); }),
       kMedia},
      {"davinci_install",
       S,
       {},
       keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         return reply(davinci_install(m));
       }),
       kMedia},
      {"davinci_uninstall",
       S,
       {},
       keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         remove_davinci_scripts(m.editor_script_places());
         return Json(nullptr);
       }),
       kMedia},
  };
}

}  // namespace morvane
