// The arguments of a host command: declared per command (name, type, optional or required) and
// decoded from the call's JSON object in declaration order. The first argument that does not
// decode rejects the call with "invalid args `ARG` for command `CMD`: REASON" and the command does
// not run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "store/app_rule.h"
#include "store/json_decode.h"
#include "store/records.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

enum class ArgType {
  String,
  Boolean,
  I64,           // signed 64-bit integer
  U64,           // unsigned 64-bit integer
  Number,        // 64-bit float
  Strings,       // array of strings
  Replacements,  // array of Replacement
  Snippets,      // array of Snippet
  AppRules,      // array of AppRule
  SettingsRecord,
};

struct ArgSpec {
  std::string_view name;
  ArgType type;
  bool optional = false;  // absent or null: not given
};

using ArgValue = std::variant<std::monostate, std::string, bool, int64_t, uint64_t, double,
                              std::vector<std::string>, std::vector<Replacement>,
                              std::vector<Snippet>, std::vector<AppRule>, Settings>;

// The decoded arguments of one call, as the dispatcher hands them to a command. Handlers do not
// read them: `read_args` (command/typed_command.h) fills the command's argument record.
class CommandArgs {
 public:
  void add(std::string_view name, ArgValue value);

 private:
  friend struct CommandArgsReader;
  // The argument's value, or nullptr when an optional one was not given (or the name is not
  // declared, or the type does not match).
  template <class T>
  const T* get(std::string_view name) const {
    for (const auto& [n, v] : values_) {
      if (n == name) return std::get_if<T>(&v);
    }
    return nullptr;
  }

  std::vector<std::pair<std::string_view, ArgValue>> values_;
};

// The one reader of the loose arguments.
struct CommandArgsReader {
  template <class T>
  static const T* get(const CommandArgs& args, std::string_view name) {
    return args.get<T>(name);
  }
};

Result<uint64_t> decode_u64(const Json& value);

// Decodes the declared arguments of `command` in order from the call's argument object.
Result<CommandArgs> decode_command_args(std::string_view command, std::span<const ArgSpec> specs,
                                        const Json& args);

}  // namespace morvane
