/*
 * Hands the arguments to morvane::run, whose return value becomes the exit code.
 */
#include "run.h"

int main(int argc, char** argv) {
  return morvane::run(argc, argv);
}
