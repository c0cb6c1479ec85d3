#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "dbtool/tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Questions are asked only of a sysop at a terminal, never of a script.
  const bool onTerminal = ::isatty(0) && ::isatty(2);
  return vinylorn::dbtool::runTool(args, std::cout, std::cerr, onTerminal ? &std::cin : nullptr);
}
