/*
 * dbms_testenv.h - what the library's tests share: a fresh machine and
 * desktop per test, applications (tasks) with a window that logs the
 * messages it receives and installs DBMSNOTIFYPROC, and file helpers.
 *
 * The library's table outlives a test (it is process-wide, as the DLL's data
 * segment was system-wide), so every database a test opens through Open()
 * is closed in TearDown if the test left it open.
 */
#ifndef DBMS_TESTENV_H
#define DBMS_TESTENV_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kesdbms.h"
#include "testsupport/desktop.h"
#include "win16/desktop.h"
#include "win16/machine.h"
#include "win16/testctl.h"
#include "win16/transcript.h"

namespace dbmstest {

/* One message a test window received. */
struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

inline LRESULT TestWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    Log().push_back({hwnd, msg, wParam, lParam});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

/* An application: its task and its main window. */
struct App {
  HINSTANCE task = 0;
  HWND hwnd = 0;
};

/* Change notices (WM_COMMAND DBMS_CHANGED) received by hwnd, as lParams. */
inline std::vector<LPARAM> NoticesTo(HWND hwnd) {
  std::vector<LPARAM> out;
  for (const Received& r : Log())
    if (r.hwnd == hwnd && r.msg == WM_COMMAND && r.wParam == DBMS_CHANGED) out.push_back(r.lParam);
  return out;
}

/* A record of the tests: the 4-byte locator prefix, then a key and filler. */
inline std::vector<uint8_t> MakeRecord(uint16_t size, uint32_t key, uint8_t fill = 0xA5) {
  std::vector<uint8_t> r(size, fill);
  memset(r.data(), 0xEE, 4); /* the library must replace this */
  for (int i = 0; i < 4 && 4 + i < size; ++i) r[4 + i] = (uint8_t)(key >> (8 * i));
  return r;
}

inline uint32_t KeyOf(const void* record) {
  const uint8_t* p = (const uint8_t*)record;
  return (uint32_t)p[4] | ((uint32_t)p[5] << 8) | ((uint32_t)p[6] << 16) | ((uint32_t)p[7] << 24);
}

inline uint32_t PrefixOf(const void* record) {
  const uint8_t* p = (const uint8_t*)record;
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Sort function on the 32-bit key: ascending. */
inline uint16_t ByKey(void* a, void* b) {
  uint32_t ka = KeyOf(a), kb = KeyOf(b);
  if (ka > kb) return DBMS_AFTER;
  if (ka < kb) return DBMS_BEFORE;
  return DBMS_EQUAL;
}

inline std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::string bytes = testsupport::ReadHostFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  testsupport::WriteHostFile(path, std::string(bytes.begin(), bytes.end()));
}

inline uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  return (uint16_t)(bytes[offset] | (bytes[offset + 1] << 8));
}

/* A database file as the library writes it: prefix, header area, records. */
inline std::vector<uint8_t> MakeFile(uint16_t version, uint16_t count, uint16_t recordSize,
                                     uint16_t headerWritten, const std::vector<uint8_t>& header,
                                     const std::vector<std::vector<uint8_t>>& records) {
  // Room for everything first: growing an 8-byte vector trips a false
  // -Warray-bounds of GCC 12 at -O3.
  size_t size = 8 + header.size();
  for (const auto& r : records) size += r.size() - 4;
  std::vector<uint8_t> f;
  f.reserve(size);
  for (uint16_t word : {version, count, recordSize, headerWritten}) {
    f.push_back((uint8_t)word);
    f.push_back((uint8_t)(word >> 8));
  }
  f.insert(f.end(), header.begin(), header.end());
  for (const auto& r : records) f.insert(f.end(), r.begin() + 4, r.end());
  return f;
}

