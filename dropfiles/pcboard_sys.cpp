// Replaced by the PCBoard reader and writer.
#include "core/failure.h"
#include "dropfiles/formats.h"

namespace vinylorn {

void readPcboardSys(CallerRecord&, const DropFileContext&) {
  throw Failure(code::illegalFunctionCall, 50, "PCBOARD.SYS support is not built yet");
}

void writePcboardSys(CallerRecord&, const DropFileContext&) {
  throw Failure(code::illegalFunctionCall, 50, "PCBOARD.SYS support is not built yet");
}

}  // namespace vinylorn
