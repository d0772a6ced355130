/*
 * Builds the list of desktop entries on the first list() or start() and serves both from it under
 * mu_. folders() gives the search order, scan() walks each folder and keeps the first readable
 * file for an id, and start() looks an id up and spawns its command. The list is not refreshed, so
 * an entry installed later does not appear in the same object.
 */
#include "platform/linux/installed_apps.h"

#include <algorithm>

#include "util/files.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// Subfolders are read while the folder holding them is at most this deep: the root and three
// levels below it.
constexpr int kMaxDepth = 2;

constexpr size_t kEntryLimit = 1 << 20;  // a desktop entry is a few kilobytes

// Sorted because directory order is unspecified and the first file with an id wins. With both
// a/b.desktop and a-b.desktop present, each has the id a-b.desktop; the folder "a" sorts first, so
// its file is taken. A folder that cannot be read gives an empty or shortened list, not an error.
std::vector<fs::path> sorted_listing(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) paths.push_back(it->path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The entry id: the path below the "applications" folder with "/" turned into "-".
std::string entry_id(const fs::path& root, const fs::path& file) {
  // For example, kde/term.desktop below the root becomes kde-term.desktop.
  std::string id = file.lexically_relative(root).generic_string();
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

}  // namespace

XdgInstalledApps::XdgInstalledApps(EnvLookup env, ProcessLauncher& processes)
    : env_(std::move(env)), processes_(processes) {}

std::vector<fs::path> XdgInstalledApps::folders() const {
  std::vector<fs::path> folders;
  std::optional<fs::path> home_data = absolute_env_path(env_, "XDG_DATA_HOME");
  if (!home_data) {
    if (Result<fs::path> home = home_folder(env_)) home_data = *home / ".local" / "share";
  }
  if (home_data) folders.push_back(*home_data / "applications");
  std::string dirs = env_("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  // Splits at each colon, the last piece ending at the string's end. "/a::b" gives "/a", "" and
  // "b"; only "/a" is absolute, so the other two are dropped.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path dir = dirs.substr(start, end - start);
    if (dir.is_absolute()) folders.push_back(dir / "applications");
    start = end + 1;
  }
  std::vector<fs::path> present;
  std::error_code ec;
  for (const fs::path& f : folders) {
    // A folder named twice keeps its first, higher-ranking place.
    if (fs::is_directory(f, ec) && std::find(present.begin(), present.end(), f) == present.end()) {
      present.push_back(f);
    }
  }
  return present;
}

void XdgInstalledApps::scan(const fs::path& root, const fs::path& folder, int depth,
                            std::vector<std::string>& seen_ids) {
  for (const fs::path& path : sorted_listing(folder)) {
    std::error_code ec;
    // Linked folders are not entered, since a link to a parent would lead the walk round in a
    // circle. Links to entry files are still read.
    bool is_link = fs::is_symlink(fs::symlink_status(path, ec));
    if (fs::is_directory(fs::status(path, ec)) && !is_link) {
      if (depth <= kMaxDepth) scan(root, path, depth + 1, seen_ids);
      continue;
    }
    if (path.extension() != ".desktop") continue;
    std::string id = entry_id(root, path);
    if (std::find(seen_ids.begin(), seen_ids.end(), id) != seen_ids.end()) continue;
    Result<std::string> text = read_file_bytes(path, kEntryLimit);
    if (!text) continue;
    // The id is claimed only after a successful read, so an unreadable file does not hide a later
    // folder's entry, while one that parses as unlisted does.
    seen_ids.push_back(id);
    DesktopEntry entry = parse_desktop_entry(*text);
    if (entry.listed()) entries_->push_back({id, path, std::move(entry)});
  }
}

const std::vector<XdgInstalledApps::Found>& XdgInstalledApps::entries() {
  if (entries_) return *entries_;
  // The list must exist before the scan, which appends to it through entries_.
  entries_.emplace();
  std::vector<std::string> seen_ids;
  for (const fs::path& root : folders()) scan(root, root, 0, seen_ids);
  return *entries_;
}

std::vector<InstalledApp> XdgInstalledApps::list() {
  std::lock_guard lock(mu_);
  std::vector<InstalledApp> apps;
  for (const Found& f : entries()) {
    apps.push_back({f.id, f.entry.name, f.entry.other_names, f.entry.categories});
  }
  return apps;
}

Status XdgInstalledApps::start(std::string_view id) {
  // Filled with copies under the lock, so the spawn below runs without holding mu_ and does not
  // keep list() waiting.
  ProcessSpec spec;
  {
    std::lock_guard lock(mu_);
    const std::vector<Found>& all = entries();
    auto found = std::find_if(all.begin(), all.end(), [&](const Found& f) { return f.id == id; });
    if (found == all.end()) return err("no application entry " + std::string(id));
    Result<std::vector<std::string>> args = exec_arguments(found->entry, found->file);
    if (!args) return err(args.error());
    spec.program = args->front();
    spec.args.assign(args->begin() + 1, args->end());
    if (!found->entry.path.empty()) spec.working_dir = found->entry.path;
  }
  spec.discard_output = true;
  spec.outlives_program = true;  // the user's own program
  Result<std::unique_ptr<ChildProcess>> child = processes_.spawn(spec);
  if (!child) return err(child.error());
  return {};
}

}  // namespace morvane::linux_os
