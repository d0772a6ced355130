/*
 * Binds the meetings' command names to the operations behind them. A typed command has its
 * arguments decoded into one of the records below, and its handler then calls the operation and
 * turns the outcome into a reply: JSON null or a value on success, the error text on failure. List
 * commands and summaries work on the meetings host, while toggling and importing go through the
 * recorder host. Deleting, renaming and asking are implemented here; the rest is delegated to the
 * other meetings modules.
 */
#include "meetings/meetings_commands.h"

#include <algorithm>
#include <filesystem>

#include "command/typed_command.h"
#include "meetings/meeting_export.h"
#include "meetings/meeting_list.h"
#include "meetings/meeting_summary.h"
#include "meetings/meeting_toggle.h"
#include "meetings/meetings.h"
#include "meetings/meetings_state.h"
#include "util/i18n.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// An id such as "../x" fails, and so does an empty one, which all_of alone would accept.
bool all_digits(std::string_view id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// An absent value and one of whitespace alone both leave the field as it was, so a name cannot be
// cleared this way.
void set_if_given(std::string& field, const std::optional<std::string>& value) {
  if (value && !blank(*value)) field = *value;
}

constexpr std::string_view kAskTemplate =
    "Вот расшифровка встречи «{}». Сделай выжимку: главное, договорённости и задачи (кто — что — "
    "когда), открытые вопросы.\n\n{}";

// The commands' argument records.
struct IdArgs {
  std::string id;
  static constexpr auto args() { return std::tuple{arg("id", &IdArgs::id)}; }
};

// Only the names given (and not blank) change.
struct RenameArgs {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> me;
  std::optional<std::string> them;
  static constexpr auto args() {
    return std::tuple{arg("id", &RenameArgs::id), arg("title", &RenameArgs::title),
                      arg("me", &RenameArgs::me), arg("them", &RenameArgs::them)};
  }
};

struct AskArgs {
  std::string id;
  std::string service;
  static constexpr auto args() {
    return std::tuple{arg("id", &AskArgs::id), arg("service", &AskArgs::service)};
  }
};

struct ExportArgs {
  std::string id;
  std::string kind;
  static constexpr auto args() {
    return std::tuple{arg("id", &ExportArgs::id), arg("kind", &ExportArgs::kind)};
  }
};

// The program whose call is recorded, when the call prompt names one.
struct ToggleArgs {
  std::optional<std::string> call_app;
  // The argument is called "callApp" although the field is call_app. When it is absent,
  // toggle_meeting_for_app receives no name and supplies its default.
  static constexpr auto args() { return std::tuple{arg("callApp", &ToggleArgs::call_app)}; }
};

}  // namespace

void delete_meeting(MeetingsHost& host, std::string_view id) {
  // remove_all deletes a whole tree, so an id that could carry separators or ".." must not become
  // a path. Such an id skips only the folder: its list entries are still removed below.
  if (all_digits(id)) {
    std::error_code ec;
    std::filesystem::remove_all(meeting_dir(host.services().data_dir(), id),
                                ec);  // errors are ignored
  }
  // The lock guard is a temporary that lives until the end of this statement, so the list is
  // unlocked again before save_meetings runs. Keeping the guard in a named variable would hold the
  // lock across the save.
  remove_meeting_entry(*host.meetings_state().meeting_list.lock(), id);
  save_meetings(host);
}

void rename_meeting(MeetingsHost& host, std::string_view id,
                    const std::optional<std::string>& title, const std::optional<std::string>& me,
                    const std::optional<std::string>& them) {
  // All three values go through a single update. The callback captures the arguments by reference,
  // so it has to run before this function returns.
  update_meeting(host, id, [&](Meeting& m) {
    set_if_given(m.title, title);
    set_if_given(m.me_name, me);
    set_if_given(m.them_name, them);
  });
}

