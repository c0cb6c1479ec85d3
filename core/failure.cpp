#include "core/failure.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vinylorn {

Failure::Failure(int failureCode, int failureLocation, std::string failureDetail)
    : std::runtime_error("error " + std::to_string(failureCode) + " at " + std::to_string(failureLocation) +
                         (failureDetail.empty() ? "" : ": " + failureDetail)),
      code(failureCode),
      location(failureLocation),
      detail(std::move(failureDetail)) {}

int failureCodeForErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return code::fileNotFound;
    case ENOTDIR:
      return code::pathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return code::diskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return code::permissionDenied;
    case ENAMETOOLONG:
      return code::badFileName;
    case ENOMEM:
      return code::outOfMemory;
    case EIO:
      return code::deviceIoError;
    default:
      return code::pathFileAccessError;
  }
}

std::string systemErrorDetail(int errnoValue, std::string_view operation, std::string_view subject) {
  return std::string(operation) + " " + std::string(subject) + ": " + std::strerror(errnoValue);
}

void throwFileFailure(int errnoValue, int location, std::string_view operation, std::string_view path) {
  throw Failure(failureCodeForErrno(errnoValue), location, systemErrorDetail(errnoValue, operation, path));
}

std::string_view failureName(int failureCode) {
  switch (failureCode) {
    case 1:
      return "NEXT without FOR";
    case 2:
      return "Syntax Error";
    case 3:
      return "RETURN without GOSUB";
    case 4:
      return "Out of DATA";
    case 5:
      return "Illegal Function Call";
    case 6:
      return "Overflow";
    case 7:
      return "Out of Memory";
    case 9:
      return "Subscript out of range";
    case 10:
      return "Duplicate Definition";
    case 11:
      return "Division by Zero";
    case 13:
      return "Type Mismatch";
    case 14:
      return "Out of String Space";
    case 24:
      return "Device Timeout";
    case 26:
      return "FOR without NEXT";
    case 29:
      return "WHILE without WEND";
    case 30:
      return "WEND without WHILE";
    case 50:
      return "FIELD overflow";
    case 52:
      return "Bad File Number";
    case 53:
      return "File not found";
    case 54:
      return "Bad File Mode";
    case 55:
      return "File already OPEN";
    case 57:
      return "Device I/O Error";
    case 58:
      return "File Already Exists";
    case 61:
      return "Disk Full";
    case 62:
      return "Input Past End";
    case 63:
      return "Bad record number";
    case 64:
      return "Bad file name";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Undefined error";
  }
}

}  // namespace vinylorn
