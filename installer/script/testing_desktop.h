/*
 * testing_desktop.h - a fresh machine and desktop for each installer test,
 * with STAGER as the current task, empty tables and the expander's string
 * table reserved (as the start-up code does). Test code only.
 */
#ifndef STAGER_SCRIPT_TESTING_DESKTOP_H
#define STAGER_SCRIPT_TESTING_DESKTOP_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/machine.h>
#include <win16/testctl.h>
#include <win16/transcript.h>

#include "install/lzw_expand.h"
#include "script/setup_tables.h"

class InstallerDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/stagertest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    machine_ = tmpl;
    ASSERT_TRUE(MachineCreate(machine_.c_str()));
    ASSERT_TRUE(DesktopOpen(machine_.c_str()));
    task_ = TaskCreate("STAGER", "C:\\STAGER\\STAGER.EXE");
    ASSERT_NE(task_, 0);
    TaskSetCurrent(task_);
    ClearSetupTables();
    prefix_.assign(LZW_TABLE_ENTRIES, 0);
    suffix_.assign(LZW_TABLE_ENTRIES, 0);
    prefixTable = prefix_.data();
    suffixTable = suffix_.data();
  }

  void TearDown() override {
    prefixTable = nullptr;
    suffixTable = nullptr;
    TestFaultDisarmAll();
    if (task_) TaskDestroy(task_);
    DesktopClose();
    std::filesystem::remove_all(machine_);
  }

  /* Host path of a file on drive C: ("SRC/SETUP.INF"). */
  std::filesystem::path OnC(const std::string& rel) const {
    return std::filesystem::path(MachineDriveHostDir('C')) / rel;
  }

  /* Writes a host file on drive C:, making its folders. */
  void PutC(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = OnC(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string GetC(const std::string& rel) const {
    std::ifstream in(OnC(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool ExistsC(const std::string& rel) const { return std::filesystem::exists(OnC(rel)); }

  /* Makes C:\dir current, where SETUP.INF is looked for first. */
  void ChangeToC(const char* dosDir) {
    DosSelectDrive('C' - 'A');
    ASSERT_TRUE(DosChangeDirectory(dosDir));
  }

  /* The message boxes shown so far, as "caption|text" lines. */
  std::vector<std::string> MessageBoxes() const {
    std::vector<std::string> boxes;
    for (int i = TranscriptFind("messagebox", 0); i >= 0; i = TranscriptFind("messagebox", i + 1)) {
      const char* caption = TranscriptGet(i, "caption");
      const char* text = TranscriptGet(i, "text");
      boxes.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    }
    return boxes;
  }

  std::string machine_;
  HINSTANCE task_ = 0;
  std::vector<WORD> prefix_;
  std::vector<BYTE> suffix_;
};

#endif /* STAGER_SCRIPT_TESTING_DESKTOP_H */
