/*
 * Tests the Program Manager DDE client in two layers: the command formatter on its own, checked
 * against exact texts and byte limits, and whole conversations run against the test desktop's
 * built-in Program Manager. Before each conversation test, the fixture resets the client's globals
 * and registers a fresh client window. StartRecordedProgman puts a recorder in front of Program
 * Manager, so a test can compare the ordered log of initiate and execute texts, and GroupsOnDisk
 * reads back the groups Program Manager saved. DrainDde runs before the log or the disk is
 * checked, so DDE messages still queued for the installer get handled first.
 */
#include "progman/progman_dde.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <win16/shell.h>

#include "progman/progman_test_env.h"

namespace stager_test {
namespace {

using Log = std::vector<std::string>;

// Every row is formatted with the Windows directory C:\WINDOWS. A refused row must also leave the
// buffer as an empty string, because the loop compares it with "".
TEST(ProgmanCommandTextTest, FormatsAndRefuses) {
  const struct {
    const char* name;
    const char* file;
    int deleteFlag;
    const char* expected;  // nullptr: refused
  } groups[] = {
      {"Tools", "TOOLS.GRP", 0, "[creategroup(Tools,C:\\WINDOWS\\TOOLS.GRP)]"},
      {"Tools", "TOOLS.GRP", 1, "[deletegroup(Tools)]"},
      {"My Tools", "MYTOOLS.GRP", 0, "[creategroup(My Tools,C:\\WINDOWS\\MYTOOLS.GRP)]"},
      // Structural characters are quoted, so they stay inside the parameter.
      {"Tools, Games", "TG.GRP", 0, "[creategroup(\"Tools, Games\",C:\\WINDOWS\\TG.GRP)]"},
      {"Main)][deletegroup(Accessories", "M.GRP", 1,
       "[deletegroup(\"Main)][deletegroup(Accessories\")]"},
      {"A", "X(1).GRP", 0, "[creategroup(A,\"C:\\WINDOWS\\X(1).GRP\")]"},
      // A quote or a control character cannot be sent safely.
      {"Say \"hi\"", "S.GRP", 0, nullptr},
      {"Tab\there", "T.GRP", 1, nullptr},
  };
  for (const auto& row : groups) {
    char command[GROUP_COMMAND_SIZE];
    int ok = FormatGroupCommand(command, row.name, "C:\\WINDOWS", row.file, row.deleteFlag);
    EXPECT_EQ(ok, row.expected != nullptr) << row.name;
    EXPECT_STREQ(command, row.expected ? row.expected : "") << row.name;
  }
  // 80 bytes: "[deletegroup(" + name + ")]" is 15 characters around the name,
  // so a 64-character name fits (79) and a 65-character one does not.
  char command[GROUP_COMMAND_SIZE];
  EXPECT_TRUE(FormatGroupCommand(command, std::string(64, 'n').c_str(), "", "", 1));
  EXPECT_EQ(strlen(command), 79u);
  EXPECT_FALSE(FormatGroupCommand(command, std::string(65, 'n').c_str(), "", "", 1));
  // The refused command is emptied even though the buffer still held the 79-character text from
  // the call before.
  EXPECT_STREQ(command, "");
  // creategroup with the longest names the tables allow does not fit.
  EXPECT_FALSE(FormatGroupCommand(command, std::string(63, 'n').c_str(), "C:\\WINDOWS",
                                  "TOOLS.GRP", 0));

  // As in the group table, a null expected text means refused; here that is the caption holding a
  // double quote.
  const struct {
    const char* caption;
    const char* path;
    const char* expected;
  } items[] = {
      {"My App", "C:\\APP\\APP.EXE", "[additem(C:\\APP\\APP.EXE,My App,C:\\APP\\APP.EXE,0)]"},
      {"x)][deletegroup(Main", "C:\\A.EXE", "[additem(C:\\A.EXE,\"x)][deletegroup(Main\",C:\\A.EXE,0)]"},
      {"App", "C:\\A,B\\A.EXE", "[additem(\"C:\\A,B\\A.EXE\",App,\"C:\\A,B\\A.EXE\",0)]"},
      {"\"quoted\"", "C:\\A.EXE", nullptr},
  };
  for (const auto& row : items) {
    char item[ITEM_COMMAND_SIZE];
    EXPECT_EQ(FormatItemCommand(item, row.caption, row.path), row.expected != nullptr) << row.caption;
    EXPECT_STREQ(item, row.expected ? row.expected : "") << row.caption;
  }
  // 200 bytes: "[additem(" P "," C "," P ",0)]" is 15 + 2P + C characters.
  char item[ITEM_COMMAND_SIZE];
  std::string path81(81, 'p');
  // The path appears twice, so 2 × 81 = 162, and the caption gets 199 - 15 - 162 = 22 characters.
  // The command is then 15 + 162 + 22 = 199 characters, and its terminator takes the 200th byte.
  EXPECT_TRUE(FormatItemCommand(item, std::string(199 - 15 - 162, 'c').c_str(), path81.c_str()));
  EXPECT_EQ(strlen(item), 199u);
  // One more caption character makes 200 characters, which need 201 bytes with the terminator, so
  // the command is refused.
  EXPECT_FALSE(FormatItemCommand(item, std::string(200 - 15 - 162, 'c').c_str(), path81.c_str()));
}

// Adds nothing of its own: it names the tests that need the desktop, Program Manager and client
// window that ProgmanClientTest::SetUp prepares.
class ProgmanDdeTest : public ProgmanClientTest {};

// No conversation is opened here: WriteProgmanWindow is called directly and the whole Window value
// is compared.
TEST_F(ProgmanDdeTest, PlacementFollowsTheScreen) {
  WriteProgmanWindow();
  char value[80];
  GetPrivateProfileString("Settings", "Window", "", value, sizeof(value), "progman.ini");
  EXPECT_STREQ(value, "64 48 576 384 1");
}

TEST_F(ProgmanDdeTest, TwoGroupCommandsShareOneConversation) {
  HWND progman = StartRecordedProgman();
  // The first group command opens the conversation, and the log records that as the single
  // "initiate" entry.
  ASSERT_EQ(ProgmanGroup("Alpha", "ALPHA.GRP", 1), progman);
  EXPECT_EQ(conversationWindow, progman);
  EXPECT_EQ(serverWindow, progman);
  EXPECT_FALSE(IsWindowEnabled(progman)) << "Program Manager takes no input meanwhile";
  // The placement is written once per conversation.
  ASSERT_TRUE(WritePrivateProfileString("Settings", "Window", NULL, "progman.ini"));
  ASSERT_EQ(ProgmanGroup("Alpha", "ALPHA.GRP", 0), progman);
  char value[80];
  GetPrivateProfileString("Settings", "Window", "none", value, sizeof(value), "progman.ini");
  EXPECT_STREQ(value, "none");
  // The creategroup was acknowledged, so the item is let through and the result is the positive
  // fAck status.
  EXPECT_EQ(ProgmanAddItem("My App", "C:\\APP\\APP.EXE"), static_cast<UINT>(DDE_ACK_POSITIVE));
  EXPECT_EQ(ProgmanExit(), 1);
  EXPECT_EQ(conversationWindow, 0);
  EXPECT_EQ(serverWindow, 0);
  // Handles the acknowledgements still queued after exitprogman, before the log and the window are
  // checked.
  DrainDde();
  const Log expected = {"initiate",
                        "[deletegroup(Alpha)]",
                        "[creategroup(Alpha,C:\\WINDOWS\\ALPHA.GRP)]",
                        "[additem(C:\\APP\\APP.EXE,My App,C:\\APP\\APP.EXE,0)]",
                        "[exitprogman(1)]"};
  EXPECT_EQ(g_progman_log, expected) << "received:\n" << Joined(g_progman_log);
  EXPECT_FALSE(IsWindow(progman)) << "exitprogman ends Program Manager";
  // Alpha was deleted and then created again, so it holds only the one item added here.
  EXPECT_EQ(GroupsOnDisk(), "Alpha{My App}");
}

TEST_F(ProgmanDdeTest, InitiateAnswerFromAStrangerIsIgnored) {
  // Static, so the captureless lambda below, stored in a plain function pointer, can reach it
  // without a capture.
  static HWND stranger = 0;
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = task_;
  wc.lpszClassName = "Stranger";
  ASSERT_NE(RegisterClass(&wc), 0);
  stranger = CreateWindow("Stranger", "", 0, 0, 0, 0, 0, 0, 0, task_, nullptr);
  HWND progman = StartRecordedProgman();
  // Another window answers first, with atoms of its own.
  g_before_initiate = [](HWND, HWND client) {
    ATOM a = GlobalAddAtom("STRANGERAPP");
    ATOM t = GlobalAddAtom("STRANGERTOPIC");
    // Sent rather than posted, from inside Program Manager's WM_DDE_INITIATE handling. The client
    // therefore handles this answer while DdeInitiate is still sending, before Program Manager's
    // own answer.
    SendMessage(client, WM_DDE_ACK, stranger, MAKELPARAM(a, t));
  };
  ASSERT_EQ(ProgmanGroup("Alpha", "ALPHA.GRP", 0), progman);
  // The client keeps Program Manager as the server even though the stranger answered first.
  EXPECT_EQ(serverWindow, progman);
  EXPECT_EQ(GlobalFindAtom("STRANGERAPP"), 0) << "the stranger's atoms are deleted";
  EXPECT_EQ(GlobalFindAtom("STRANGERTOPIC"), 0);
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0) << "and so are Program Manager's and our own";
  ProgmanExit();
}

// What the stand-in servers below receive: window, message, wParam.
struct Got {
  HWND to;
  UINT msg;
  // In a DDE message, wParam names the window that sent it.
  WPARAM from;
};
// Shared by every window of class RecordingServer; a test clears it before use.
std::vector<Got> g_got;

// Records each DDE message and answers 0 without acting on it, so the client's own replies can be
// checked one by one.
LRESULT RecordingServerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_DDE_FIRST && msg <= WM_DDE_LAST) {
    g_got.push_back({hwnd, msg, wParam});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(ProgmanDdeTest, TerminateIsAnsweredAndTheServerForgotten) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = RecordingServerProc;
  wc.hInstance = task_;
  wc.lpszClassName = "RecordingServer";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND server = CreateWindow("RecordingServer", "", 0, 0, 0, 0, 0, 0, 0, task_, nullptr);
  HWND other = CreateWindow("RecordingServer", "", 0, 0, 0, 0, 0, 0, 0, task_, nullptr);
  g_got.clear();
  // Set directly instead of through an initiate, so no Program Manager takes part in this test.
  serverWindow = server;  // as after its answer to the initiate
  // Another window ends its conversation: answered, the server is kept.
  PostMessage(ddeClientWindow, WM_DDE_TERMINATE, other, 0);
  DrainDde();
  EXPECT_EQ(serverWindow, server);
  // The server ends the conversation: answered, the server is forgotten.
  PostMessage(ddeClientWindow, WM_DDE_TERMINATE, server, 0);
  DrainDde();
  EXPECT_EQ(serverWindow, 0);
  // Exactly two messages arrive: one terminate answering each incoming terminate, whichever window
  // sent it, and nothing else.
  ASSERT_EQ(g_got.size(), 2u);
  EXPECT_EQ(g_got[0].to, other);
  EXPECT_EQ(g_got[0].msg, WM_DDE_TERMINATE);
  EXPECT_EQ(g_got[0].from, ddeClientWindow);
  EXPECT_EQ(g_got[1].to, server);
  EXPECT_EQ(g_got[1].msg, WM_DDE_TERMINATE);
  EXPECT_EQ(g_got[1].from, ddeClientWindow);
}

