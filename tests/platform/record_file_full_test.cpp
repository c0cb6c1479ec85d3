// A record file on a full disk, stood in for by a file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "core/failure.h"
#include "platform/files.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

// Files may grow to limit bytes while it lives; the write beyond fails
// with EFBIG instead of the signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower{limit, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(RecordFileOnAFullDisk, AnAppendThatDoesNotFitLeavesTheFileAsItWas) {
  testing::TempDir dir;
  dir.write("music.dat", std::string(1018, 'a'));
  RecordFile file(dir / "music.dat", 120);
  {
    FileSizeLimit limit(1018 + 500);
    try {
      file.write(1018, std::string(1018, 'b'));
      FAIL() << "the write past the limit succeeded";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, code::diskFull);
      EXPECT_EQ(failure.location, 120);
    }
  }
  EXPECT_EQ(file.length(), 1018u);
  EXPECT_EQ(dir.read("music.dat"), std::string(1018, 'a'));
}

TEST(RecordFileOnAFullDisk, ARewriteInPlaceStillSucceedsAtTheLimit) {
  testing::TempDir dir;
  dir.write("rating.dat", std::string(76, 'a'));
  RecordFile file(dir / "rating.dat", 150);
  FileSizeLimit limit(76);
  file.write(38, std::string(38, 'b'));
  EXPECT_EQ(dir.read("rating.dat"), std::string(38, 'a') + std::string(38, 'b'));
}

}  // namespace
}  // namespace vinylorn