class DbmsTest : public testsupport::DesktopTest {
 protected:
  DbmsTest() {
    options_.folder_prefix = "kesdbms_test";
    options_.make_task = false;  /* the application below is the task */
  }

  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    machine_ = dir_;
    Log().clear();
    app_ = MakeApp("APP", "C:\\APP\\APP.EXE");
  }

  void TearDown() override {
    TestFaultDisarmAll();
    for (HDB h : open_) {
      TaskSetCurrent(owner_[h]);
      DBMSCLOSEDB(h);
    }
    open_.clear();
    DesktopTest::TearDown();
  }

  /* A task with a window of its own class; DBMSNOTIFYPROC installed. The new
     task is made current. */
  App MakeApp(const char* module, const char* dosPath) {
    App a;
    a.task = TaskCreate(module, dosPath);
    EXPECT_NE(a.task, 0);
    TaskSetCurrent(a.task);
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = a.task;
    wc.lpszClassName = "DbmsTestApp";
    RegisterClass(&wc);
    a.hwnd = CreateWindow("DbmsTestApp", module, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, a.task,
                          NULL);
    EXPECT_NE(a.hwnd, 0);
    GlobalNotify(DBMSNOTIFYPROC);
    windows_.push_back(a);
    return a;
  }

  /* DOS name of a file on drive C: and its host path. */
  std::string Dos(const char* name) const { return std::string("C:\\") + name; }
  std::string Host(const char* name) const { return machine_ + "/C/" + name; }

  /* Opens (or creates) C:\name for the current application. */
  HDB Open(const char* name, uint16_t recordSize, uint16_t headerSize = 0,
           DBMSSORTPROC sort = nullptr, uint16_t version = 1) {
    char buffer[128];
    snprintf(buffer, sizeof buffer, "C:\\%s", name);
    HDB h = DBMSCREATEDB(buffer, recordSize, headerSize, CurrentWindow(), version, sort, nullptr,
                         nullptr, nullptr);
    if (h) {
      open_.insert(h);
      owner_[h] = TaskGetCurrent();
    }
    return h;
  }

  void Close(HDB h) {
    open_.erase(h);
    EXPECT_EQ(DBMSCLOSEDB(h), 1);
  }

  HWND CurrentWindow() const {
    HINSTANCE t = TaskGetCurrent();
    for (const auto& w : windows_)
      if (w.task == t) return w.hwnd;
    return app_.hwnd;
  }

  /* Adds records with keys `first`, `first + 1`, ... and returns their
     record numbers. */
  std::vector<uint32_t> AddKeys(HDB h, uint16_t recordSize, uint32_t first, int count,
                                uint16_t keepSorted = 0) {
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> r = MakeRecord(recordSize, first + (uint32_t)i);
      out.push_back(DBMSADD(h, r.data(), keepSorted));
    }
    return out;
  }

  /* Keys of the database in walk order. */
  std::vector<uint32_t> Keys(HDB h, uint16_t recordSize) {
    std::vector<uint32_t> out;
    std::vector<uint8_t> buffer(recordSize);
    for (uint32_t r = DBMSFINDFIRSTRECORDNUMBER(h); r; r = DBMSNEXTRECORDNUMBER(h, r, 0)) {
      EXPECT_EQ(DBMSFETCH(h, buffer.data(), r), 1);
      EXPECT_EQ(PrefixOf(buffer.data()), r);
      out.push_back(KeyOf(buffer.data()));
    }
    return out;
  }

  /* Message boxes in the transcript since `from`: "caption|text" each. */
  std::vector<std::string> Boxes(int from = 0) {
    std::vector<std::string> out;
    for (int i = TranscriptFind("messagebox", from); i >= 0;
         i = TranscriptFind("messagebox", i + 1)) {
      const char* c = TranscriptGet(i, "caption");
      const char* t = TranscriptGet(i, "text");
      out.push_back(std::string(c ? c : "") + "|" + (t ? t : ""));
    }
    return out;
  }

  std::string machine_;
  App app_;
  std::vector<App> windows_;
  std::set<HDB> open_;
  HINSTANCE owner_[100] = {};
};

}  // namespace dbmstest

#endif /* DBMS_TESTENV_H */
