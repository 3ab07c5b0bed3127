// A file's read-only mark is whether this process may write it, asked of
// the file found beneath a drive's folder as of a host path.

#include "host/hostfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

class HostStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    // Others may enter the folder, so that another user can look at the files.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  void MakeFile(const char* name, mode_t mode) {
    std::ofstream(dir_ + "/" + name) << "data";
    ASSERT_EQ(chmod((dir_ + "/" + name).c_str(), mode), 0);
  }
  // The read-only mark of `name`, looked up beneath the folder (bounded)
  // or by its host path: 1 read-only, 0 writable, -1 not found.
  int ReadOnly(const char* name, bool bounded) const {
    win16::HostFileInfo info;
    win16::HostPath path = bounded ? win16::HostPath(dir_, name, 0)
                                   : win16::HostPath(dir_ + "/" + name);
    if (!win16::HostStat(path, &info)) return -1;
    return info.read_only ? 1 : 0;
  }

  std::string dir_;
  testsupport::TempDir folder_{"hostfs_test"};  // removes itself
};

TEST_F(HostStatTest, TheMarkIsWhetherThisProcessMayWrite) {
  MakeFile("RW.TXT", 0644);
  MakeFile("RO.TXT", 0444);
  MakeFile("ALL.TXT", 0666);
  for (bool bounded : {true, false}) {
    SCOPED_TRACE(bounded ? "beneath the folder" : "by host path");
    EXPECT_EQ(ReadOnly("RW.TXT", bounded), 0);
    EXPECT_EQ(ReadOnly("RO.TXT", bounded), 1);
    EXPECT_EQ(ReadOnly("ALL.TXT", bounded), 0);
    EXPECT_EQ(ReadOnly("NONE.TXT", bounded), -1);
  }
  if (geteuid() != 0) return;
  // Another user may write only what grants others the write bit: a file
  // whose write bits are set for its owner alone is read-only to it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    int code = 0;
    for (bool bounded : {true, false}) {
      if (ReadOnly("RW.TXT", bounded) != 1) code |= bounded ? 1 : 2;
      if (ReadOnly("ALL.TXT", bounded) != 0) code |= bounded ? 4 : 8;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1/2: owner-only file not read-only (bounded/host path), "
                                       "4/8: file open to all not writable, 10: no other user";
}

}  // namespace
