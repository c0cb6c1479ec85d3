#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "dbtool/tool.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Questions are asked only of a sysop at a terminal, never of a script.
  const bool onTerminal = ::isatty(0) && ::isatty(2);
  vinylorn::SystemClock clock;
  return vinylorn::dbtool::runTool(args, std::cout, std::cerr, clock, onTerminal ? &std::cin : nullptr);
}
