// Verification of minisign signatures (Ed25519) with libsodium. Both signature forms are
// accepted: the plain one ("Ed", the signature covers the file itself) and the prehashed one
// ("ED", the signature covers the file's 64-byte BLAKE2b hash). As minisign does, the key id of
// the signature must match the key's, and the trusted comment must carry a valid signature too.
//
// Thread safety: the functions share no state and may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace morvane {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// A public key in its text form: an optional "untrusted comment: " line, then the Base64 key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks `message` against the text of a minisign signature file (four lines: untrusted comment,
// signature, trusted comment, comment signature). On success returns the trusted comment.
Result<std::string> minisign_verify(const MinisignPublicKey& key, std::string_view message,
                                    std::string_view signature_file);

// The form the update feed and the configuration use: both the public-key file and the signature
// file arrive Base64-encoded as a whole. Any malformed part fails the check.
Status verify_update_signature(std::string_view public_key_base64,
                               std::string_view signature_base64, std::string_view package);

// Strict standard Base64 (with padding, no white space inside); none when malformed.
Result<std::string> decode_base64(std::string_view text);

}  // namespace morvane
