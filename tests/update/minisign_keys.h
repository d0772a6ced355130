// Test keys and signatures made with the minisign tool at test time.
#pragma once

#include <sodium.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace morvane::test {

inline bool minisign_available() {
  return std::system("minisign -v >/dev/null 2>&1") == 0;
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// One key pair without a password, in its own temporary folder.
class MinisignKey {
 public:
  MinisignKey() {
    ok_ = run("minisign -G -W -p '" + (dir_ / "pub").string() + "' -s '" + (dir_ / "sec").string() +
              "'");
  }
  bool ok() const { return ok_; }
  // The public-key file's text, and its Base64 form as the configuration holds it.
  std::string public_key_file() const { return read_file(dir_ / "pub"); }
  std::string public_key_base64() const { return base64(public_key_file()); }

  // The signature file's text for `message`: prehashed by default, the plain form when legacy.
  std::string sign(const std::string& message, bool legacy = false,
                   const std::string& trusted_comment = "") const {
    auto file = dir_ / "message";
    write_file(file, message);
    std::string cmd = "minisign -S -W " + std::string(legacy ? "-l " : "") + "-s '" +
                      (dir_ / "sec").string() + "' -m '" + file.string() + "'";
    if (!trusted_comment.empty()) cmd += " -t '" + trusted_comment + "'";
    if (!run(cmd)) return {};
    return read_file(dir_ / "message.minisig");
  }
  std::string sign_base64(const std::string& message, bool legacy = false) const {
    return base64(sign(message, legacy));
  }

 private:
  static bool run(const std::string& cmd) {
    return std::system((cmd + " >/dev/null").c_str()) == 0;
  }

  TempDir dir_;
  bool ok_ = false;
};

}  // namespace morvane::test
