/*
 * testing_desktop.h - the installer tests' desktop: testsupport's fresh
 * machine and desktop, with STAGER as the current task, empty tables and
 * the expander's string table reserved (as the start-up code does).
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
#include "testsupport/desktop.h"
#include "script/setup_tables.h"

class InstallerDesktopTest : public testsupport::DesktopTest {
 protected:
  InstallerDesktopTest() {
    options_.folder_prefix = "stagertest";
    options_.module = "STAGER";
    options_.module_path = "C:\\STAGER\\STAGER.EXE";
  }

  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    machine_ = dir_;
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
    DesktopTest::TearDown();
  }

  /* Host path of a file on drive C: ("SRC/SETUP.INF"). */
  std::filesystem::path OnC(const std::string& rel) const {
    return std::filesystem::path(MachineDriveHostDir('C')) / rel;
  }

  /* Writes a host file on drive C:, making its folders. */
  void PutC(const std::string& rel, const std::string& bytes) const {
    testsupport::WriteHostFile(OnC(rel).string(), bytes);
  }

  std::string GetC(const std::string& rel) const { return testsupport::ReadHostFile(OnC(rel).string()); }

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