// SetUp registers Program Manager but starts nothing, so no conversation is open here.
TEST_F(ProgmanDdeTest, NoConversationMeansNothingIsSentOrAwaited) {
  EXPECT_EQ(ProgmanAddItem("My App", "C:\\APP\\APP.EXE"), 0u);
  EXPECT_EQ(ProgmanExit(), 1);
  EXPECT_EQ(FindWindow("PROGMAN", nullptr), 0) << "nothing was started";
}

TEST_F(ProgmanDdeTest, ProgramManagerIsStartedWhenNoneAnswers) {
  ASSERT_EQ(FindWindow("PROGMAN", nullptr), 0);
  // No Program Manager window exists yet, so the connect gets no answer, starts Program Manager
  // through WinExec and initiates again.
  HWND conversation = ProgmanGroup("Alpha", "ALPHA.GRP", 0);
  ASSERT_NE(conversation, 0);
  EXPECT_EQ(conversation, FindWindow("PROGMAN", nullptr));
  ProgmanAddItem("Tool", "C:\\APP\\TOOL.EXE");
  ProgmanExit();
  DrainDde();
  EXPECT_EQ(GroupsOnDisk(), "Alpha{Tool}");
  char value[80];
  GetPrivateProfileString("Settings", "Window", "", value, sizeof(value), "progman.ini");
  EXPECT_STREQ(value, "64 48 576 384 1") << "Program Manager placed and saved itself there";
}