Status ask_about_meeting(MeetingsHost& host, std::string_view id, std::string_view service) {
  std::optional<Meeting> meeting = find_meeting(host, id);
  // An unknown id counts as success: the clipboard is left alone and no page opens.
  if (!meeting) return {};
  std::string prompt = t_format(kAskTemplate, {meeting->title, transcript_for_prompt(*meeting)});
  // The copy comes before the page, which is of use only with the prompt ready to paste, so a
  // clipboard error ends the command with nothing opened. The result of opening the page is
  // dropped, because the prompt can still be pasted by hand.
  if (Status copied = host.services().platform().clipboard->set_text(prompt); !copied)
    return copied;
  (void)host.services().platform().opener->open_url(service == "claude" ? kClaudeChatPage
                                                                        : kChatGptPage);
  return {};
}

CommandTable meetings_commands(MeetingsHostRef host, PageWindows& windows,
                               RecorderHostRef recorder) {
  using namespace command_kinds;
  // Adapts a handler that takes the host to the form the table stores. The shared pointer is
  // captured by value, so each wrapped handler holds its own reference to the host. The inner
  // lambda is generic so that it fits both plain CommandArgs and the typed records.
  auto keep = [host](auto run) {
    return [host, run](const auto& args) -> CommandReply { return run(*host, args); };
  };
  auto prompt_close = [&windows](const CommandArgs&) -> CommandReply {
    close_call_prompt(windows);
    return Json(nullptr);
  };
  auto toggle = [recorder](const ToggleArgs& args) -> CommandReply {
    // The optional is inverted compared with a Status: a value is the failure text, and an empty
    // one means the toggle succeeded.
    if (auto failure = toggle_meeting_for_app(*recorder, args.call_app)) {
      return err(*failure);
    }
    return Json(nullptr);
  };
  auto import = [recorder](const CommandArgs&) -> CommandReply {
    // A cancelled dialog is a success too, so the reply is null whether or not a file was
    // imported.
    if (Status imported = import_meeting(*recorder); !imported) return err(imported.error());
    return Json(nullptr);
  };
  return {
      {"meetings_list", S, {}, keep([](MeetingsHost& h, const CommandArgs&) -> CommandReply {
         return build_meetings_view(h);
       })},
      typed_command<IdArgs>("meeting_delete", S,
                            keep([](MeetingsHost& h, const IdArgs& a) -> CommandReply {
                              delete_meeting(h, a.id);
                              return Json(nullptr);
                            })),
      typed_command<RenameArgs>("meeting_rename", S,
                                keep([](MeetingsHost& h, const RenameArgs& a) -> CommandReply {
                                  rename_meeting(h, a.id, a.title, a.me, a.them);
                                  return Json(nullptr);
                                })),
      typed_command<AskArgs>("meeting_ask", S,
                             keep([](MeetingsHost& h, const AskArgs& a) -> CommandReply {
                               Status asked = ask_about_meeting(h, a.id, a.service);
                               if (!asked) return err(asked.error());
                               return Json(nullptr);
                             })),
      typed_command<ToggleArgs>("meeting_toggle_cmd", A, toggle),
      {"meeting_import", A, {}, import},
      typed_command<ExportArgs>("meeting_export", A,
                                keep([](MeetingsHost& h, const ExportArgs& a) -> CommandReply {
                                  Result<bool> saved = export_meeting(h, a.id, a.kind);
                                  if (!saved) return err(saved.error());
                                  // False is still a successful reply, distinct from the error
                                  // above; the page receives the flag as export_meeting gave it.
                                  return Json(*saved);
                                })),
      typed_command<IdArgs>("meeting_summarize", A,
                            keep([](MeetingsHost& h, const IdArgs& a) -> CommandReply {
                              Result<std::string> summary = run_meeting_summarize(h, a.id);
                              if (!summary) return err(summary.error());
                              return Json(*summary);
                            })),
      {"meeting_prompt_close", S, {}, prompt_close},
  };
}

}  // namespace morvane
