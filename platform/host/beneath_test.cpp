// Opening beneath a folder: the kernel's way and the walk give the same
// answers, and no answer is a descriptor of something outside.

#include "host/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "testsupport/temp_dir.h"
#include <string>

namespace {

// Every case runs twice: parameter false lets OpenBeneath use openat2 where the kernel has it,
// true forces the component walk; TearDown turns the forcing off again.
class BeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    top_ = folder_.path();
    root_ = top_ + "/root";
    // The tree holds root/dir/in.txt inside and top/out/secret.txt outside; dir/up climbs out, abs
    // points outside by absolute path, dir/same and dir/round stay inside, loop names itself.
    std::filesystem::create_directories(root_ + "/dir/deep");
    std::filesystem::create_directories(top_ + "/out");
    std::ofstream(root_ + "/dir/in.txt") << "in";
    std::ofstream(top_ + "/out/secret.txt") << "secret";
    std::filesystem::create_symlink("../out", root_ + "/dir/up");
    std::filesystem::create_symlink(top_ + "/out/secret.txt", root_ + "/abs");
    std::filesystem::create_symlink("in.txt", root_ + "/dir/same");
    std::filesystem::create_symlink("../dir/deep", root_ + "/dir/round");
    std::filesystem::create_symlink("loop", root_ + "/loop");
    win16::BeneathForceFallback(GetParam());
  }
  void TearDown() override {
    win16::BeneathForceFallback(false);
  }
  // What opening `rel` gives: the file's text, "dir", or the errno's name.
  std::string Open(const std::string& rel, int flags = O_RDONLY) {
    int fd = win16::OpenBeneath(root_, rel, flags, 0644);
    // OpenBeneath reports every way out as ENOENT, so any other errno shows up as a distinct
    // string.
    if (fd < 0) return errno == ENOENT ? "ENOENT" : "errno " + std::to_string(errno);
    char buffer[64];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // Reading a directory's descriptor fails, which marks it as "dir".
    if (n < 0) return "dir";
    return std::string(buffer, static_cast<size_t>(n));
  }
  std::string top_, root_;
  testsupport::TempDir folder_{"win16-beneath"};  // removes itself
};

TEST_P(BeneathTest, AnswersStayInside) {
  struct Case {
    const char* rel;
    const char* want;
  } cases[] = {
      {"dir/in.txt", "in"},        {"dir/same", "in"},          {"dir/round", "dir"},
      {"", "dir"},                 {"dir", "dir"},              {"dir/up/secret.txt", "ENOENT"},
      {"dir/up", "ENOENT"},        {"abs", "ENOENT"},           {"../out/secret.txt", "ENOENT"},
      {"dir/../../out/secret.txt", "ENOENT"},                   {"missing", "ENOENT"},
      {"loop", "ENOENT"},
  };
  // "dir/round" passes through ".." yet ends inside, so it opens; "loop" is refused as ENOENT
  // because ELOOP (kernel) and a failed realpath (walk) both map to Refuse.
  for (const Case& c : cases) EXPECT_EQ(Open(c.rel), c.want) << c.rel;
  EXPECT_EQ(Open("dir/up/new.txt", O_WRONLY | O_CREAT), "ENOENT");
  EXPECT_EQ(Open("abs", O_WRONLY | O_TRUNC), "ENOENT");
  // Refused creating and truncating opens must leave the outside folder untouched.
  EXPECT_FALSE(std::filesystem::exists(top_ + "/out/new.txt"));
  std::ifstream secret(top_ + "/out/secret.txt");
  std::string text((std::istreambuf_iterator<char>(secret)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "secret");
  EXPECT_EQ(win16::OpenBeneath("", "dir/in.txt", O_RDONLY, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, BeneathTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Kernel"; });

}  // namespace
