// The disk cache for writes: small writes gathered for one file, handed to
// the host before anything can look at that file, and failures reported.

#include "host/write_behind.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/hostfs.h"
#include "win16/kernel.h"

namespace {

constexpr int kChunk = 1000;

class WriteBehindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "write_behind_test." + std::to_string(::getpid());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    win16::HostFlushWrites();
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // Opens `name` afresh and writes `chunks` chunks of kChunk bytes, chunk i
  // filled with 'a' + i % 26. Returns the descriptor.
  int WriteChunks(const char* name, int chunks) {
    int fd = win16::HostOpen(Path(name), win16::HostAccess::kReadWrite, true, nullptr);
    EXPECT_GE(fd, 0);
    for (int i = 0; i < chunks; ++i) {
      std::string chunk(kChunk, static_cast<char>('a' + i % 26));
      EXPECT_EQ(win16::HostWrite(fd, chunk.data(), kChunk), kChunk);
    }
    return fd;
  }

  static std::string Expected(int chunks) {
    std::string all;
    for (int i = 0; i < chunks; ++i) all.append(kChunk, static_cast<char>('a' + i % 26));
    return all;
  }

  // The file as the host has it, read around the platform.
  std::string OnDisk(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

TEST_F(WriteBehindTest, SmallWritesAreGatheredAndLandWholeAtClose) {
  int fd = WriteChunks("A.BIN", 40);
  // Some of the 40 000 bytes are still gathered: the host file is shorter.
  EXPECT_GT(win16::WriteBehindPending(), 0);
  EXPECT_LT(OnDisk("A.BIN").size(), 40u * kChunk);
  EXPECT_TRUE(win16::HostClose(fd));
  EXPECT_EQ(win16::WriteBehindPending(), 0);
  EXPECT_EQ(OnDisk("A.BIN"), Expected(40));
}

// Whatever looks at the file being written, through its descriptor,
// another one opened before the writes, or its name, sees every byte
// written so far.
TEST_F(WriteBehindTest, EveryLookAtTheFileSeesEveryByte) {
  const int64_t total = 10 * kChunk;
  struct Case {
    const char* name;
    // What the look sees: a size, or -1.
    std::function<int64_t(int fd, int other, const std::string& path)> look;
  } cases[] = {
      {"size", [](int fd, int, const std::string&) { return win16::HostFileSize(fd); }},
      {"position", [](int fd, int, const std::string&) { return win16::HostSeek(fd, 0, 1); }},
      {"size through the other",
       [](int, int other, const std::string&) { return win16::HostFileSize(other); }},
      {"stat", [](int, int, const std::string& path) {
         win16::HostFileInfo info;
         return win16::HostStat(path, &info) ? info.size : -1;
       }},
      {"the other reads",
       [](int, int other, const std::string&) {
         std::string data(20 * kChunk, '\0');
         int64_t n = win16::HostRead(other, data.data(), static_cast<int64_t>(data.size()));
         return data.substr(0, n > 0 ? static_cast<size_t>(n) : 0) == Expected(10) ? n : -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path("LOOK.BIN"), std::ios::binary) << "";
    int other = win16::HostOpen(Path("LOOK.BIN"), win16::HostAccess::kRead, false, nullptr);
    ASSERT_GE(other, 0);
    int fd = WriteChunks("LOOK.BIN", 10);
    ASSERT_GT(win16::WriteBehindPending(), 0);
    EXPECT_EQ(c.look(fd, other, Path("LOOK.BIN")), total);
    EXPECT_EQ(win16::WriteBehindPending(), 0);
    // Writing goes on where it was.
    std::string more(kChunk, 'z');
    EXPECT_EQ(win16::HostWrite(fd, more.data(), kChunk), kChunk);
    EXPECT_TRUE(win16::HostClose(fd));
    win16::HostClose(other);
    EXPECT_EQ(OnDisk("LOOK.BIN"), Expected(10) + more);
  }
}

TEST_F(WriteBehindTest, ReadingAnotherFileLeavesTheGatheredBytes) {
  std::ofstream(Path("SOURCE.BIN"), std::ios::binary) << std::string(5000, 's');
  int source = win16::HostOpen(Path("SOURCE.BIN"), win16::HostAccess::kRead, false, nullptr);
  int dest = WriteChunks("DEST.BIN", 3);
  int64_t pending = win16::WriteBehindPending();
  ASSERT_GT(pending, 0);
  char buffer[4096];
  EXPECT_EQ(win16::HostRead(source, buffer, sizeof buffer), 4096);
  EXPECT_EQ(win16::WriteBehindPending(), pending);
  win16::HostClose(source);
  EXPECT_TRUE(win16::HostClose(dest));
  EXPECT_EQ(OnDisk("DEST.BIN"), Expected(3));
}

TEST_F(WriteBehindTest, RoomReservedAheadIsGivenBackAtClose) {
  int fd = WriteChunks("ROOM.BIN", 200);
  EXPECT_TRUE(win16::HostClose(fd));
  struct stat st;
  ASSERT_EQ(::stat(Path("ROOM.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 200 * kChunk);
  // Blocks for the data, not for the megabyte reserved ahead of it.
  EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, 200 * kChunk + 64 * 1024);
}

// A gathered write the host refuses later (here: past the process's file
// size limit) fails the next write that hands bytes over, and the close.
// 0 when it went so; run in a child, which alone gets the limit.
int WriteUnderAFileSizeLimit(const std::string& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = 100000;
  limit.rlim_max = RLIM_INFINITY;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  int fd = win16::HostOpen(path, win16::HostAccess::kReadWrite, true, nullptr);
  std::string chunk(4096, 'x');
  int failed_at = -1;
  for (int i = 0; i < 40 && failed_at < 0; ++i)
    if (win16::HostWrite(fd, chunk.data(), 4096) != 4096) failed_at = i;
  bool closed = win16::HostClose(fd);
  // Writes 0..15 fill the gathering; 16 hands them over (64 KB, under the
  // limit); 32 hands over the next 64 KB, which pass it.
  return failed_at == 32 && !closed ? 0 : 1;
}

TEST_F(WriteBehindTest, AWriteTheHostRefusesLaterFailsTheNextWriteAndTheClose) {
  std::string path = Path("LIMIT.BIN");
  EXPECT_EXIT(std::_Exit(WriteUnderAFileSizeLimit(path)), ::testing::ExitedWithCode(0), "");
}

TEST_F(WriteBehindTest, AFatalExitWritesWhatIsGathered) {
  std::string path = Path("FATAL.BIN");
  EXPECT_EXIT(
      {
        int fd = win16::HostOpen(path, win16::HostAccess::kReadWrite, true, nullptr);
        std::string chunk(kChunk, 'f');
        for (int i = 0; i < 5; ++i) win16::HostWrite(fd, chunk.data(), kChunk);
        FatalAppExit(0, "gathered bytes must land");
      },
      ::testing::ExitedWithCode(3), "gathered bytes must land");
  EXPECT_EQ(OnDisk("FATAL.BIN"), std::string(5 * kChunk, 'f'));
}

}  // namespace
