// Replaced by the PCBoard reader and writer.
#include "core/failure.h"
#include "dropfiles/formats.h"

namespace vinylorn {

void readUsersSys(CallerRecord&, const DropFileContext&) {
  throw Failure(code::illegalFunctionCall, 50, "USERS.SYS support is not built yet");
}

void writeUsersSys(CallerRecord&, const DropFileContext&) {
  throw Failure(code::illegalFunctionCall, 50, "USERS.SYS support is not built yet");
}

}  // namespace vinylorn
