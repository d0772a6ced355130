#include "platform/linux/credential_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>

#include "util/files.h"
#include "util/json_read.h"
#include "util/unicode.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

using Vault = std::map<std::string, Credential, std::less<>>;

// The file: {"target": {"user": "...", "secret": "..."}, ...}. A missing file is an empty vault;
// a damaged one is an error, so a write never drops the credentials it holds.
Result<Vault> load(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (ec) return err("cannot look at " + file.string() + ": " + ec.message());
    return Vault{};
  }
  Result<std::string> text = read_file_bytes(file);
  if (!text) return err(text.error());
  Result<nlohmann::ordered_json> json = parse_json(*text);
  if (!json || !json->is_object())
    return err("the credential file " + file.string() + " is damaged");
  Vault vault;
  for (const auto& [target, value] : json->items()) {
    if (!value.is_object() || !value.contains("user") || !value.contains("secret") ||
        !value["user"].is_string() || !value["secret"].is_string()) {
      return err("the credential file " + file.string() + " is damaged");
    }
    vault[target] = {value["user"].get<std::string>(), value["secret"].get<std::string>()};
  }
  return vault;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes the vault to a new file that only the user may read, then renames it over the old one.
Status save(const fs::path& file, const Vault& vault) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [target, c] : vault) json[target] = {{"user", c.user}, {"secret", c.secret}};
  std::string text = json.dump(2) + "\n";

  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  tmp += ".tmp-" + std::to_string(std::random_device{}());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return err("cannot create " + tmp.string() + ": " + std::strerror(errno));
  bool ok = write_all(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
    std::string why = std::strerror(errno);
    unlink(tmp.c_str());
    return err("cannot write " + file.string() + ": " + why);
  }
  return {};
}

}  // namespace

FileCredentialStore::FileCredentialStore(fs::path file) : file_(std::move(file)) {}

Result<std::optional<Credential>> FileCredentialStore::read(std::string_view target) {
  std::lock_guard lock(mu_);
  Result<Vault> vault = load(file_);
  if (!vault) return err(vault.error());
  auto it = vault->find(target);
  if (it == vault->end()) return std::optional<Credential>{};
  return std::optional<Credential>{it->second};
}

Status FileCredentialStore::write(std::string_view target, const Credential& credential) {
  if (target.empty()) return err("empty credential target");
  if (!is_valid_utf8(target) || !is_valid_utf8(credential.user) ||
      !is_valid_utf8(credential.secret)) {
    return err("a credential must be UTF-8 text");
  }
  std::lock_guard lock(mu_);
  Result<Vault> vault = load(file_);
  if (!vault) return err(vault.error());
  (*vault)[std::string(target)] = credential;
  return save(file_, *vault);
}

Status FileCredentialStore::remove(std::string_view target) {
  std::lock_guard lock(mu_);
  Result<Vault> vault = load(file_);
  if (!vault) return err(vault.error());
  auto it = vault->find(target);
  if (it == vault->end()) return {};
  vault->erase(it);
  return save(file_, *vault);
}

}  // namespace morvane::linux_os
