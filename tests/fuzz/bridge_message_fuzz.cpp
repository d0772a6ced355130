// A page's bridge message on any bytes: a greeting, a call or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/page_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto message =
      morvane::read_page_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (message && !message->hello) (void)message->call.args.dump();
  return 0;
}
