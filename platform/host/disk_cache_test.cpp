// The disk cache: small writes gathered for one file, handed to the host
// before anything can look at that file, and failures reported; small reads
// served from a read made ahead, which changes to the file drop.

#include "host/disk_cache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/hostfs.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "testsupport/temp_dir.h"
#include "win16/installlog.h"
#include "win16/kernel.h"

namespace {

constexpr int kChunk = 1000;

class DiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
  }
  void TearDown() override { win16::HostFlushWrites(); }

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
  testsupport::TempDir folder_{"disk_cache_test"};  // removes itself
};

class WriteBehindTest : public DiskCacheTest {};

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

// Near a full disk nothing is gathered: each write reaches the host at
// once, so the one that does not fit fails when it is made.
TEST_F(WriteBehindTest, ADiskShortOfRoomGetsEveryWriteAtOnce) {
  struct Case {
    const char* name;
    int64_t room;
    bool gathered;
  } cases[] = {
      {"room to spare", 64 << 20, true},
      {"little room", 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win16::DiskCacheSetHostRoom(c.room);
    int fd = WriteChunks("ROOM.BIN", 5);
    EXPECT_EQ(win16::WriteBehindPending() > 0, c.gathered);
    EXPECT_EQ(OnDisk("ROOM.BIN").size() < 5u * kChunk, c.gathered);
    EXPECT_TRUE(win16::HostClose(fd));
    EXPECT_EQ(OnDisk("ROOM.BIN"), Expected(5));
  }
  win16::DiskCacheSetHostRoom(-1);
}

// A large file written in small writes holds, once closed, the blocks of
// its data and none past its end.
TEST_F(WriteBehindTest, AClosedLargeFileHoldsNoBlocksPastItsEnd) {
  int fd = WriteChunks("LARGE.BIN", 3000);  // 3 MB in 1000-byte writes
  EXPECT_TRUE(win16::HostClose(fd));
  struct stat st;
  ASSERT_EQ(::stat(Path("LARGE.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3000 * kChunk);
  // Blocks for the data, nothing more.
  EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, 3000 * kChunk + 64 * 1024);
  EXPECT_EQ(OnDisk("LARGE.BIN"), Expected(3000));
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

namespace {

// ---- Reads ------------------------------------------------------------------

class ReadAheadTest : public DiskCacheTest {
 protected:
  // A file of `bytes` bytes, byte i being i * 7 % 251, written around the
  // platform; returns its contents.
  std::string MakeFile(const char* name, int bytes) {
    std::string data;
    for (int i = 0; i < bytes; ++i) data += static_cast<char>(i * 7 % 251);
    std::ofstream(Path(name), std::ios::binary) << data;
    return data;
  }
  int Open(const char* name, win16::HostAccess access = win16::HostAccess::kReadWrite) {
    int fd = win16::HostOpen(Path(name), access, false, nullptr);
    EXPECT_GE(fd, 0);
    return fd;
  }
  static std::string Read(int fd, int64_t bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    int64_t n = win16::HostRead(fd, out.data(), bytes);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
};

TEST_F(ReadAheadTest, SmallReadsComeFromOneLargeReadAndKeepTheirPosition) {
  std::string data = MakeFile("BIG.BIN", 200000);
  int fd = Open("BIG.BIN", win16::HostAccess::kRead);
  std::string got;
  for (int i = 0; i < 30; ++i) {
    got += Read(fd, 8192);
    if (i == 0) {
      EXPECT_GT(win16::ReadAheadHeld(), 0);  // read ahead of the program
    }
    EXPECT_EQ(win16::HostSeek(fd, 0, 1), static_cast<int64_t>(got.size()));
  }
  EXPECT_EQ(got, data.substr(0, got.size()));
  // Within what was read ahead and back to the start, then to the end.
  EXPECT_EQ(win16::HostSeek(fd, 100, 0), 100);
  EXPECT_EQ(Read(fd, 50), data.substr(100, 50));
  EXPECT_EQ(win16::HostSeek(fd, 150000, 0), 150000);
  EXPECT_EQ(Read(fd, 60000), data.substr(150000));  // a large read, cut by the end
  EXPECT_EQ(Read(fd, 10), "");
  EXPECT_TRUE(win16::HostClose(fd));
}

// A large read that starts within what was read ahead takes those bytes
// from there and the rest from the host: the bytes and every position
// after it are those of plain reads.
TEST_F(ReadAheadTest, ALargeReadStartingInWhatWasReadAheadReadsOnFromItsEnd) {
  struct Case {
    const char* name;
    int64_t first;  // the small read that fills the read-ahead
    int64_t large;  // the large read after it
  } cases[] = {
      {"wholly within what was read ahead", 8, 40000},
      {"to the end of what was read ahead", 8, 65536 - 8},
      {"past the end of what was read ahead", 8, 61440 * 2},
      {"from the last byte read ahead", 65535, 50000},
      {"cut short by the end of the file", 100, 250000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = MakeFile("RUN.BIN", 200000);
    int fd = Open("RUN.BIN", win16::HostAccess::kRead);
    std::string got;
    while (static_cast<int64_t>(got.size()) < c.first) {
      int64_t piece = std::min<int64_t>(c.first - static_cast<int64_t>(got.size()), 4096);
      got += Read(fd, piece);
    }
    ASSERT_EQ(got, data.substr(0, static_cast<size_t>(c.first)));
    std::string large = Read(fd, c.large);
    EXPECT_EQ(large, data.substr(static_cast<size_t>(c.first), static_cast<size_t>(c.large)));
    int64_t at = c.first + static_cast<int64_t>(large.size());
    EXPECT_EQ(win16::HostSeek(fd, 0, 1), at);
    // Small reads go on from there, and a seek back is served as before.
    EXPECT_EQ(Read(fd, 100), data.substr(static_cast<size_t>(at), 100));
    EXPECT_EQ(win16::HostSeek(fd, 3, 0), 3);
    EXPECT_EQ(Read(fd, 70000), data.substr(3, 70000));
    EXPECT_TRUE(win16::HostClose(fd));
  }
}

// A write after a large read lands where the program's reads left the file.
TEST_F(ReadAheadTest, AWriteAfterALargeReadLandsAtTheProgramsPosition) {
  std::string data = MakeFile("RW.BIN", 200000);
  int fd = Open("RW.BIN");
  EXPECT_EQ(Read(fd, 10), data.substr(0, 10));
  EXPECT_EQ(Read(fd, 40000), data.substr(10, 40000));  // within the read-ahead
  EXPECT_EQ(win16::HostWrite(fd, "MARK", 4), 4);
  EXPECT_EQ(Read(fd, 90000), data.substr(40014, 90000));  // past the read-ahead
  EXPECT_EQ(win16::HostWrite(fd, "TAIL", 4), 4);
  EXPECT_TRUE(win16::HostClose(fd));
  std::string expected = data;
  expected.replace(40010, 4, "MARK");
  expected.replace(130014, 4, "TAIL");
  EXPECT_EQ(OnDisk("RW.BIN"), expected);
}

// Whatever takes the descriptor away from reading finds it where the
// program's reads left it, not where the read ahead stopped.
TEST_F(ReadAheadTest, TheDescriptorIsWhereTheProgramLeftIt) {
  struct Case {
    const char* name;
    std::function<void(int fd)> act;
    std::function<void(const std::string& data, std::string* expected)> effect;
  } cases[] = {
      {"a write lands after the bytes read",
       [](int fd) { win16::HostWrite(fd, "WXYZ", 4); },
       [](const std::string&, std::string* e) { e->replace(1000, 4, "WXYZ"); }},
      {"a truncation to the position",
       [](int fd) { win16::HostTruncate(fd, win16::HostSeek(fd, 0, 1)); },
       [](const std::string&, std::string* e) { e->resize(1000); }},
      {"a seek from the end and a write",
       [](int fd) {
         win16::HostSeek(fd, -2, 2);
         win16::HostWrite(fd, "!!", 2);
       },
       [](const std::string& d, std::string* e) { e->replace(d.size() - 2, 2, "!!"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = MakeFile("POS.BIN", 100000);
    int fd = Open("POS.BIN");
    EXPECT_EQ(Read(fd, 1000), data.substr(0, 1000));
    c.act(fd);
    EXPECT_TRUE(win16::HostClose(fd));
    std::string expected = data;
    c.effect(data, &expected);
    EXPECT_EQ(OnDisk("POS.BIN"), expected);
  }
}

// A change made to the file through another descriptor is read, not what
// was read ahead before it.
TEST_F(ReadAheadTest, ChangesThroughAnotherDescriptorAreRead) {
  std::string data = MakeFile("SHARED.BIN", 50000);
  int reader = Open("SHARED.BIN", win16::HostAccess::kRead);
  int writer = Open("SHARED.BIN");
  EXPECT_EQ(Read(reader, 100), data.substr(0, 100));
  ASSERT_GT(win16::ReadAheadHeld(), 0);
  // The writer stands at the start: it changes bytes the reader has read
  // and goes back to.
  EXPECT_EQ(win16::HostWrite(writer, "changed", 7), 7);
  EXPECT_EQ(win16::HostSeek(reader, 0, 0), 0);
  EXPECT_EQ(Read(reader, 10), "changed" + data.substr(7, 3));
  ASSERT_GT(win16::ReadAheadHeld(), 0);
  win16::HostSeek(writer, 200, 0);
  EXPECT_EQ(win16::HostWrite(writer, "again", 5), 5);
  EXPECT_EQ(Read(reader, 200), data.substr(10, 190) + "again" + data.substr(205, 5));
  // Opened afresh (emptied) by name: the reader finds the end of the file.
  int again = win16::HostOpen(Path("SHARED.BIN"), win16::HostAccess::kWrite, true, nullptr);
  EXPECT_EQ(Read(reader, 100), "");
  win16::HostClose(again);
  win16::HostClose(writer);
  win16::HostClose(reader);
}

}  // namespace

namespace {

// ---- What was written -------------------------------------------------------

class WrittenHashTest : public DiskCacheTest {
 protected:
  void SetUp() override {
    DiskCacheTest::SetUp();
    win16::WrittenHashWanted(true);  // as while the install log records
  }
  void TearDown() override {
    win16::WrittenHashWanted(false);
    DiskCacheTest::TearDown();
  }
  // The install log's hash of `name`; *kept: it is the one made as the file
  // was written.
  std::string LogHash(const char* name, bool* kept) {
    int64_t before = win16::WrittenHashHits();
    std::string hash;
    EXPECT_TRUE(win16::InstallLogHashFile(dir_, name, &hash));
    *kept = win16::WrittenHashHits() > before;
    return hash;
  }
  // The hash of the bytes the host has.
  std::string HashOfBytes(const char* name) const {
    std::string data = OnDisk(name);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(data.data(), data.size())));
    return text;
  }
  int Create(const char* name) {
    int fd = win16::HostOpen(Path(name), win16::HostAccess::kReadWrite, true, nullptr);
    EXPECT_GE(fd, 0);
    return fd;
  }
  static void Put(int fd, const std::string& bytes) {
    EXPECT_EQ(win16::HostWrite(fd, bytes.data(), static_cast<int64_t>(bytes.size())),
              static_cast<int64_t>(bytes.size()));
  }
};

TEST_F(WrittenHashTest, AFileWrittenFromStartToEndIsHashedOnTheWayAndAnyOtherChangeIsSeen) {
  const std::string chunk(kChunk, 'c');
  const std::string large(100000, 'L');  // past the size that is gathered
  struct Case {
    const char* name;
    bool kept;  // the log takes the hash made on the way
    std::function<void(const char*)> make;
  } cases[] = {
      {"SMALL.BIN", true,
       [&](const char* n) {
         int fd = Create(n);
         for (int i = 0; i < 70; ++i) Put(fd, chunk);  // more than one gathering
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"LARGE.BIN", true,
       [&](const char* n) {
         int fd = Create(n);
         Put(fd, large);
         Put(fd, "tail");
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"EMPTY.BIN", true, [&](const char* n) { EXPECT_TRUE(win16::HostClose(Create(n))); }},
      {"OVER.BIN", true,
       [&](const char* n) {
         std::ofstream(Path(n), std::ios::binary) << "older and longer bytes than the new ones";
         int fd = Create(n);
         Put(fd, "new");
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"ASKED.BIN", true,
       [&](const char* n) {
         int fd = Create(n);
         Put(fd, chunk);
         EXPECT_EQ(win16::HostSeek(fd, 0, 1), kChunk);  // where it stands: nothing moves
         Put(fd, chunk);
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"BACK.BIN", false,
       [&](const char* n) {
         // Two bytes written over and a hole of two: as many bytes as were
         // written, but not the bytes in the order written.
         int fd = Create(n);
         Put(fd, chunk);
         EXPECT_EQ(win16::HostSeek(fd, 10, 0), 10);
         Put(fd, "XY");
         EXPECT_EQ(win16::HostSeek(fd, kChunk + 2, 0), kChunk + 2);
         Put(fd, "EF");
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"CUT.BIN", false,
       [&](const char* n) {
         int fd = Create(n);
         for (int i = 0; i < 5; ++i) Put(fd, chunk);
         EXPECT_TRUE(win16::HostTruncate(fd, 100));
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"READ.BIN", false,
       [&](const char* n) {
         int fd = Create(n);
         Put(fd, chunk);
         EXPECT_EQ(win16::HostSeek(fd, 0, 0), 0);
         char two[2];
         EXPECT_EQ(win16::HostRead(fd, two, 2), 2);
         Put(fd, "zz");
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"TWO.BIN", false,
       [&](const char* n) {
         int fd = Create(n);
         Put(fd, chunk);
         int other = win16::HostOpen(Path(n), win16::HostAccess::kReadWrite, false, nullptr);
         ASSERT_GE(other, 0);
         Put(other, "other");
         EXPECT_TRUE(win16::HostClose(other));
         Put(fd, chunk);
         EXPECT_TRUE(win16::HostClose(fd));
       }},
      {"HOSTEDIT.BIN", false,
       [&](const char* n) {
         int fd = Create(n);
         for (int i = 0; i < 3; ++i) Put(fd, chunk);
         EXPECT_TRUE(win16::HostClose(fd));
         usleep(30000);  // past the host clock's tick, on hosts with coarse file times
         std::fstream edit(Path(n), std::ios::in | std::ios::out | std::ios::binary);
         edit.seekp(5);
         edit.put('!');  // same size, one byte changed, around the platform
       }},
      {"HOSTADD.BIN", false,
       [&](const char* n) {
         int fd = Create(n);
         Put(fd, chunk);
         EXPECT_TRUE(win16::HostClose(fd));
         std::ofstream(Path(n), std::ios::binary | std::ios::app) << "more";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(c.name);
    bool kept = false;
    EXPECT_EQ(LogHash(c.name, &kept), HashOfBytes(c.name));
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(WrittenHashTest, NothingIsHashedOnTheWayWhileNoLogRecords) {
  win16::WrittenHashWanted(false);
  int fd = Create("QUIET.BIN");
  Put(fd, std::string(kChunk, 'q'));
  EXPECT_TRUE(win16::HostClose(fd));
  bool kept = true;
  EXPECT_EQ(LogHash("QUIET.BIN", &kept), HashOfBytes("QUIET.BIN"));
  EXPECT_FALSE(kept);
}

}  // namespace
