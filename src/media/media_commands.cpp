/*
 * Builds the table through which the pages drive media transcription. Each handler receives an
 * argument record, calls the job queue, link, output or editor script functions on the host, and
 * turns what they return into JSON or an error. Commands that add jobs reply without waiting for
 * transcripts, whose progress is read from the job list. Export, summary and translation are
 * called directly, so their reply comes only when the work is over.
 */
#include "media/media_commands.h"

#include "command/typed_command.h"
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

// Turns a Result into a command's reply: the error text passes through unchanged, and a value such
// as a bool or a string becomes its JSON form.
template <class T>
CommandReply reply(Result<T> result) {
  if (!result) return err(result.error());
  return Json(*result);
}

// Shows the dialog and adds what was chosen, returning the count from add_media_files. The call
// waits for the user's answer.
size_t pick_media(MediaHost& host, bool folder) {
  OpenDialogOptions options;
  if (folder) {
    options.kind = OpenDialogKind::Folder;
    options.title = t("Папка с видео и аудио");
  } else {
    options.kind = OpenDialogKind::Files;
    options.title = t("Видео и аудио");
    // The dialog's title serves as the filter's label as well. The folder dialog above gets no
    // filter, since it picks no single files.
    options.filter = FileFilter{options.title, media_extensions()};
  }
  Result<std::vector<std::filesystem::path>> chosen =
      host.services().platform().dialogs->open(options);
  // A failed dialog and an empty choice both count as zero files added, not as an error.
  if (!chosen || chosen->empty()) return 0;
  return add_media_files(host, *chosen);
}

// The commands' argument records.
struct PathsArgs {
  std::vector<std::string> paths;
  // Pairs the argument's name, as the caller writes it, with the member that receives it. Changing
  // the string changes the command's interface; renaming the member does not.
  static constexpr auto args() { return std::tuple{arg("paths", &PathsArgs::paths)}; }
};

// The text is passed on as pasted; add_media_links does the splitting.
struct LinksArgs {
  std::string text;
  static constexpr auto args() { return std::tuple{arg("text", &LinksArgs::text)}; }
};

// A job, or every job when none is named.
struct MaybeJobArgs {
  // Absence is meaningful, so it is kept apart from an id of 0.
  std::optional<uint64_t> id;
  static constexpr auto args() { return std::tuple{arg("id", &MaybeJobArgs::id)}; }
};

// By default files are picked, not a folder.
struct PickArgs {
  bool folder = false;
  static constexpr auto args() { return std::tuple{arg("folder", &PickArgs::folder)}; }
};

// Unlike MaybeJobArgs, the id is a plain number, because a summary concerns one job and has no
// form for all of them.
struct JobArgs {
  uint64_t id = 0;
  static constexpr auto args() { return std::tuple{arg("id", &JobArgs::id)}; }
};

struct ExportArgs {
  uint64_t id = 0;
  // Handed on as it came: export_media_job gives it to render_job_output and derives the file's
  // extension from it.
  std::string kind;
  static constexpr auto args() {
    return std::tuple{arg("id", &ExportArgs::id), arg("kind", &ExportArgs::kind)};
  }
};

// Both values go to translate_media_job, and the language code ends up in the host's translate
// call.
struct TranslateArgs {
  uint64_t id = 0;
  std::string language;
  static constexpr auto args() {
    return std::tuple{arg("id", &TranslateArgs::id), arg("language", &TranslateArgs::language)};
  }
};

}  // namespace

// Every handler in the table goes through keep and so owns a reference to the host, which
// therefore lives at least as long as the table.
CommandTable media_commands(MediaHostRef host) {
  using namespace command_kinds;
  // Wraps a handler that wants a plain MediaHost&. The inner lambda is generic because the table
  // mixes typed records with bare CommandArgs, and it captures host by value, since this function
  // has returned by the time a command runs.
  auto keep = [host](auto run) {
    return [host, run](const auto& args) -> CommandReply { return run(*host, args); };
  };
  return {
      typed_command<PathsArgs>("media_add_files", S,
                               keep([](MediaHost& m, const PathsArgs& a) -> CommandReply {
                                 // The iterator pair converts the strings to the path list the
                                 // function takes. The reply is null, not a count as for links.
                                 add_media_files_in_background(m, {a.paths.begin(), a.paths.end()});
                                 return Json(nullptr);
                               })),
      typed_command<LinksArgs>("media_add_links", S,
                               keep([](MediaHost& m, const LinksArgs& a) -> CommandReply {
                                 // The number counts only new jobs; links already in progress are
                                 // left out.
                                 return Json(add_media_links(m, a.text));
                               })),
      {"media_jobs", S, {}, keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         // The JSON is built from a snapshot, not from the live list.
         return jobs_json(media_jobs_snapshot(m.media_state()));
       })},
      typed_command<MaybeJobArgs>("media_cancel", S,
                                  keep([](MediaHost& m, const MaybeJobArgs& a) -> CommandReply {
                                    if (a.id) {
                                      cancel_job(m, *a.id);
                                    } else {
                                      cancel_all_jobs(m);
                                    }
                                    return Json(nullptr);
                                  })),
      typed_command<MaybeJobArgs>("media_remove", S,
                                  keep([](MediaHost& m, const MaybeJobArgs& a) -> CommandReply {
                                    if (a.id) {
                                      remove_job(m, *a.id);
                                    } else {
                                      // Without an id this calls clear_finished_jobs, so it is not
                                      // the counterpart of cancel_all_jobs above, which is aimed
                                      // at jobs still under way.
                                      clear_finished_jobs(m);
                                    }
                                    return Json(nullptr);
                                  })),
      typed_command<PickArgs>("media_pick", A,
                              keep([](MediaHost& m, const PickArgs& a) -> CommandReply {
                                return Json(pick_media(m, a.folder));
                              })),
      typed_command<ExportArgs>("media_export", A,
                                keep([](MediaHost& m, const ExportArgs& a) -> CommandReply {
                                  // A cancelled dialog comes back as false, so the page gets a
                                  // normal reply and not an error.
                                  return reply(export_media_job(m, a.id, a.kind));
                                })),
      typed_command<JobArgs>("media_summarize", A,
                             keep([](MediaHost& m, const JobArgs& a) -> CommandReply {
                               // While this call runs, the page hears of its steps through
                               // "ai-progress" events that carry the same job id.
                               return reply(summarize_media_job(m, a.id));
                             })),
      typed_command<TranslateArgs>("media_translate", A,
                                   keep([](MediaHost& m, const TranslateArgs& a) -> CommandReply {
                                     return reply(translate_media_job(m, a.id, a.language));
                                   })),
      {"davinci_status", S, {}, keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         return davinci_status(m);
       })},
      {"davinci_install", S, {}, keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         return reply(davinci_install(m));
       })},
      {"davinci_uninstall", S, {}, keep([](MediaHost& m, const CommandArgs&) -> CommandReply {
         // The removal needs only the script's places, so it is given those and not the host.
         remove_davinci_scripts(m.editor_script_places());
         return Json(nullptr);
       })},
  };
}

}  // namespace morvane
