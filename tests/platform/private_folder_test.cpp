/*
 * Checks a folder that lasts as long as its object: made under a given parent with a given name
 * prefix, and removed with its contents when the object goes. The tests work in a fresh TempDir
 * and judge removal by that directory being empty afterwards, so a test must leave no file of its
 * own there. The last one writes text to a file from unnamedFile and reads its end back through
 * lastLineOf.
 */
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>

#include "core/failure.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

TEST(PrivateFolder, EachIsANewFolderOfItsOwnForThisUserAlone) {
  testing::TempDir dir;
  std::set<std::filesystem::path> seen;
  {
    PrivateFolder first(dir.path(), "download-", 1);
    PrivateFolder second(dir.path(), "download-", 1);
    for (const PrivateFolder* folder : {&first, &second}) {
      EXPECT_EQ(folder->path().parent_path(), dir.path());
      EXPECT_EQ(folder->path().filename().string().rfind("download-", 0), 0u);
      struct stat info {};
      // lstat does not follow a symbolic link, so a link to a directory would fail the next check.
      ASSERT_EQ(lstat(folder->path().c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      // The mask takes in the set-id and sticky bits too, so these must be clear as well as all
      // access for group and others.
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      EXPECT_EQ(info.st_uid, geteuid());
      seen.insert(folder->path());
    }
    // Both folders exist at once with the same prefix, so two entries mean that their names
    // differ.
    EXPECT_EQ(seen.size(), 2u);
    // With a file inside, removing the folder takes more than an rmdir, which fails on a folder
    // that is not empty.
    dir.write(std::filesystem::relative(first.path() / "1407Moon.rec", dir.path()).string(), "text");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a folder and what it held stayed";
}

TEST(PrivateFolder, GoesWhenItsScopeIsLeftByAFailure) {
  testing::TempDir dir;
  try {
    PrivateFolder folder(dir.path(), "download-", 1);
    throw std::runtime_error("the call ended");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PrivateFolder, AParentThatCannotTakeOneIsAFailureWithItsLocation) {
  testing::TempDir dir;
  try {
    PrivateFolder folder(dir / "missing", "download-", 180);
    FAIL() << "made in a folder that does not exist";
  } catch (const Failure& failure) {
    // The constructor's third argument comes back as the location of the failure.
    EXPECT_EQ(failure.location, 180);
    EXPECT_NE(failure.detail.find("missing"), std::string::npos) << failure.detail;
  }
}

// A program's error output kept for the sysop: its last line is the one
// that names what went wrong.
TEST(PrivateFolder, AnUnnamedFileGivesItsLastLine) {
  testing::TempDir dir;
  PrivateFolder folder(dir.path(), "download-", 1);
  // The line end is not part of the result, be it LF or CR LF. A long line is cut: of 2000
  // characters 511 come back.
  const struct {
    const char* name;
    std::string written;
    std::string lastLine;
  } cases[] = {
      {"nothing", "", ""},
      {"one line", "zdown.bat: 10: exec: sz: not found\n", "zdown.bat: 10: exec: sz: not found"},
      {"several, CR LF", "Sending 1407Moon.rec\r\nzdown.bat: gave up\r\n", "zdown.bat: gave up"},
      {"no line end", "first\nsecond", "second"},
      {"a long last line", std::string(2000, 'x') + "\n", std::string(512 - 1, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileDescriptor file = folder.unnamedFile();
    ASSERT_TRUE(file);
    // The write leaves the file offset behind the text, so lastLineOf cannot simply read on from
    // there.
    ASSERT_EQ(::write(file.get(), c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    EXPECT_EQ(lastLineOf(file), c.lastLine);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the file has a name";
}

}  // namespace
}  // namespace vinylorn
