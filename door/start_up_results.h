// The start-up results: what the command line and the configuration file
// said. The start-up records each as it reads it; after it they are only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vinylorn {

struct StartUpResults {
  std::string commandLine = {};  // the configuration file's path, in its own letter case
  bool localRun = false;         // LOCAL on the command line
  bool useFossil = false;        // /FD
  std::int16_t uartIrq = 0;
  std::vector<std::string> configurationLines = {};  // none in a local run
};

}  // namespace vinylorn
