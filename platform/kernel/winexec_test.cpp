// WinExec: built-in programs as tasks, host programs as host processes.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;
using win16::testing::ReadHostFile;
using win16::testing::WriteHostFile;

struct BuiltinRun {
  HINSTANCE instance = 0;
  HINSTANCE prev = 0;
  HINSTANCE current = 0;
  std::string args;
  int show = -1;
  std::string module_path;
};
BuiltinRun g_run;

int FakeProgman(HINSTANCE instance, HINSTANCE prev, LPSTR args, int show) {
  g_run.instance = instance;
  g_run.prev = prev;
  g_run.current = TaskGetCurrent();
  g_run.args = args;
  g_run.show = show;
  char path[128];
  GetModuleFileName(instance, path, sizeof path);
  g_run.module_path = path;
  return 1;
}

class WinExecTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_run = BuiltinRun{};
    ASSERT_TRUE(DesktopRegisterProgram("progman.exe", FakeProgman));
  }

  // Waits (at most a few seconds) for a host file that a started process writes.
  bool WaitForFile(const std::string& path, std::string* content) {
    for (int i = 0; i < 500; ++i) {
      *content = ReadHostFile(path);
      if (content->find('\n') != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(WinExecTest, BuiltinStartsAsATaskOfTheDesktop) {
  UINT result = WinExec("PROGMAN", 1);
  ASSERT_GE(result, 32u);
  EXPECT_EQ(g_run.instance, result);
  EXPECT_EQ(g_run.current, result);  // main runs as the new task
  EXPECT_EQ(g_run.prev, 0);
  EXPECT_EQ(g_run.show, 1);
  EXPECT_EQ(g_run.module_path, "C:\\WINDOWS\\PROGMAN.EXE");
  EXPECT_EQ(TaskGetCurrent(), task_);  // back to the caller
  EXPECT_TRUE(IsTask(static_cast<HTASK>(result)));  // the task lives on
  EXPECT_EQ(GetModuleHandle("progman"), result);
  int exec = TranscriptFind("exec", 0);
  ASSERT_GE(exec, 0);
  EXPECT_STREQ(TranscriptGet(exec, "program"), "PROGMAN.EXE");
  EXPECT_STREQ(TranscriptGet(exec, "how"), "task");

  UINT second = WinExec("c:\\windows\\Progman.exe /x  y", 5);
  ASSERT_GE(second, 32u);
  EXPECT_EQ(g_run.prev, result);
  EXPECT_EQ(g_run.args, "/x  y");
  EXPECT_EQ(GetModuleUsage(static_cast<HINSTANCE>(second)), 2);
}

TEST_F(WinExecTest, MissingProgramsReportFileNotFound) {
  EXPECT_EQ(WinExec("NOSUCH.EXE", 1), 2u);
  EXPECT_EQ(WinExec("C:\\NODIR\\NOSUCH.EXE", 1), 3u);
  EXPECT_EQ(WinExec("", 1), 2u);
}

TEST_F(WinExecTest, OnlyProgramsMayStart) {
  WriteHostFile(C("WINDOWS/README.TXT"), "#!/bin/sh\necho\n");
  EXPECT_EQ(WinExec("README.TXT", 1), 11u);            // not a program's extension
  WriteHostFile(C("WINDOWS/DOSAPP.EXE"), "MZ\x90\x00");
  EXPECT_EQ(WinExec("DOSAPP.EXE", 1), 11u);            // not a host program
}

TEST_F(WinExecTest, HostScriptStartsWithoutPermissionBits) {
  std::string out = dir_ + "/ran.txt";
  WriteHostFile(C("APP/RUN.BAT"), "#!/bin/sh\necho \"$1 $(pwd)\" > \"$2\"\n");
  ::chmod(C("APP/RUN.BAT").c_str(), 0644);  // as the installer leaves copied files
  ASSERT_TRUE(DosChangeDirectory("C:\\APP"));
  std::string cmd = "RUN.BAT hello " + out;
  UINT result = WinExec(cmd.c_str(), 1);
  ASSERT_GE(result, 32u);
  std::string content;
  ASSERT_TRUE(WaitForFile(out, &content));
  EXPECT_EQ(content, "hello " + C("APP") + "\n");  // in the current DOS directory
  int exec = TranscriptFind("exec", 0);
  ASSERT_GE(exec, 0);
  EXPECT_STREQ(TranscriptGet(exec, "path"), "C:\\APP\\RUN.BAT");
  EXPECT_STREQ(TranscriptGet(exec, "how"), "host");
}

TEST_F(WinExecTest, HostProgramStartsFromACopyWithoutPermissionBits) {
  // A host program copied as plain data, as an installer would copy it.
  std::string out = dir_ + "/touched.txt";
  std::filesystem::create_directories(C("APP"));
  std::filesystem::copy_file("/bin/sh", C("APP/SHELL.EXE"));
  ::chmod(C("APP/SHELL.EXE").c_str(), 0644);
  std::string cmd = "C:\\APP\\SHELL.EXE -c echo>" + out;
  UINT result = WinExec(cmd.c_str(), 1);
  ASSERT_GE(result, 32u);
  std::string content;
  EXPECT_TRUE(WaitForFile(out, &content));
}

TEST_F(WinExecTest, HostProgramStartsInASessionOfItsOwnAndIsNotOurChild) {
  std::string out = dir_ + "/session.txt";
  // The fields after the command's name, which has no blanks here: state,
  // parent, group, session.
  WriteHostFile(C("APP/SESSION.BAT"), "#!/bin/sh\necho \"$(cut -d' ' -f6 /proc/$$/stat)\" > \"$1\"\n");
  std::string cmd = "C:\\APP\\SESSION.BAT " + out;
  UINT result = WinExec(cmd.c_str(), 1);
  ASSERT_GE(result, 32u);
  // Nothing is left for us to wait for: the program is nobody's child of ours.
  int status = 0;
  errno = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  std::string content;
  ASSERT_TRUE(WaitForFile(out, &content));
  long session = std::stol(content);
  EXPECT_GT(session, 0);
  EXPECT_NE(session, static_cast<long>(::getsid(0)));
}

TEST_F(WinExecTest, HostStartsThatFailAreReported) {
  struct Case {
    const char* name;
    std::string content;
    UINT expected;
  };
  const Case cases[] = {
      {"NOINTERP.BAT", "#!/no/such/interpreter\necho\n", 2u},       // the interpreter is missing
      {"BROKEN.EXE", std::string("\x7F" "ELF", 4) + "not a program", 11u},  // a host program the host refuses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(C(std::string("APP/") + c.name), c.content);
    ::chmod(C(std::string("APP/") + c.name).c_str(), 0755);
    EXPECT_EQ(WinExec((std::string("C:\\APP\\") + c.name).c_str(), 1), c.expected);
    // The launcher goes on as before: a start that works still works.
    std::string out = dir_ + "/after-" + c.name + ".txt";
    WriteHostFile(C("APP/OK.BAT"), "#!/bin/sh\necho ok > \"$1\"\n");
    ASSERT_GE(WinExec(("C:\\APP\\OK.BAT " + out).c_str(), 1), 32u);
    std::string content;
    EXPECT_TRUE(WaitForFile(out, &content));
    EXPECT_EQ(content, "ok\n");
  }
}

TEST_F(WinExecTest, HostStartsCanBeRecordedOnly) {
  TestSetHostExec(FALSE);
  WriteHostFile(C("WINDOWS/TOOL.EXE"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(WinExec("tool", 1), 33u);
  TestSetHostExec(TRUE);
  EXPECT_GE(TranscriptFind("exec", 0), 0);
}

}  // namespace
