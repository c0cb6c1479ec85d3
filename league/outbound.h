// Hand-over to the mailer through a BinkleyTerm-style outbound: a flow file
// per node (NNNNnnnn.flo, .clo for crash) naming the files to send, "^"
// before a name asking the mailer to remove the file once it is sent. A
// NNNNnnnn.bsy beside it says a mailer or tool is busy with that node: the
// flow file is then left alone and the packets wait for the next attempt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "league/address.h"

namespace vinylorn::league {

struct Outbound {
  std::filesystem::path folder;  // the outbound of the board's own zone
  int zone = 0;                  // that zone
  std::string flowExtension = ".flo";
};

// The flow file of a node: other zones in "OUTBOUND.zzz" (three hex
// digits) beside the folder, points in "NNNNnnnn.pnt/0000pppp".
std::filesystem::path flowFile(const Outbound& outbound, const FtnAddress& node);

// Names each file that the node's flow file does not name yet in it, under
// the node's busy lock. False when the node is busy: nothing is changed.
bool attachFiles(const Outbound& outbound, const FtnAddress& node, const std::vector<std::filesystem::path>& files);

}  // namespace vinylorn::league
