/*
 * Hands the words after the program name to runTool, whose result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "dbtool/tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vinylorn::dbtool::runTool(args, std::cout, std::cerr);
}
