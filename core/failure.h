// Unexpected failures and the orderly end of a run. Both unwind to main: a
// Failure is reported (shown, logged, non-zero status), a ProgramEnd simply
// ends the run with its status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vinylorn {

// Failure codes of the failure log.
namespace code {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int subscriptOutOfRange = 9;
inline constexpr int outOfStringSpace = 14;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badRecordNumber = 63;
inline constexpr int badFileName = 64;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace code

struct Failure : std::runtime_error {
  Failure(int failureCode, int failureLocation, std::string detail = {});
  int code;
  int location;
  std::string detail;  // errno text, path: for the sysop, never for the caller
};

// The failure code for an errno value of a file operation.
int failureCodeForErrno(int errnoValue);

// "operation subject: errno text", the detail of a failed system call.
std::string systemErrorDetail(int errnoValue, std::string_view operation, std::string_view subject);

// Throws the Failure for errno of a failed operation on path.
[[noreturn]] void throwFileFailure(int errnoValue, int location, std::string_view operation, std::string_view path);

// "File not found", "Overflow", ...; "Undefined error" for codes not listed.
std::string_view failureName(int failureCode);

// The run is over; main returns status.
struct ProgramEnd {
  int status = 0;
};

}  // namespace vinylorn
