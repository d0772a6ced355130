// The embedded interface files: every file of ui/, Brotli-compressed into the program when it is
// built, looked up by path and served by the bridge server. Nothing of the interface is read
// from disk at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

struct EmbeddedAsset {
  std::string_view path;             // "/index.html", "/i18n/en.json"
  std::span<const uint8_t> content;  // one complete Brotli stream
  // For a page: the content-security-policy sources ("sha256-…") of its inline scripts.
  std::span<const std::string_view> script_hashes;
};

// A read-only table; lookups may come from several threads at once.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<EmbeddedAsset> entries) : entries_(std::move(entries)) {}

  // The entry under exactly this path, or nullptr.
  const EmbeddedAsset* find(std::string_view path) const;
  // The file's bytes, decompressed; an error when the path is missing or the stream is broken.
  Result<std::string> lookup(std::string_view path) const;
  const std::vector<EmbeddedAsset>& list() const { return entries_; }

 private:
  std::vector<EmbeddedAsset> entries_;
};

// The table built from ui/ when the program was built (generated source).
AssetTable embedded_asset_table();
// The bridge script that the server puts ahead of every page's own scripts (generated source).
std::string_view bridge_script_source();

// Decompresses a whole Brotli stream.
Result<std::string> brotli_decompress(std::span<const uint8_t> stream);

// The serving rule for the path of a request (without query and fragment): one trailing "/"
// removed, percent escapes decoded, "" read as "index.html"; then the path itself, the path
// plus ".html", the path plus "/index.html", and last "/index.html". Fails with
// "asset not found: {path}" only when even "/index.html" is missing.
Result<const EmbeddedAsset*> resolve_asset(const AssetTable& table, std::string_view request_path);

// "%41" -> "A"; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The content type for a file's path, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace morvane
