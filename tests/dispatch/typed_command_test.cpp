#include "command/typed_command.h"

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace morvane::test {
namespace {

struct JobArgs {
  uint64_t id = 0;
  std::optional<std::string> kind;
  std::vector<AppRule> rules;
  static constexpr auto args() {
    return std::tuple{arg("id", &JobArgs::id), arg("kind", &JobArgs::kind),
                      arg("rules", &JobArgs::rules)};
  }
};

struct OtherArgs {
  bool on = false;
  static constexpr auto args() { return std::tuple{arg("on", &OtherArgs::on)}; }
};

struct TakesJob {
  CommandReply operator()(const JobArgs&) const { return Json(nullptr); }
};

template <class Record, class F>
concept Builds = requires(F run) {
  typed_command<Record>("c", CommandKind::Sync, run);
};

// A handler must take the record the table declares, and every member must be a type an
// argument decodes to.
static_assert(Builds<JobArgs, TakesJob>);
static_assert(!Builds<OtherArgs, TakesJob>);
static_assert(CommandArgument<std::optional<uint64_t>>);
static_assert(!CommandArgument<float>);
static_assert(!CommandArgument<std::optional<int>>);

TEST(TypedCommand, DeclaresTheRecordsFieldsAsItsArguments) {
  CommandSpec spec = typed_command<JobArgs>("job", CommandKind::Async, TakesJob{});
  struct Expected {
    std::string_view name;
    ArgType type;
    bool optional;
  };
  const std::vector<Expected> expected = {{"id", ArgType::U64, false},
                                          {"kind", ArgType::String, true},
                                          {"rules", ArgType::AppRules, false}};
  ASSERT_EQ(spec.args.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(spec.args[i].name, expected[i].name);
    EXPECT_EQ(spec.args[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(spec.args[i].optional, expected[i].optional) << expected[i].name;
  }
  EXPECT_EQ(spec.name, "job");
}

// The handler runs only with a full record; loose arguments that do not fill it (a table and a
// caller that disagree) give the command's error reply instead of reaching the handler.
TEST(TypedCommand, RunsTheHandlerOnlyWithAFullRecord) {
  std::optional<JobArgs> seen;
  CommandSpec spec =
      typed_command<JobArgs>("job", CommandKind::Sync, [&seen](const JobArgs& a) -> CommandReply {
        seen = a;
        return Json(a.id);
      });
  const std::string missing_id =
      "invalid args `id` for command `job`: command job missing required key id";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string_view, ArgValue>> given;
    std::optional<std::string> error;  // none: the handler runs
  };
  const std::vector<Case> cases = {
      {"nothing", {}, missing_id},
      {"id of another type",
       {{"id", std::string("7")}, {"rules", std::vector<AppRule>{}}},
       missing_id},
      {"rules missing",
       {{"id", uint64_t(7)}},
       "invalid args `rules` for command `job`: command job missing required key rules"},
      {"optional absent", {{"id", uint64_t(7)}, {"rules", std::vector<AppRule>{}}}, std::nullopt},
      {"optional given",
       {{"id", uint64_t(7)}, {"kind", std::string("srt")}, {"rules", std::vector<AppRule>{}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    seen.reset();
    CommandArgs args;
    for (const auto& [name, value] : c.given) args.add(name, value);
    CommandReply reply = spec.run(args);
    if (c.error) {
      ASSERT_FALSE(reply) << c.what;
      EXPECT_EQ(reply.error(), *c.error) << c.what;
      EXPECT_FALSE(seen) << c.what;
      continue;
    }
    ASSERT_TRUE(reply) << c.what;
    ASSERT_TRUE(seen) << c.what;
    EXPECT_EQ(seen->id, 7u) << c.what;
    EXPECT_EQ(seen->kind.has_value(), std::string(c.what) == "optional given") << c.what;
  }
}

// Every command of the program, handed loose arguments that miss a required one, answers with
// an error and runs nothing.
TEST_F(DispatchTest, EveryCommandRejectsArgumentsThatDoNotFillItsRecord) {
  start();
  for (const CommandSpec& spec : app_->dispatcher().table()) {
    bool required = false;
    for (const ArgSpec& a : spec.args) required = required || !a.optional;
    if (!required || !spec.run) continue;
    CommandReply reply = spec.run(CommandArgs{});
    ASSERT_FALSE(reply) << spec.name;
    EXPECT_TRUE(reply.error().starts_with("invalid args `")) << spec.name << ": " << reply.error();
  }
}

}  // namespace
}  // namespace morvane::test