TEST_F(ProgmanDdeTest, ItemsOfARefusedGroupAreNotAddedElsewhere) {
  HWND progman = StartRecordedProgman();
  ASSERT_EQ(ProgmanGroup("Alpha", "ALPHA.GRP", 0), progman);
  ASSERT_EQ(ProgmanAddItem("One", "C:\\ONE.EXE"), static_cast<UINT>(DDE_ACK_POSITIVE));
  // Program Manager refuses this group file; its item must not go to Alpha.
  ProgmanGroup("Beta", "..\\WIN.INI", 0);
  // Program Manager refused the Beta group file, so this item is dropped and 0 is returned instead
  // of it going into Alpha.
  EXPECT_EQ(ProgmanAddItem("Two", "C:\\TWO.EXE"), 0u);
  // A group name that cannot be sent is refused here; same rule.
  ProgmanGroup("Say \"hi\"", "SAY.GRP", 0);
  // This group was refused before anything was sent, and the item is stopped by the same check.
  EXPECT_EQ(ProgmanAddItem("Three", "C:\\THREE.EXE"), 0u);
  ProgmanExit();
  DrainDde();
  // Only Alpha exists: neither Beta nor the quoted name reached the disk.
  EXPECT_EQ(GroupsOnDisk(), "Alpha{One}");
}

