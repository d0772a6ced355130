#include "util/json_read.h"

#include <set>
#include <string>
#include <vector>

namespace morvane {

namespace {

struct DuplicateKey {
  std::string name;
};

}  // namespace

Result<nlohmann::ordered_json> parse_json(std::string_view text, JsonReadOptions options) {
  using Json = nlohmann::ordered_json;
  // The parser would skip a byte-order mark; the user's files must not have one.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return err("byte-order mark before the JSON value");
  }
  std::vector<std::set<std::string>> keys;
  Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    if (!options.reject_duplicate_keys) return true;
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        keys.pop_back();
        break;
      case Json::parse_event_t::key:
        if (options.duplicate_key_depth > 0 &&
            keys.size() > static_cast<size_t>(options.duplicate_key_depth)) {
          break;
        }
        if (!keys.back().insert(parsed.get<std::string>()).second) {
          throw DuplicateKey{parsed.get<std::string>()};
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check, true, false);
  } catch (const DuplicateKey& d) {
    return err("duplicate key `" + d.name + "`");
  } catch (const Json::exception& e) {
    return err(e.what());
  }
}

}  // namespace morvane
