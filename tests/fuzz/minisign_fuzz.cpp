// The minisign readers on any bytes: the public-key text, Base64, and a signature file checked
// against a fixed key and message (the seed is a good signature of that message, so mutations
// reach the signature checks). A key, a verified comment or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/minisign.h"

namespace {

// A throw-away test key; its secret half is not kept anywhere.
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key D8CD9373BF5367D2\n"
    "RWTSZ1O/c5PN2Nsr7vmsmNTrrEytIhCcp/xmcsTQcpEXSDpOUUlH9ade\n";
constexpr std::string_view kMessage = "package";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const MinisignPublicKey key = parse_minisign_public_key(kPublicKey).value();
  (void)minisign_verify(key, kMessage, text);
  (void)parse_minisign_public_key(text);
  (void)decode_base64(text);
  size_t split = text.find('\n');
  if (split != std::string_view::npos) {
    (void)verify_update_signature(text.substr(0, split), text.substr(split + 1), kMessage);
  }
  return 0;
}
