/*
 * Keeps credentials as keyring items and carries an older JSON file over into the keyring. The
 * public operations take the mutex, run the migration, and only then touch the keyring; a
 * migration error ends the operation. Lookups go by the target attribute alone, while stored items
 * also carry the user. Keyring failures come back as error text, and take_error frees the GError
 * on the way.
 */
#include "platform/linux/credential_store.h"

#include <libsecret/secret.h>

#include <map>

#include "util/files.h"
#include "util/json_read.h"
#include "util/unicode.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// Static, because libsecret is given a pointer to it. The attribute names here must match those
// passed in the variable arguments of the calls below. The flag makes searches go by attributes
// without comparing the schema name.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "org.morvane.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// Takes a GError's message and frees it.
std::string take_error(GError* error, std::string_view fallback) {
  // The text is copied before the error is freed, as the message belongs to it. The fallback
  // covers a call that failed without setting an error.
  if (!error) return std::string(fallback);
  std::string text = error->message ? error->message : std::string(fallback);
  g_error_free(error);
  return text;
}

// The old file: {"target": {"user": "...", "secret": "..."}, ...}.
Result<std::map<std::string, Credential>> load_legacy(const fs::path& file) {
  Result<std::string> text = read_file_bytes(file);
  if (!text) return err(text.error());
  Result<nlohmann::ordered_json> json = parse_json(*text);
  if (!json || !json->is_object())
    return err("the credential file " + file.string() + " is damaged");
  std::map<std::string, Credential> vault;
  for (const auto& [target, value] : json->items()) {
    // The null default makes a missing key fail the string test instead of throwing, so an entry
    // enters the map only when both fields are strings.
    if (value.is_object() && value.value("user", nlohmann::ordered_json()).is_string() &&
        value.value("secret", nlohmann::ordered_json()).is_string()) {
      vault[target] = {value["user"].get<std::string>(), value["secret"].get<std::string>()};
    }
  }
  return vault;
}

// Used by both write and the migration; neither the lock nor the checks of write are repeated
// here, so callers hold mu_ themselves. The target serves as the item's label and as its search
// attribute.
Status store_item(std::string_view target, const Credential& credential) {
  // A string_view need not end in a zero byte, which the C call requires.
  const std::string t(target);
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, t.c_str(),
                                           credential.secret.c_str(), nullptr, &error, "target",
                                           t.c_str(), "user", credential.user.c_str(), nullptr);
  if (!ok) return err("the desktop keyring refused the key: " + take_error(error, "no answer"));
  return {};
}

}  // namespace

SecretCredentialStore::SecretCredentialStore(fs::path legacy_file)
    : legacy_file_(std::move(legacy_file)) {}

Status SecretCredentialStore::migrate_legacy_file() {
  std::error_code ec;
  // With an error code passed, a path that cannot be examined counts as absent rather than
  // throwing.
  if (legacy_file_.empty() || !fs::exists(legacy_file_, ec)) return {};
  Result<std::map<std::string, Credential>> vault = load_legacy(legacy_file_);
  if (!vault) return err(vault.error());
  for (const auto& [target, credential] : *vault) {
    Status stored = store_item(target, credential);
    // Stopping at the first failure keeps the file, so the next operation starts the migration
    // again from the first entry and stores the earlier ones once more.
    if (!stored) return stored;
  }
  fs::remove(legacy_file_, ec);
  return {};
}

Result<std::optional<Credential>> SecretCredentialStore::read(std::string_view target) {
  std::lock_guard lock(mu_);
  Status migrated = migrate_legacy_file();
  if (!migrated) return err(migrated.error());
  const std::string t(target);
  GError* error = nullptr;
  // Without the flag for all matches, libsecret returns at most one item, so looking at the head
  // of the list is enough. The flags have it unlock the item if needed and load the secret with
  // it.
  GList* items = secret_password_search_sync(
      schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error, "target", t.c_str(), nullptr);
  // A null list alone does not mean failure: with no error set it means that nothing matched, and
  // the result is an empty optional.
  if (error) return err("the desktop keyring cannot be read: " + take_error(error, ""));
  std::optional<Credential> found;
  if (items) {
    auto* item = static_cast<SecretRetrievable*>(items->data);
    GHashTable* attributes = secret_retrievable_get_attributes(item);
    SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr);
    if (value) {
      const char* user = static_cast<const char*>(g_hash_table_lookup(attributes, "user"));
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      // User and secret are copied here, before the attribute table and the secret value that own
      // the bytes are released.
      found = Credential{user ? user : "", std::string(bytes, length)};
      secret_value_unref(value);
    }
    g_hash_table_unref(attributes);
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

Status SecretCredentialStore::write(std::string_view target, const Credential& credential) {
  if (target.empty()) return err("empty credential target");
  // Checked before the lock and the migration, so a rejected credential changes nothing.
  if (!is_valid_utf8(target) || !is_valid_utf8(credential.user) ||
      !is_valid_utf8(credential.secret)) {
    return err("a credential must be UTF-8 text");
  }
  std::lock_guard lock(mu_);
  // The old value has to go in first: migrating after the store could put the old secret over the
  // new one.
  Status migrated = migrate_legacy_file();
  if (!migrated) return migrated;
  return store_item(target, credential);
}

Status SecretCredentialStore::remove(std::string_view target) {
  std::lock_guard lock(mu_);
  // Removing a target that is still only in the old file works because it is moved to the keyring
  // first; otherwise a later migration would bring it back.
  Status migrated = migrate_legacy_file();
  if (!migrated) return migrated;
  const std::string t(target);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "target", t.c_str(), nullptr);
  // The call also returns false when no item matched, so the error is tested instead, and removing
  // an absent target succeeds.
  if (error) return err("the desktop keyring cannot be changed: " + take_error(error, ""));
  return {};
}

}  // namespace morvane::linux_os
