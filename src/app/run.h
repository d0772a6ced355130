// The program's entry: starts the shell and runs until asked to quit; returns the exit code.
#pragma once

namespace morvane {

int run(int argc, char** argv);

}  // namespace morvane
