/*
 * Checks that an update package was signed with the holder's minisign key, using libsodium for
 * decoding and cryptography. verify_update_signature unwraps the Base64 around the key and
 * signature texts, parses the key and passes both to minisign_verify. That function checks the
 * layout and key id, then the signature of the package, then the one that covers the trusted
 * comment. The first failure ends the work with an error, and the comment is returned after both
 * signatures hold.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "util/lines.h"

namespace morvane {

namespace {

// The prefixes include the final space. The trusted one is cut off by its length to get the signed
// text, so a changed length would break the comment signature.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// 2 + 8 + 64 = 74 bytes for a signature and 2 + 8 + 32 = 42 for a key; in both the key id starts
// at byte 2 and the payload at byte 10.
constexpr size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;  // algorithm, key id, signature
constexpr size_t kPublicKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

// sodium_init gives 0 the first time and 1 when already done, both fine here. The static keeps the
// result, a failure included, for the whole run.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Needed around Base64 from files, because decode_base64 rejects white space.
std::string_view trim_ascii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string hex_key_id(const std::array<uint8_t, 8>& id) {
  // minisign prints the key id as a little-endian 64-bit number.
  std::string out;
  char buf[3];
  // Runs from the last byte to the first, testing before the decrement so the unsigned index
  // cannot wrap: bytes 01 02 … 08 print as "0807060504030201".
  for (size_t i = id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", id[i]);
    out += buf;
  }
  return out;
}

const uint8_t* bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return err("libsodium could not be initialised");
  // Room for three bytes per four characters plus a spare group; the real length is set
  // afterwards. Empty input decodes to an empty string, not an error.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // No characters are ignored and no end pointer is taken, so a line break or anything after the
  // Base64 fails the whole text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return err("invalid Base64");
  }
  out.resize(len);
  return out;
}

// Accepts the key with its comment line or the bare key line; lines after the key are not read.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(trim_ascii(text));
  size_t at = 0;
  if (!lines.empty() && starts_with(lines[0], "untrusted comment:")) at = 1;
  if (at >= lines.size()) return err("the public key is missing");
  auto raw = decode_base64(trim_ascii(lines[at]));
  // The exact size also keeps the fixed offsets below within the decoded bytes.
  if (!raw.ok() || raw->size() != kPublicKeyBytes) return err("invalid encoding in the public key");
  if (raw->compare(0, 2, "Ed") != 0) return err("unsupported public key algorithm");
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Result<std::string> minisign_verify(const MinisignPublicKey& key, std::string_view message,
                                    std::string_view signature_file) {
  if (!sodium_ready()) return err("libsodium could not be initialised");
  std::vector<std::string_view> lines = split_lines(signature_file);
  // The order is fixed: untrusted comment, signature, trusted comment, comment signature. Further
  // lines are ignored.
  if (lines.size() < 4) return err("incomplete signature");
  if (!starts_with(lines[0], kUntrustedPrefix)) {
    return err("the signature's untrusted comment should start with \"untrusted comment: \"");
  }
  auto sig = decode_base64(lines[1]);
  if (!sig.ok() || sig->size() != kSignatureBytes) return err("invalid encoding in the signature");
  if (!starts_with(lines[2], kTrustedPrefix)) {
    return err("the signature's trusted comment should start with \"trusted comment: \"");
  }
  std::string trusted(lines[2].substr(kTrustedPrefix.size()));
  auto global = decode_base64(lines[3]);
  if (!global.ok() || global->size() != crypto_sign_BYTES) {
    return err("invalid encoding in the comment signature");
  }

  std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  // "ED" signs the 64-byte BLAKE2b hash of the message, "Ed" the message itself; the key says "Ed"
  // in both cases.
  bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return err("unsupported signature algorithm");
  std::array<uint8_t, 8> key_id{};
  std::copy_n(sig->begin() + 2, 8, key_id.begin());
  // Compared before the signature so that a wrong key is reported by its id instead of as a failed
  // verification.
  if (key_id != key.key_id) {
    return err("the signature's key id " + hex_key_id(key_id) +
               " is not the key id of the public key " + hex_key_id(key.key_id));
  }
  const uint8_t* signature = bytes(*sig) + 10;

  int rc;
  if (prehashed) {
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes(message), message.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature, bytes(message), message.size(), key.key.data());
  }
  if (rc != 0) return err("The signature verification failed");

  // The comment signature covers the signature bytes followed by the trusted comment.
  std::string signed_comment(sig->substr(10));
  // The prefix is left out: a comment of 20 bytes makes 84 signed bytes. Including the signature
  // ties the comment to it, so one taken from another signature does not verify.
  signed_comment += trusted;
  // Uses the same public key, over the plain bytes even when the package was prehashed.
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(),
                                  key.key.data()) != 0) {
    return err("The comment signature verification failed");
  }
  return trusted;
}

// Both arguments are Base64 of whole minisign texts, whose key and signature lines are Base64
// again, hence two rounds of decoding. The trusted comment is checked but not passed on.
Status verify_update_signature(std::string_view public_key_base64,
                               std::string_view signature_base64, std::string_view package) {
  auto key_text = decode_base64(trim_ascii(public_key_base64));
  if (!key_text.ok()) return err("invalid Base64 in the update public key");
  auto key = parse_minisign_public_key(*key_text);
  if (!key.ok()) return err(key.error());
  auto signature_text = decode_base64(trim_ascii(signature_base64));
  if (!signature_text.ok()) return err("invalid Base64 in the update signature");
  auto verified = minisign_verify(*key, package, *signature_text);
  if (!verified.ok()) return err(verified.error());
  return {};
}

}  // namespace morvane
