// The events the pages receive, as the bridge writes them: each event record gives the exact
// text the pages have always read (the name, the payload's shape and its number forms).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_events.h"
#include "app/app_events.h"
#include "dictation/dictation_events.h"
#include "media/media_events.h"
#include "meetings/meetings_events.h"
#include "services/events.h"
#include "speech/speech_events.h"
#include "update/update_events.h"
#include "web/bridge_core.h"

namespace morvane::test {
namespace {

template <PageEvent E>
std::string wire(const E& event) {
  return bridge::wire_text(
      nlohmann::ordered_json{{"event", E::kName}, {"payload", event.payload()}});
}

// A subsystem reaches the pages only through `emit` with a record: the services' raw send by
// name and payload is out of its reach, and `emit` takes nothing but an event record.
template <class S>
concept SendsRawEvents = requires(S& services) {
  services.emit_event(std::string_view("state"), nlohmann::ordered_json());
};
template <class T>
concept Emittable = requires(ProgramServices& services, const T& event) {
  emit(services, event);
};
static_assert(!SendsRawEvents<ProgramServices>);
static_assert(Emittable<HistoryChanged>);
static_assert(!Emittable<std::string>);
static_assert(!Emittable<nlohmann::ordered_json>);

struct WireCase {
  std::string sent;
  std::string expected;
};

TEST(PageEvents, ReachThePagesInTheirKnownForm) {
  const std::vector<WireCase> cases = {
      {wire(LlmProgress{"qwen", 0.25}), R"({"event":"llm-progress","payload":["qwen",0.25]})"},
      {wire(LlmProgress{"", 1.0}), R"({"event":"llm-progress","payload":["",1.0]})"},
      {wire(ModelProgress{"small", 0.5}), R"({"event":"model-progress","payload":["small",0.5]})"},
      {wire(AiProgress{7, "Шаг 1 из 2"}), R"({"event":"ai-progress","payload":[7,"Шаг 1 из 2"]})"},
      {wire(MediaJobsChanged{}), R"({"event":"media","payload":[]})"},
      {wire(MeetingBadge{12.5, 0.1f}), R"({"event":"badge","payload":[12.5,0.10000000149011612]})"},
      {wire(HistoryChanged{}), R"({"event":"history-changed","payload":null})"},
      {wire(LibraryChanged{}), R"({"event":"library-changed","payload":null})"},
      {wire(Dictated{"Привет, мир"}), R"({"event":"dictated","payload":"Привет, мир"})"},
      {wire(UpdateReady{{"0.4.0", "Исправления"}}),
       R"({"event":"update-ready","payload":{"version":"0.4.0","notes":"Исправления"}})"},
      {wire(LangChanged{"en"}), R"({"event":"lang-changed","payload":"en"})"},
      {wire(GoToPage{"history"}), R"({"event":"go","payload":"history"})"},
      {wire(IndicatorStyle{"glass", 0.7f}), R"({"event":"style","payload":["glass",0.7]})"},
      {wire(IndicatorWorking{"Перевожу"}), R"({"event":"working","payload":"Перевожу"})"},
      {wire(IndicatorNotice{"Готово"}), R"({"event":"notice","payload":"Готово"})"},
      {wire(IndicatorPhase{DictationPhase::Processing}), R"({"event":"phase","payload":2})"},
      {wire(IndicatorLevel{0.5f, 1.1f}), R"({"event":"level","payload":[0.5,1.1]})"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.sent, c.expected);
}

}  // namespace
}  // namespace morvane::test
