/*
 * Copies the command line into strings and returns dispatch's result as exit code.
 */
#include <string>
#include <vector>

#include "app/entry.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return corvane::app::dispatch(args);
}
