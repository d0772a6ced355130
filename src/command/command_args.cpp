/*
 * Turns the JSON object of a command call into typed values, following the command's declared
 * argument list. decode_command_args looks up each declared name, decode_value picks the decoder
 * for its type, and the first failure ends the decoding with an error naming the argument and the
 * command.
 */
#include "command/command_args.h"

namespace morvane {

namespace {

// Arguments arrive through a reader that keeps one entry per key in ascending byte order, so the
// members of records are read in that order.
constexpr KeyOrder kArgOrder = KeyOrder::sorted;

// Each decoder returns its own Result type; wrap brings them to one, keeping the error text. The
// decoded C++ type selects the variant alternative, and CommandArgs::get later finds the value
// only under that type.
Result<ArgValue> decode_value(ArgType type, const Json& v) {
  auto wrap = [](auto result) -> Result<ArgValue> {
    if (!result) return err(result.error());
    return ArgValue(std::move(result).value());
  };
  switch (type) {
    case ArgType::String:
      return wrap(decode_string(v));
    case ArgType::Boolean:
      return wrap(decode_bool(v));
    case ArgType::I64:
      return wrap(decode_i64(v));
    case ArgType::U64:
      return wrap(decode_u64(v));
    case ArgType::Number:
      return wrap(decode_f64(v));
    case ArgType::Strings:
      return wrap(decode_list<std::string>(
          v, kArgOrder, [](const Json& e, KeyOrder) { return decode_string(e); }));
    case ArgType::Replacements:
      return wrap(decode_replacements(v, kArgOrder));
    case ArgType::Snippets:
      return wrap(decode_snippets(v, kArgOrder));
    case ArgType::AppRules:
      return wrap(decode_app_rules(v, kArgOrder));
    case ArgType::SettingsRecord:
      return wrap(decode_settings(v, kArgOrder));
  }
  return err("unknown argument type");
}

}  // namespace

// Only a view of the name is stored, so its text must outlive the CommandArgs.
void CommandArgs::add(std::string_view name, ArgValue value) {
  values_.emplace_back(name, std::move(value));
}

Result<uint64_t> decode_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // Reached by integers held as signed: 5 is accepted, -5 is reported as an invalid value, and a
  // fraction falls through to the type error.
  if (v.is_number_integer()) {
    if (v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
    return err("invalid value: " + describe_json_value(v) + ", expected u64");
  }
  return err(invalid_type(v, "u64"));
}

Result<CommandArgs> decode_command_args(std::string_view command, std::span<const ArgSpec> specs,
                                        const Json& args) {
  CommandArgs out;
  for (const ArgSpec& spec : specs) {
    // Stays null if the key is absent or the call's arguments are not an object, so both count as
    // not given.
    const Json* found = nullptr;
    if (args.is_object()) {
      auto it = args.find(spec.name);
      if (it != args.end()) found = &*it;
    }
    // Null counts as absent only for an optional argument; for a required one it goes on to the
    // decoder.
    if (found == nullptr || (spec.optional && found->is_null())) {
      if (!spec.optional) {
        return err(invalid_args(spec.name, command, missing_required_key(command, spec.name)));
      }
      // The empty alternative matches no requested type, so readers get nullptr for it.
      out.add(spec.name, std::monostate{});
      continue;
    }
    Result<ArgValue> value = decode_value(spec.type, *found);
    if (!value) return err(invalid_args(spec.name, command, value.error()));
    out.add(spec.name, std::move(value).value());
  }
  return out;
}

}  // namespace morvane
