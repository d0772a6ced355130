// The host commands that the dispatcher carries out itself, and the glue of the commands whose
// work lives elsewhere (the report, the update cycle). The command table is in commands.cpp.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/diag.h"

namespace morvane {

// Drops the GigaAM engine, deletes its files (a failure is ignored), turns the setting `gigaam`
// off, writes settings.json and broadcasts the state.
void gigaam_delete(const App& app);

// What the diagnostic report shows of the running program, gathered with no lock held across a
// slow call.
ReportFacts gather_report_facts(const App& app);
// The report's environment: the desktop's facilities and gather_report_facts. `app` outlives it.
ReportEnv report_env(const AppHandle& app);

}  // namespace morvane
