// What the diagnostic report shows of the running program, and the report's environment.
#pragma once

#include "app/app_state.h"
#include "app/report.h"

namespace morvane {

// Gathered with no lock held across a slow call.
ReportFacts gather_report_facts(const App& app);
// The report's environment: the desktop's facilities and gather_report_facts. `app` outlives it.
ReportEnv report_env(const AppHandle& app);

}  // namespace morvane
