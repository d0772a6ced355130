// The AI subsystem's side of the program, and the summary the media and meeting hosts share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ai/ai_host.h"
#include "app/app_state.h"

namespace morvane {

class ProgramAiHost final : public AiHost {
 public:
  explicit ProgramAiHost(const App& app) : AiHost(app.program_services()), app_(app) {}

  AiState& ai_state() override;
  void spawn_task(std::function<void(AiHost&)> task) override;

 private:
  const App& app_;
};

// The two-stage summary of a long text through the AI subsystem's completion (the cloud for
// summaries when it serves them, else the local model).
Result<std::string> summarize_with_ai(App& app, std::string_view text,
                                      const std::function<void(std::string)>& on_progress);

}  // namespace morvane
