/*
 * Turns one spoken phrase into a desktop action and a reply text. run_voice_command tidies the
 * phrase and hands run_command two forms of it: the text as spoken and a lower-cased copy, on
 * which the patterns are matched. run_command tries searches, web sites, key presses, closing and
 * opening in that order, and the first branch that returns ends the work, so the order decides
 * phrases that several patterns accept. Nothing is kept between calls: windows and installed
 * applications are listed anew for the command that needs them, and actions go out through the
 * Platform.
 */
#include "text/voice_commands.h"

#include <chrono>

#include "text/chars.h"
#include "text/edit_commands.h"
#include "text/lower_copy.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/percent_encoding.h"
#include "util/unicode.h"

namespace morvane {

namespace {

using Keys = std::vector<VirtualKey>;

// The executable name of this program, whose own windows are never a command's target.
constexpr std::string_view kOwnExe = "morvane";

// Matches the whole remaining text when it is a domain name: ASCII only, since the text was
// lower-cased already (case-insensitive matching would also admit letters that fold to ASCII).
const FixedRegex kDomain([] { return must_compile(R"(^[a-z0-9-]+\.[a-z.]{2,}$)"); });

#define COMMAND(name, pattern) const FixedRegex name([] { return compile_command_regex(pattern); })

// The service name is required, so "найди в ютубе котики" leaves "котики". The tail also swallows
// an English "for ": "search youtube for cats" leaves "cats".
COMMAND(
    kVideoSearch,
    R"(^(найди|поищи|загугли|погугли|search|google)(\s+(в|на|in|on))?\s+(ютубе?|youtube|ютюбе?)\s*(for\s+)?)");
// The service is optional here, which makes a bare "найди погоду" a web search and lets this
// pattern match the phrases of kVideoSearch too.
COMMAND(
    kWebSearch,
    R"(^(найди|поищи|загугли|погугли|search|google)(\s+(в|на|in|on))?(\s+(гугле?|google|интернете|сети|яндексе))?\s*)");
// Shares "открой" and "open" with kOpenApp, so a match alone decides nothing: run_command also
// wants a domain name in the rest.
COMMAND(kWebSite, R"(^(открой|зайди на|перейди на|open)\s+((сайт|site|website)\s+)?)");
// From here to kScreenshot the patterns end in $ and must cover the whole phrase: "громче музыку"
// is no volume command.
COMMAND(kVolumeUp, R"(^(громче|погромче|увеличь громкость|volume up|louder)$)");
COMMAND(kVolumeDown, R"(^(тише|потише|уменьши громкость|volume down|quieter)$)");
COMMAND(kMute, R"(^(выключи звук|без звука|включи звук|mute|unmute)$)");
COMMAND(kPlayPause, R"(^(пауза|стоп|поставь на паузу|играй|продолжи|включи музыку|play|pause)$)");
COMMAND(kNextTrack, R"(^(дальше|следующий|следующая|следующий трек|next)$)");
COMMAND(kPrevTrack, R"(^(назад|предыдущий|предыдущая|предыдущий трек|previous)$)");
COMMAND(kSelectAll, R"(^(выдели все|выделить все|select all)$)");
COMMAND(kCopy, R"(^(скопируй|копировать|copy)$)");
COMMAND(kPaste, R"(^(вставь|вставить|paste)$)");
COMMAND(kSave, R"(^(сохрани|сохранить|save)$)");
COMMAND(kUndo, R"(^(отмени|отменить|undo)$)");
COMMAND(kNewTab, R"(^(новая вкладка|открой новую вкладку|new tab)$)");
COMMAND(kCloseTab, R"(^(закрой вкладку|close tab)$)");
COMMAND(kScreenshot, R"(^(скриншот|снимок экрана|сделай скриншот|screenshot)$)");
// White space must follow the verb, and the optional noun is cut off with it: "закрой программу
// блокнот" leaves "блокнот".
COMMAND(kCloseApp,
        R"(^(закрой|выйди из|выключи|заверши|quit|close)\s+(приложение\s+|программу\s+)?)");
COMMAND(
    kOpenApp,
    R"(^(открой|запусти|включи|перейди в|переключись на|покажи|open|launch|start|switch to)\s+(приложение\s+|программу\s+)?)");

#undef COMMAND

// A phrase group and the key it taps; `presses` counts full taps, each a key down and a key up.
struct KeyCommand {
  const FixedRegex* pattern;
  VirtualKey key;
  int presses;
  const char* reply;
};

const KeyCommand kMediaCommands[] = {
    {&kVolumeUp, vk::kVolumeUp, 5, "Громче"},
    {&kVolumeDown, vk::kVolumeDown, 5, "Тише"},
    {&kMute, vk::kVolumeMute, 1, "Звук переключён"},
    {&kPlayPause, vk::kMediaPlayPause, 1, "Пауза / воспроизведение"},
    {&kNextTrack, vk::kMediaNextTrack, 1, "Следующий трек"},
    {&kPrevTrack, vk::kMediaPrevTrack, 1, "Предыдущий трек"},
};

// A letter `key` is written as upper-case ASCII, which equals its Windows virtual-key code; a
// lower-case 'a' (0x61) would be a numeric keypad key.
struct Shortcut {
  const FixedRegex* pattern;
  Keys modifiers;
  VirtualKey key;
  const char* reply;
};

const Shortcut kShortcuts[] = {
    {&kSelectAll, {vk::kControl}, 'A', "Выделил всё"},
    {&kCopy, {vk::kControl}, 'C', "Скопировано"},
    {&kPaste, {vk::kControl}, 'V', "Вставлено"},
    {&kSave, {vk::kControl}, 'S', "Сохранено"},
    {&kUndo, {vk::kControl}, 'Z', "Отменено"},
    {&kNewTab, {vk::kControl}, 'T', "Новая вкладка"},
    {&kCloseTab, {vk::kControl}, 'W', "Вкладка закрыта"},
    {&kScreenshot, {vk::kLeftWin, vk::kShift}, 'S', "Выберите область"},
};

// Lets the focused window settle after the dictation before a shortcut reaches it.
constexpr std::chrono::milliseconds kShortcutPause{150};

// `reply` is a template whose {} takes the query as spoken, while the address gets the encoded
// form: "cats & dogs" becomes "cats+%26+dogs", since a bare & would start another parameter. With
// an empty query, as after a bare "найди", nothing is opened and the user is asked instead.
std::string search_reply(const Platform& platform, std::string_view host, std::string_view path,
                         std::string_view query_key, const std::string& query,
                         std::string_view reply) {
  if (query.empty()) return "Что искать?";
  open_target(platform, "https://" + std::string(host) + std::string(path) + "?" +
                            std::string(query_key) + "=" + percent_encode_search(query));
  return t_format(reply, {query});
}

// The domain spoken after an open command ("пример точка ру" stays unmatched; "example dot
// com" becomes "example.com"); nothing when the rest is no domain name.
std::optional<std::string> spoken_domain(const std::string& rest) {
  std::string domain = to_lower(rest);
  // The spoken dots are replaced while their spaces are still there; erasing the spaces first
  // would leave nothing to find. "my site dot com" becomes "my site.com", then "mysite.com".
  domain = replace_text(std::move(domain), " точка ", ".");
  domain = replace_text(std::move(domain), " dot ", ".");
  std::erase(domain, ' ');
  if (!kDomain->is_match(domain)) return std::nullopt;
  return domain;
}

std::string close_reply(const Platform& platform, const std::string& name) {
  if (name.empty()) return "Что закрыть?";
  std::vector<AppWindow> windows = collect_app_windows(platform.app_windows->top_level_windows());
  // The candidates come from collect_app_windows, so this program's own executable is not among
  // them.
  std::optional<AppWindow> best = match_running_app(name, windows);
  if (!best) return t_format("Не нашёл открытое приложение «{}»", {name});
  close_app(platform, *best);
  return t_format("Закрываю {}", {t(best->name)});
}

std::string open_reply(const Platform& platform, const std::string& name) {
  if (name.empty()) return "Что открыть?";
  std::vector<AppTarget> targets = build_app_targets(platform.installed_apps->list());
  std::optional<AppTarget> best = match_installed_app(name, targets);
  if (!best) return t_format("Не нашёл приложение «{}»", {name});
  // A failed start is written to the log; the reply is the same either way.
  Status started = platform.installed_apps->start(best->launch);
  if (!started) log_line("open app: " + best->launch + ": " + started.error());
  return t_format("Открываю {}", {t(best->name)});
}

// Nothing returned means that no key phrase matched and the caller goes on. The phrases of the two
// tables do not overlap, so the order of their rows has no effect.
std::optional<std::string> run_key_commands(const Platform& platform, std::string_view lower) {
  for (const KeyCommand& command : kMediaCommands) {
    if (!command_matches(lower, command.pattern->get())) continue;
    for (int i = 0; i < command.presses; ++i) press_media_key(platform, {}, command.key);
    return command.reply;
  }
  for (const Shortcut& shortcut : kShortcuts) {
    if (!command_matches(lower, shortcut.pattern->get())) continue;
    platform.clock->sleep_for(kShortcutPause);
    press_media_key(platform, shortcut.modifiers, shortcut.key);
    return shortcut.reply;
  }
  return std::nullopt;
}

std::string run_command(const Platform& platform, const std::string& text, std::string_view lower) {
  // Must precede the web search, which would also accept "найди в ютубе котики" and search for
  // "ютубе котики".
  if (auto q = text_after_command(text, lower, kVideoSearch.get())) {
    return search_reply(platform, kVideoSearchHost, "/results", "search_query", *q,
                        "Ищу на YouTube: {}");
  }
  if (auto q = text_after_command(text, lower, kWebSearch.get())) {
    return search_reply(platform, kWebSearchHost, "/search", "q", *q, "Ищу в Google: {}");
  }
  // Without a domain the phrase falls through to the later branches: "открой новую вкладку"
  // matches here, is no domain, and reaches kNewTab below.
  if (auto rest = text_after_command(text, lower, kWebSite.get())) {
    if (std::optional<std::string> domain = spoken_domain(*rest)) {
      open_target(platform, "https://" + *domain);
      return t_format("Открываю {}", {*domain});
    }
  }
  // Runs before the two application patterns, whose verbs begin some key phrases: "выключи звук"
  // would otherwise look for an application called "звук" to close.
  if (std::optional<std::string> reply = run_key_commands(platform, lower)) return *reply;
  if (auto name = text_after_command(text, lower, kCloseApp.get()))
    return close_reply(platform, *name);
  if (auto name = text_after_command(text, lower, kOpenApp.get()))
    return open_reply(platform, *name);
  return t_format("Не понял команду: «{}»", {text});
}

}  // namespace

std::string run_voice_command(const Platform& platform, std::string_view utterance) {
  // The patterns are spelled with "е", so "выдели всё" has to become "выдели все" to match. The
  // query or name cut from this text later carries the "е" as well.
  std::string text = replace_text(std::string(trim_space_and_punct(utterance)), "ё", "е");
  return run_command(platform, text, to_lower(text));
}

Regex compile_command_regex(std::string_view pattern) {
  return must_compile("(?i)" + std::string(pattern));
}

// Searches anywhere in the text, so it is up to the pattern to hold ^ and $ when the whole phrase
// must match.
bool command_matches(std::string_view lower, const Regex& pattern) {
  return pattern.find(lower).has_value();
}

std::optional<std::string> text_after_command(std::string_view text, std::string_view lower,
                                              const Regex& pattern) {
  std::optional<RegexMatch> match = pattern.find(lower);
  if (!match) return std::nullopt;
  // A byte offset into `lower`, usable in `text` only if both agree up to there. For "Найди погоду
  // в Москве" kWebSearch ends at 11 (five two-byte letters and a space), and the rest keeps its
  // capital "М".
  size_t end = match->end();
  // The spoken case is kept only when the cut falls on the same character in both texts: equal
  // total lengths alone do not promise that (one character may grow while another shrinks).
  bool same_cut = lower.size() == text.size();
  if (same_cut) {
    LowerCopy copy = lower_copy(text);
    same_cut = copy.text == lower && copy.original_offset(end) == end;
  }
  // The fallback loses the capitals but still cuts at a character boundary, because the offset
  // belongs to `lower`.
  std::string_view rest = same_cut ? text.substr(end) : lower.substr(end);
  return std::string(trim_command_rest(rest));
}

// The trimmed characters are ASCII, so no UTF-8 sequence can be split. It turns the ": котики"
// left of "найди: котики" into "котики"; text made up of these characters gives an empty view,
// which the reply functions answer with a question.
std::string_view trim_command_rest(std::string_view text) {
  constexpr std::string_view kTrimmed = " ,:";
  size_t begin = text.find_first_not_of(kTrimmed);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kTrimmed);
  return text.substr(begin, end - begin + 1);
}

