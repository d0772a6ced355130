/*
 * Checks the interface files built into the program and the helpers that serve them. The first
 * tests compare the embedded table with the source folder on disk, byte for byte and hash for
 * hash, so they need that folder at run time and fail when the build is older than the files. The
 * rest feed small literal inputs to path resolution, decompression, content types, script
 * insertion, the policy, encoding negotiation and percent decoding.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <brotli/encode.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.h"
#include "web/assets.h"
#include "web/bridge_server.h"

namespace morvane {
namespace {

const std::filesystem::path kUiDir = std::filesystem::path(MORVANE_SOURCE_DIR) / "ui";

// Drops the leading slash, because joining a folder with an absolute path would discard the
// folder: "/app.js" has to become ui/app.js.
std::string ui_file(std::string_view path) {
  return test::read_file(kUiDir / path.substr(1));
}

TEST(EmbeddedAssets, HoldEveryFileOfTheInterfaceFolderCompressed) {
  AssetTable table = embedded_asset_table();
  std::set<std::string> expected, embedded;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kUiDir)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      expected.insert("/" + entry.path().lexically_relative(kUiDir).generic_string());
    }
  }
  for (const EmbeddedAsset& asset : table.list()) {
    embedded.insert(std::string(asset.path));
    auto bytes = table.lookup(asset.path);
    ASSERT_TRUE(bytes) << asset.path << ": " << bytes.error();
    EXPECT_EQ(*bytes, ui_file(asset.path)) << asset.path;
  }
  // Equality catches both a file that was not embedded and an embedded one that has left the
  // folder.
  EXPECT_EQ(embedded, expected);
  for (std::string_view page :
       {"/index.html", "/app.js", "/style.css", "/i18n.js", "/indicator.html", "/badge.html",
        "/prompt.html", "/restart.html", "/icon.png"}) {
    EXPECT_TRUE(embedded.count(std::string(page))) << page;
  }
  EXPECT_FALSE(table.lookup("/nope.png"));
}

TEST(EmbeddedAssets, ServingRuleFallsBackToIndex) {
  AssetTable table = embedded_asset_table();
  // An exact path wins, then the path with ".html" added, then the index page. A trailing slash is
  // ignored and escapes are decoded first, so "/%69con.png" finds "/icon.png".
  struct Case {
    std::string request, served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/indicator", "/indicator.html"},
      {"/indicator/", "/indicator.html"},
      {"/prompt.html", "/prompt.html"},
      {"/i18n/", "/index.html"},
      {"/nope.png", "/index.html"},
      {"/%69con.png", "/icon.png"},
      {"/i18n/en.json", "/i18n/en.json"},
      {"/restart", "/restart.html"},
      {"//", "/index.html"},
  };
  for (const auto& c : cases) {
    auto found = resolve_asset(table, c.request);
    ASSERT_TRUE(found) << c.request;
    EXPECT_EQ((*found)->path, c.served) << c.request;
  }
  // With an empty table even the index fallback is missing; the error names the path without its
  // slash.
  auto missing = resolve_asset(AssetTable(), "/x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "asset not found: x");
}

TEST(EmbeddedAssets, BrokenOrTruncatedStreamsFail) {
  std::string text(5000, 'a');
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = out.size();
  // size goes in as the capacity of out and comes back as the compressed length.
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  EXPECT_EQ(*brotli_decompress(out), text);
  // A stream cut short must fail as a whole, not return the part decoded so far.
  EXPECT_FALSE(brotli_decompress(std::span(out).first(size - 2)));
  std::vector<uint8_t> garbage = {0xff, 0xff, 0xff, 0x00};
  EXPECT_FALSE(brotli_decompress(garbage));
}

// The policy hashes made at build time match SHA-256 over each inline script of the page.
TEST(EmbeddedAssets, InlineScriptHashesMatchThePages) {
  ASSERT_GE(sodium_init(), 0);
  AssetTable table = embedded_asset_table();
  for (const EmbeddedAsset& asset : table.list()) {
    if (!asset.path.ends_with(".html")) continue;
    std::string html = ui_file(asset.path);
    std::vector<std::string> expected;
    // Matches only tags without attributes, so a script loaded through src gets no hash.
    for (size_t at = html.find("<script>"); at != std::string::npos;
         at = html.find("<script>", at + 1)) {
      size_t start = at + 8;
      std::string body = html.substr(start, html.find("</script>", start) - start);
      std::string normalized;
      for (size_t i = 0; i < body.size(); ++i) {
        // An HTML parser turns CR LF and a lone CR into LF before the script is hashed, so
        // "a\r\nb\rc" must be hashed as "a\nb\nc".
        if (body[i] == '\r') {
          normalized += '\n';
          if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
          normalized += body[i];
        }
      }
      unsigned char digest[crypto_hash_sha256_BYTES];
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(normalized.data()),
                         normalized.size());
      // A 32-byte digest takes 44 Base64 characters and a closing NUL, so 64 is enough.
      char b64[64];
      sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
      expected.push_back(std::string("sha256-") + b64);
    }
    std::vector<std::string> made(asset.script_hashes.begin(), asset.script_hashes.end());
    // The order counts too: hashes stand in the order of the scripts in the page.
    EXPECT_EQ(made, expected) << asset.path;
  }
}

TEST(EmbeddedAssets, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/style.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/icon.png"), "image/png");
  EXPECT_EQ(content_type_for("/i18n/en.json"), "application/json");
  EXPECT_EQ(content_type_for("/x.bin"), "application/octet-stream");
}

TEST(PageServing, BridgeScriptGoesAheadOfThePageScripts) {
  const std::string tag = "<script src=\"/b.js\"></script>";
  // The tag goes right after the opening head tag, whatever its case or attributes, and "<header>"
  // must not pass for it. Without a head it follows the doctype, and without either it comes
  // first.
  struct Case {
    std::string page, expected;
  } cases[] = {
      {"<!doctype html><html><head><title>x</title>",
       "<!doctype html><html><head>" + tag + "<title>x</title>"},
      {"<HTML><HEAD lang=ru><script>", "<HTML><HEAD lang=ru>" + tag + "<script>"},
      {"<html><header></header><head>", "<html><header></header><head>" + tag},
      {"<!DOCTYPE html><p>x", "<!DOCTYPE html>" + tag + "<p>x"},
      {"<p>x", tag + "<p>x"},
  };
  for (const auto& c : cases) EXPECT_EQ(insert_page_scripts(c.page, tag), c.expected);
}

TEST(PageServing, PolicyGetsThePageHashes) {
  // Each hash is quoted and added at the end of script-src, before its semicolon, leaving the
  // other directives alone.
  std::string_view hashes[] = {"sha256-AA=", "sha256-BB="};
  EXPECT_EQ(with_script_hashes("default-src 'self'; script-src 'self'; object-src 'none'", hashes),
            "default-src 'self'; script-src 'self' 'sha256-AA=' 'sha256-BB='; object-src 'none'");
  EXPECT_EQ(with_script_hashes("script-src 'self'", {}), "script-src 'self'");
}

TEST(PageServing, BrotliOnlyWhenTheClientAcceptsIt) {
  // Names are compared whole and without regard to case, so "brotli" is not "br"; a weight of zero
  // is a refusal, even written "0.0" with spaces around the semicolon.
  struct Case {
    std::string header;
    bool accepted;
  } cases[] = {{"gzip, deflate, br", true},
               {"br;q=0.5", true},
               {"br;q=0", false},
               {"gzip", false},
               {"", false},
               {"*", true},
               {"BR", true},
               {"brotli", false},
               {"gzip;q=1, br ; q=0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(accepts_brotli(c.header), c.accepted) << c.header;
}

TEST(PageServing, PercentDecoding) {
  EXPECT_EQ(percent_decode("/a%20b%2Fc"), "/a b/c");
  // A malformed or cut-off escape stays as it is instead of failing the whole path.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%D0%B4"), "д");
}

}  // namespace
}  // namespace morvane
