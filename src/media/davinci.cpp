/*
 * Renders a Lua script for DaVinci Resolve from a template and keeps it in the editor's scripts
 * folder. Installing and refreshing both go through render_davinci_script, so a refresh can
 * compare the file on disk with what an install would write now. The script may exist under a
 * current and an old name; looking up and removing cover both, while installing writes the current
 * one and deletes the old. Folders and language are asked of the host on each call, and nothing is
 * cached here.
 */
#include "media/davinci.h"

#include "util/files.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// Has to match the template's line exactly; when it is not found, the template's language stays.
constexpr std::string_view kLangLine = "local LANG = \"ru\"";
constexpr std::string_view kLangLineEn = "local LANG = \"en\"";
// Ends a Lua long string opened with [==[, so a path containing it would cut such a string short;
// lua_path refuses it.
constexpr std::string_view kLongBracketClose = "]==]";

std::string script_file(std::string_view name) {
  return std::string(name) + ".lua";
}

std::optional<fs::path> script_path(const EditorScriptPlaces& places) {
  if (!places.scripts_dir) return std::nullopt;
  return *places.scripts_dir / script_file(kDavinciScriptName);
}

Result<std::string> lua_path(const fs::path& path) {
  std::string text = path.string();
  if (text.find(kLongBracketClose) != std::string::npos) {
    return err("the path cannot go into the script: " + text);
  }
  return text;
}

}  // namespace

std::string replace_placeholder(std::string text, std::string_view placeholder,
                                std::string_view value) {
  // An empty placeholder would match at every position and the loop would not end.
  if (placeholder.empty()) return text;
  size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    // Continues behind the inserted value, so a value that contains the placeholder is not
    // replaced again: "a" to "aa" in "ba" gives "baa" and stops.
    at += value.size();
  }
  return text;
}

Result<std::string> render_davinci_script(MediaHost& host) {
  EditorScriptPlaces places = host.editor_script_places();
  Result<std::string> text = read_file_bytes(places.template_path);
  if (!text) return text;
  if (!is_valid_utf8(*text)) return err("the template is not UTF-8");
  if (host.ui_language() != "ru") {
    size_t at = text->find(kLangLine);
    if (at != std::string::npos) text->replace(at, kLangLine.size(), kLangLineEn);
  }
  std::error_code ec;
  // Rendering has this side effect even when called for a refresh; a failure to create the folder
  // does not stop it.
  fs::create_directories(places.output_dir, ec);
  const std::pair<std::string_view, fs::path> values[] = {
      {"__MORVANE_DATA__", host.services().data_dir()},
      {"__MORVANE_APP__", places.executable},
      {"__MORVANE_OUT__", places.output_dir}};
  std::string script = std::move(*text);
  for (const auto& [placeholder, path] : values) {
    Result<std::string> value = lua_path(path);
    if (!value) return value;
    script = replace_placeholder(std::move(script), placeholder, *value);
  }
  return script;
}

// The current name comes first in the result. A path whose check fails with an error counts as not
// installed.
std::vector<fs::path> installed_davinci_scripts(const EditorScriptPlaces& places) {
  std::vector<fs::path> found;
  if (!places.scripts_dir) return found;
  std::error_code ec;
  for (std::string_view name : {kDavinciScriptName, kDavinciOldScriptName}) {
    fs::path path = *places.scripts_dir / script_file(name);
    if (fs::exists(path, ec)) found.push_back(path);
  }
  return found;
}

Status install_davinci_script(MediaHost& host) {
  // Rendered before the scripts folder is touched, so a bad template or path leaves the installed
  // script as it was.
  Result<std::string> script = render_davinci_script(host);
  if (!script) return err(script.error());
  EditorScriptPlaces places = host.editor_script_places();
  std::optional<fs::path> path = script_path(places);
  if (!path) return err("APPDATA");
  std::error_code ec;
  fs::create_directories(*places.scripts_dir, ec);
  if (ec) return err(ec.message());
  // A failed removal does not stop the install; the leftover makes refresh_davinci_script see two
  // files and install again next time.
  fs::remove(*places.scripts_dir / script_file(kDavinciOldScriptName), ec);
  return write_file_atomic(*path, *script);
}

void remove_davinci_scripts(const EditorScriptPlaces& places) {
  std::error_code ec;
  for (const fs::path& path : installed_davinci_scripts(places)) fs::remove(path, ec);
}

void refresh_davinci_script(MediaHost& host) {
  EditorScriptPlaces places = host.editor_script_places();
  std::vector<fs::path> installed = installed_davinci_scripts(places);
  // Refreshing never installs anew: once the script has been removed, it stays away.
  if (installed.empty()) return;
  Result<std::string> script = render_davinci_script(host);
  if (!script) return;
  std::optional<fs::path> current = script_path(places);
  Result<std::string> bytes = current ? read_file_bytes(*current) : err("none");
  // Nothing is written only when the current name is the sole one present and its bytes match. An
  // old name alone also gives size 1, but its path differs, so the script moves to the current
  // name.
  if (installed.size() == 1 && installed[0] == current && bytes && *bytes == *script) return;
  if (Status done = install_davinci_script(host); !done) {
    log_line("davinci: refresh failed: " + done.error());
  }
}

// Either the program file or the folder above the scripts folder is enough. Installing creates
// that folder when it is missing, so afterwards this is true even without the editor.
bool is_resolve_installed(const EditorScriptPlaces& places) {
  std::error_code ec;
  if (!places.editor_program.empty() && fs::exists(places.editor_program, ec)) return true;
  return places.scripts_dir && fs::exists(places.scripts_dir->parent_path(), ec);
}

nlohmann::ordered_json davinci_status(MediaHost& host) {
  EditorScriptPlaces places = host.editor_script_places();
  nlohmann::ordered_json out;
  out["installed"] = !installed_davinci_scripts(places).empty();
  out["resolve"] = is_resolve_installed(places);
  out["name"] = kDavinciScriptName;
  return out;
}

Result<std::string> davinci_install(MediaHost& host) {
  // Asked before installing, which creates the scripts folder the check also looks at.
  bool resolve = is_resolve_installed(host.editor_script_places());
  if (Status done = install_davinci_script(host); !done) {
    return err(t_format("Не получилось: {}", {done.error()}));
  }
  if (resolve) {
    return t("Готово. Если DaVinci открыт и кнопки нет в Workspace → Scripts, перезапустите его.");
  }
  return t("Готово. Кнопка появится в DaVinci Resolve после его установки.");
}

}  // namespace morvane