TEST_F(ProgmanDdeTest, ANameCannotInjectCommands) {
  StartRecordedProgman();
  ProgmanGroup("Main", "MAIN.GRP", 0);
  ProgmanGroup("Tools", "TOOLS.GRP", 0);
  // The caption holds ',', '(', ')', '[' and ']', so it is sent in double quotes and stays a
  // single parameter.
  ProgmanAddItem("x,0)][deletegroup(Main)][additem(y", "C:\\APP\\X.EXE");
  ProgmanExit();
  DrainDde();
  // Main survives with no items, and Tools holds the whole text as one caption.
  EXPECT_EQ(GroupsOnDisk(), "Main{}|Tools{x,0)][deletegroup(Main)][additem(y}");
}

TEST_F(ProgmanDdeTest, NoProgramManagerAtAll) {
  ASSERT_TRUE(DesktopIsOpen());
  // A desktop without the built-in: WinExec finds nothing to start.
  Reopen();
  ASSERT_NE(task_, 0);
  // Cleared, so ProgmanGroup tries to connect instead of reusing a conversation from the previous
  // desktop; the client window is then registered again on the reopened desktop.
  conversationWindow = 0;
  ASSERT_NE(RegisterDdeClient(task_), 0);
  // The connect fails even after WinExec, so ProgmanGroup returns 0, sends nothing and leaves no
  // conversation open.
  EXPECT_EQ(ProgmanGroup("Alpha", "ALPHA.GRP", 0), 0);
  EXPECT_EQ(conversationWindow, 0);
  EXPECT_EQ(ProgmanAddItem("Tool", "C:\\TOOL.EXE"), 0u);
  // Exit still returns 1 when no conversation is open.
  EXPECT_EQ(ProgmanExit(), 1);
  // Once it can be started, the next group command tries again from the start.
  ASSERT_TRUE(ShellRegisterProgman());
  // The failed attempt leaves nothing behind: this call connects normally once Program Manager can
  // be started.
  EXPECT_NE(ProgmanGroup("Alpha", "ALPHA.GRP", 0), 0);
  ProgmanExit();
}

}  // namespace
}  // namespace stager_test
