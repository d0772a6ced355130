// Commands whose arguments are a record declared once: its fields name the call's JSON keys and
// their C++ types give the argument types, so the table's argument list and what the handler
// reads come from the same declaration. A handler receives the record, never the loose
// arguments, so asking for an argument under another type does not compile; a call whose
// arguments do not fill the record is rejected with the dispatcher's text and the handler does
// not run.
//
//   struct ExportArgs {
//     uint64_t id;
//     std::optional<std::string> kind;
//     static constexpr auto args() {
//       return std::tuple{arg("id", &ExportArgs::id), arg("kind", &ExportArgs::kind)};
//     }
//   };
//   typed_command<ExportArgs>("export", CommandKind::Async, [](const ExportArgs& a) { ... });
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "command/command_spec.h"

namespace morvane {

// One field of an argument record: its key in the call's object and its member.
template <class Record, class T>
struct ArgField {
  std::string_view name;
  T Record::*member;
};

template <class Record, class T>
constexpr ArgField<Record, T> arg(std::string_view name, T Record::*member) {
  return {name, member};
}

// The argument type a member's type decodes as; a member of any other type does not compile.
template <class T>
struct ArgTraits;

namespace typed_args_detail {

template <class T, ArgType kType>
struct Plain {
  using Value = T;
  static constexpr ArgType type = kType;
  static constexpr bool optional = false;
  // The decoder stores this type for this argument type.
  static_assert(std::is_same_v<std::variant_alternative_t<size_t(kType) + 1, ArgValue>, T>);
};

}  // namespace typed_args_detail

template <>
struct ArgTraits<std::string> : typed_args_detail::Plain<std::string, ArgType::String> {};
template <>
struct ArgTraits<bool> : typed_args_detail::Plain<bool, ArgType::Boolean> {};
template <>
struct ArgTraits<int64_t> : typed_args_detail::Plain<int64_t, ArgType::I64> {};
template <>
struct ArgTraits<uint64_t> : typed_args_detail::Plain<uint64_t, ArgType::U64> {};
template <>
struct ArgTraits<double> : typed_args_detail::Plain<double, ArgType::Number> {};
template <>
struct ArgTraits<std::vector<std::string>>
    : typed_args_detail::Plain<std::vector<std::string>, ArgType::Strings> {};
template <>
struct ArgTraits<std::vector<Replacement>>
    : typed_args_detail::Plain<std::vector<Replacement>, ArgType::Replacements> {};
template <>
struct ArgTraits<std::vector<Snippet>>
    : typed_args_detail::Plain<std::vector<Snippet>, ArgType::Snippets> {};
template <>
struct ArgTraits<std::vector<AppRule>>
    : typed_args_detail::Plain<std::vector<AppRule>, ArgType::AppRules> {};
template <>
struct ArgTraits<Settings> : typed_args_detail::Plain<Settings, ArgType::SettingsRecord> {};
// An optional member is an optional argument: absent or null leaves it empty.
template <class T>
requires requires {
  ArgTraits<T>::type;
}
struct ArgTraits<std::optional<T>> : ArgTraits<T> {
  static constexpr bool optional = true;
};

template <class T>
concept CommandArgument = requires {
  ArgTraits<T>::type;
  typename ArgTraits<T>::Value;
};

// The record of a command without arguments.
struct NoArgs {
  static constexpr std::tuple<> args() { return {}; }
};

// The table's argument list of a record, in its fields' order.
template <class Record>
std::vector<ArgSpec> arg_specs() {
  std::vector<ArgSpec> specs;
  auto spec = [](const auto& field) {
    using Traits = ArgTraits<std::remove_cvref_t<decltype(std::declval<Record&>().*field.member)>>;
    return ArgSpec{field.name, Traits::type, Traits::optional};
  };
  std::apply([&](const auto&... field) { (specs.push_back(spec(field)), ...); }, Record::args());
  return specs;
}

// Reads the loose arguments the dispatcher decoded into the record. A required field that is
// missing or of another type rejects the call, as the dispatcher rejects a missing argument.
template <class Record>
Result<Record> read_args(std::string_view command, const CommandArgs& in) {
  Record out{};
  std::optional<std::string> failure;
  auto read = [&](const auto& field) {
    using T = std::remove_cvref_t<decltype(out.*field.member)>;
    static_assert(CommandArgument<T>, "no argument type decodes to this member's type");
    using Traits = ArgTraits<T>;
    const auto* value = CommandArgsReader::get<typename Traits::Value>(in, field.name);
    if (value != nullptr) {
      out.*field.member = *value;
    } else if (!Traits::optional) {
      failure = invalid_args(field.name, command, missing_required_key(command, field.name));
    }
    return !failure;
  };
  std::apply([&](const auto&... field) { static_cast<void>((read(field) && ...)); },
             Record::args());
  if (failure) return err(std::move(*failure));
  return out;
}

// A table entry whose handler takes the command's argument record.
template <class Record, class F>
requires std::is_invocable_r_v<CommandReply, const F&, const Record&> CommandSpec
typed_command(std::string_view name, CommandKind kind, F run) {
  return {name, kind, arg_specs<Record>(),
          [name, run = std::move(run)](const CommandArgs& in) -> CommandReply {
            Result<Record> args = read_args<Record>(name, in);
            if (!args) return err(args.error());
            return run(*args);
          }};
}

}  // namespace morvane