std::string percent_encode_search(std::string_view query) {
  return percent_encode(query, true);
}

void open_target(const Platform& platform, std::string_view target) {
  (void)platform.opener->open_url(target);
}

// Serves shortcuts as well as media keys. Win+Shift+S becomes six events: Win, Shift and S down,
// then S, Shift and Win up. A modifier without its release would stay held for the user's next
// keys.
void press_media_key(const Platform& platform, const std::vector<VirtualKey>& modifiers,
                     VirtualKey key) {
  std::vector<KeyEvent> events;
  for (VirtualKey m : modifiers) events.push_back({m, true});
  events.push_back({key, true});
  events.push_back({key, false});
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) events.push_back({*m, false});
  (void)platform.keyboard->send_keys(events);
}

// Gives one entry per window, so a program with three windows appears three times; close_app
// relies on that.
std::vector<AppWindow> collect_app_windows(const std::vector<TopLevelWindow>& windows) {
  std::vector<AppWindow> list;
  for (const TopLevelWindow& w : windows) {
    if (!w.visible || w.title.empty()) continue;
    if (w.exe == kOwnExe) continue;
    // The last separator counts: "Report - Draft - Editor" gives "Editor". A title without one is
    // used whole, and the 3 skips the separator itself.
    size_t dash = w.title.rfind(" - ");
    std::string_view name = dash == std::string::npos ? std::string_view(w.title)
                                                      : std::string_view(w.title).substr(dash + 3);
    list.push_back({std::string(trim_white(name)), w.exe, w.handle});
  }
  return list;
}

// Lists the windows again and closes those with the same executable, so hidden or untitled ones
// are left alone. The early return for an empty name matters: compared below, it would equal that
// of every other unreadable window.
void close_app(const Platform& platform, const AppWindow& window) {
  AppWindows& windows = *platform.app_windows;
  // An unreadable executable name says nothing about which program a window belongs to.
  if (window.exe.empty()) {
    windows.close_window(window.window);
    return;
  }
  for (const AppWindow& other : collect_app_windows(windows.top_level_windows())) {
    if (other.exe == window.exe) windows.close_window(other.window);
  }
}

}  // namespace morvane
