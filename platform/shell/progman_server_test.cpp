/*
 * Tests ProgmanServer on the machine set up by ProgmanMachineTest. Blocks go through ExecuteBlock,
 * and each case checks the acknowledgement and compares the groups left in memory with those read
 * back through LoadGroups. Further tests pin the exact group file and [Groups] text and match
 * ReadGroupList against per-key profile lookups. They also cover reading groups back in a later
 * server, the exitprogman flags, the item limit and the listing functions. The group file parser
 * is tested alone for what it refuses and for a format/parse round trip.
 */
#include "shell/progman_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/shell.h>

#include "shell/progman_group_file.h"
#include "shell/progman_test_machine.h"

namespace win16::shell {
namespace {

// "Name(FILE.GRP){Caption,Caption}|Name(FILE.GRP){}" in group order.
std::string Summary(const std::vector<ProgmanGroup>& groups) {
  // Keeps only the file name after the last backslash, so results do not depend on the Windows
  // directory; with no backslash, npos + 1 wraps to 0 and the whole name stays.
  std::string s;
  for (const ProgmanGroup& g : groups) {
    if (!s.empty()) s += "|";
    s += g.name + "(" + g.file.substr(g.file.rfind('\\') + 1) + "){";
    for (size_t i = 0; i < g.items.size(); ++i) s += (i ? "," : "") + g.items[i].caption;
    s += "}";
  }
  return s;
}

struct Step {
  std::string block;
  bool ok;  // expected acknowledgement: true 0x8000, false 0
};

// One scenario: its blocks run in order on one server, then the groups string must match both
// memory and a fresh LoadGroups.
struct ServerRow {
  const char* what;
  std::vector<Step> steps;
  const char* groups;  // Summary() afterwards, of memory and of the files
};

class ProgmanServerTest : public ProgmanMachineTest {};

TEST_F(ProgmanServerTest, CommandBlocksChangeGroupsAndFiles) {
  // Notes on the rows. In the installer's sequence the first deletegroup fails for lack of a
  // group, yet later blocks still run. In the failing-command row, additem's icon index "bad"
  // fails, the last additem never runs, and A stays created. Repeating creategroup(A,OTHER.GRP)
  // keeps A.GRP. In the freed-number row C takes number 1 and so sorts before B.
  const ServerRow rows[] = {
      {"creategroup with a file in the Windows directory",
       {{"[creategroup(Tools,C:\\WINDOWS\\TOOLS.GRP)]", true}},
       "Tools(TOOLS.GRP){}"},
      {"the installer's sequence",
       {{"[deletegroup(Tools)]", false},
        {"[creategroup(Tools,C:\\WINDOWS\\TOOLS.GRP)]", true},
        {"[additem(C:\\APP\\APP.EXE,My App,C:\\APP\\APP.EXE,0)]", true},
        {"[additem(C:\\APP\\README.TXT,Read Me,C:\\APP\\README.TXT,0)]", true}},
       "Tools(TOOLS.GRP){My App,Read Me}"},
      {"a bare group file name goes to the Windows directory",
       {{"[creategroup(Tools,tools.grp)]", true}},
       "Tools(tools.grp){}"},
      {"no group file: one made from the name",
       {{"[creategroup(Main Group)]", true}, {"[creategroup(Main-Group!)]", true}},
       "Main Group(MAINGROU.GRP){}|Main-Group!(MAINGRO1.GRP){}"},
      {"additem without a group fails",
       {{"[additem(C:\\APP\\APP.EXE)]", false}},
       ""},
      {"deletegroup removes the group",
       {{"[creategroup(A,A.GRP)][creategroup(B,B.GRP)]", true}, {"[deletegroup(a)]", true}},
       "B(B.GRP){}"},
      {"deletegroup of an unknown group fails",
       {{"[creategroup(A,A.GRP)]", true}, {"[deletegroup(Nope)]", false}},
       "A(A.GRP){}"},
      {"group files outside the Windows directory or not *.GRP are refused",
       {{"[creategroup(X,C:\\WINDOWS\\..\\X.GRP)]", false},
        {"[creategroup(X,..\\X.GRP)]", false},
        {"[creategroup(X,C:\\WINDOWS\\SYSTEM\\X.GRP)]", false},
        {"[creategroup(X,D:\\X.GRP)]", false},
        {"[creategroup(X,C:/WINDOWS/X.GRP)]", false},
        {"[creategroup(X,C:\\WINDOWS\\WIN.INI)]", false},
        {"[creategroup(X,TOOLONGNAME.GRP)]", false},
        {"[creategroup(X,.GRP)]", false},
        {"[creategroup(X,C:X.GRP)]", false}},
       ""},
      {"a group file another group uses is refused",
       {{"[creategroup(A,SHARED.GRP)]", true}, {"[creategroup(B,shared.grp)]", false}},
       "A(SHARED.GRP){}"},
      {"creategroup of an existing group makes it active",
       {{"[creategroup(A,A.GRP)][creategroup(B,B.GRP)][creategroup(A,OTHER.GRP)]", true},
        {"[additem(C:\\X.EXE,X)]", true}},
       "A(A.GRP){X}|B(B.GRP){}"},
      {"the commands before a failing one keep their effect",
       {{"[creategroup(A,A.GRP)][additem(C:\\X.EXE,X,,bad)][additem(C:\\Y.EXE,Y)]", false}},
       "A(A.GRP){}"},
      {"showgroup makes a group active and checks its show command",
       {{"[creategroup(A,A.GRP)][creategroup(B,B.GRP)]", true},
        {"[showgroup(A,0)]", false},
        {"[showgroup(A,9)]", false},
        {"[showgroup(Nope,1)]", false},
        {"[showgroup(a,2)]", true},
        {"[additem(C:\\X.EXE,X)]", true}},
       "A(A.GRP){X}|B(B.GRP){}"},
      {"additem fills what it is not given",
       {{"[creategroup(A,A.GRP)][additem(C:\\APP\\EDIT.EXE /r)][additem(C:\\APP\\EDIT.EXE,,,)]",
         true}},
       "A(A.GRP){EDIT,EDIT}"},
      {"deleteitem removes the first item of that name",
       {{"[creategroup(A,A.GRP)][additem(C:\\X.EXE,X)][additem(C:\\Y.EXE,Y)]", true},
        {"[deleteitem(x)]", true},
        {"[deleteitem(x)]", false}},
       "A(A.GRP){Y}"},
      {"quoted parameters keep the structural characters",
       {{"[creategroup(\"Tools, (old) [v1]\",OLD.GRP)][additem(\"C:\\A,B.EXE\",\"a(b)\")]", true}},
       "Tools, (old) [v1](OLD.GRP){a(b)}"},
      {"names too long for their fields are refused",
       {{"[creategroup(A,A.GRP)]", true},
        {"[additem(C:\\X.EXE," + std::string(PROGMAN_MAXNAME, 'c') + ")]", false},
        {"[creategroup(" + std::string(PROGMAN_MAXNAME, 'g') + ")]", false}},
       "A(A.GRP){}"},
      {"unknown commands and malformed blocks fail and change nothing",
       {{"[reload()]", false}, {"[creategroup(A,A.GRP)", false}, {"[creategroup()]", false}},
       ""},
      {"a freed number is given to the next group",
       {{"[creategroup(A,A.GRP)][creategroup(B,B.GRP)][deletegroup(A)][creategroup(C,C.GRP)]",
         true}},
       "C(C.GRP){}|B(B.GRP){}"},
  };
  for (const ServerRow& row : rows) {
    SCOPED_TRACE(row.what);
    // TearDown then SetUp gives each row a fresh machine, so no row sees another's group files or
    // PROGMAN.INI.
    TearDown();
    SetUp();
    ProgmanServer server;
    server.Load();
    for (const Step& step : row.steps) {
      EXPECT_EQ(server.ExecuteBlock(step.block), step.ok) << "block: " << step.block;
    }
    EXPECT_EQ(Summary(server.groups()), row.groups) << "in memory";
    // A fresh load checks that every acknowledged change reached PROGMAN.INI and the group files,
    // not only memory.
    EXPECT_EQ(Summary(LoadGroups()), row.groups) << "from PROGMAN.INI and the group files";
  }
}

TEST_F(ProgmanServerTest, GroupFileAndProgmanIniText) {
  ProgmanServer server;
  server.Load();
  ASSERT_TRUE(server.ExecuteBlock(
      "[creategroup(Tools,C:\\WINDOWS\\TOOLS.GRP)]"
      "[additem(C:\\APP\\APP.EXE,My App,C:\\APP\\APP.EXE,0)]"
      "[additem(C:\\APP\\CALC.EXE,Calc,C:\\APP\\ICONS.DLL,3,10,20,C:\\WORK)]"));
  // Lines end in CRLF, item keys come in this order, and an empty working directory is written as
  // an empty value. The sixth and seventh additem parameters (10, 20) do not appear.
  EXPECT_EQ(ReadWindowsFile("TOOLS.GRP"),
            "; Program Manager group\r\n"
            "[Group]\r\nName=Tools\r\nShowCommand=1\r\n"
            "[Item]\r\nCaption=My App\r\nCommandLine=C:\\APP\\APP.EXE\r\n"
            "IconFile=C:\\APP\\APP.EXE\r\nIconIndex=0\r\nWorkingDir=\r\n"
            "[Item]\r\nCaption=Calc\r\nCommandLine=C:\\APP\\CALC.EXE\r\n"
            "IconFile=C:\\APP\\ICONS.DLL\r\nIconIndex=3\r\nWorkingDir=C:\\WORK\r\n");
  EXPECT_NE(ReadWindowsFile("PROGMAN.INI").find("[Groups]\r\nGroup1=C:\\WINDOWS\\TOOLS.GRP\r\n"),
            std::string::npos);

  // deletegroup removes both the file and its Group1 key.
  ASSERT_TRUE(server.ExecuteBlock("[deletegroup(Tools)]"));
  EXPECT_FALSE(WindowsFileExists("TOOLS.GRP"));
  EXPECT_EQ(ReadWindowsFile("PROGMAN.INI").find("Group1="), std::string::npos);
}

// The group list is PROGMAN.INI's [Groups] keys Group1..Group40, found as
// a lookup of each of those names finds them: in any case, the first of
// two alike, and nothing for other keys, numbers written otherwise or past
// 40, or an empty value.
TEST_F(ProgmanServerTest, TheGroupListIsWhatEachGroupKeyLookupFinds) {
  struct Row {
    const char* what;
    std::string groups;  // the [Groups] section's lines
  };
  std::string many;
  // Numbers run to 45 so that keys past PROGMAN_MAXGROUPS are present.
  for (int n = 1; n <= 45; ++n) many += "Group" + std::to_string(n) + "=G" + std::to_string(n) + ".GRP\r\n";
  std::string others;
  for (int n = 0; n < 200; ++n) others += "SomeOtherSettingOfTheUser" + std::to_string(n) + "=1\r\n";
  const Row rows[] = {
      {"none", ""},
      {"in order", "Group1=A.GRP\r\nGroup2=B.GRP\r\n"},
      {"any case and order, other keys",
       "Order= 3 1\r\nGROUP3=C.GRP\r\ngroup1=A.GRP\r\nStartup=\r\n"},
      {"numbers written otherwise, past 40, empty",
       "Group01=X.GRP\r\nGroup0=Y.GRP\r\nGroup41=Z.GRP\r\nGroup7=\r\nGroup+2=W.GRP\r\n"
       "Group 5=V.GRP\r\nGroup40=LAST.GRP\r\n"},
      {"a key twice", "Group2=FIRST.GRP\r\ngroup2=SECOND.GRP\r\n"},
      {"every number and more", many},
      {"more keys before them than one listing holds", others + many},
      {"a path longer than a lookup holds", "Group1=C:\\" + std::string(200, 'A') + ".GRP\r\nGroup2= B.GRP \r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(WindowsFile("PROGMAN.INI"), std::ios::binary | std::ios::trunc)
        << "[Settings]\r\nWindow=0 0 640 480 1\r\n[Groups]\r\n" << row.groups;
    std::string expected;
    // The expected list comes from one GetPrivateProfileString lookup per number. Whatever that
    // lookup does with case, repeated keys, padding or long values is what ReadGroupList must
    // match.
    for (int n = 1; n <= PROGMAN_MAXGROUPS; ++n) {
      char path[PROGMAN_MAXPATH];
      GetPrivateProfileString("Groups", ("Group" + std::to_string(n)).c_str(), "", path, sizeof path,
                              "PROGMAN.INI");
      if (path[0]) expected += std::to_string(n) + "=" + path + " ";
    }
    std::string found;
    for (const GroupListEntry& e : ReadGroupList()) found += std::to_string(e.number) + "=" + e.file + " ";
    EXPECT_EQ(found, expected);
  }
}

TEST_F(ProgmanServerTest, ALaterStartReadsTheGroupsBack) {
  {
    ProgmanServer first;
    first.Load();
    ASSERT_TRUE(first.ExecuteBlock("[creategroup(A,A.GRP)][additem(C:\\X.EXE,X,C:\\I.ICO,2)]"
                                   "[creategroup(B,B.GRP)][showgroup(B,3)]"));
  }
  ProgmanServer second;
  second.Load();
  ASSERT_EQ(Summary(second.groups()), "A(A.GRP){X}|B(B.GRP){}");
  const ProgmanItem& item = second.groups()[0].items[0];
  EXPECT_EQ(item.command_line, "C:\\X.EXE");
  EXPECT_EQ(item.icon_file, "C:\\I.ICO");
  EXPECT_EQ(item.icon_index, 2);
  EXPECT_EQ(second.groups()[1].show_command, 3);
  // Load leaves no group active, even though B was shown last.
  EXPECT_EQ(second.active_group(), nullptr);
  // A listed group whose file is gone or is not a group file is not shown.
  std::filesystem::remove(WindowsFile("A.GRP"));
  // A.GRP is removed and B.GRP no longer starts with [Group], so both listed groups are dropped.
  std::ofstream(WindowsFile("B.GRP"), std::ios::binary | std::ios::trunc) << "[Other]\r\n";
  ProgmanServer third;
  third.Load();
  EXPECT_EQ(Summary(third.groups()), "");
}

TEST_F(ProgmanServerTest, ExitprogmanSavesOnlyWhenAsked) {
  ProgmanServer server;
  server.Load();
  // The bad argument is refused before any flag is set.
  EXPECT_FALSE(server.ExecuteBlock("[exitprogman(2)]"));
  EXPECT_FALSE(server.exit_requested());
  // The block is acknowledged though creategroup(B) after exitprogman never runs.
  ASSERT_TRUE(server.ExecuteBlock("[creategroup(A,A.GRP)][exitprogman(1)][creategroup(B,B.GRP)]"));
  EXPECT_TRUE(server.exit_requested());
  EXPECT_TRUE(server.save_requested());
  EXPECT_EQ(Summary(server.groups()), "A(A.GRP){}") << "nothing runs after exitprogman";

  ProgmanServer other;
  other.Load();
  ASSERT_TRUE(other.ExecuteBlock("[exitprogman(0)]"));
  EXPECT_TRUE(other.exit_requested());
  EXPECT_FALSE(other.save_requested());
}

TEST_F(ProgmanServerTest, AGroupHoldsAtMostItsItems) {
  ProgmanServer server;
  server.Load();
  ASSERT_TRUE(server.ExecuteBlock("[creategroup(A,A.GRP)]"));
  for (int i = 0; i < PROGMAN_MAXITEMS; ++i) {
    // Repeated captions are allowed; only the count limits a group.
    ASSERT_TRUE(server.ExecuteBlock("[additem(C:\\X.EXE,X)]")) << i;
  }
  EXPECT_FALSE(server.ExecuteBlock("[additem(C:\\X.EXE,X)]"));
  ProgmanServer again;
  // A full group reads back whole, so the limit is inclusive on reading too.
  again.Load();
  ASSERT_EQ(again.groups().size(), 1u);
  EXPECT_EQ(again.groups()[0].items.size(), static_cast<size_t>(PROGMAN_MAXITEMS));
}

TEST_F(ProgmanServerTest, ListingFunctionsReadTheMachine) {
  ProgmanServer server;
  server.Load();
  ASSERT_TRUE(server.ExecuteBlock("[creategroup(Tools,TOOLS.GRP)][additem(C:\\A.EXE,A)]"
                                  "[additem(C:\\B.EXE,B,C:\\B.ICO,1)][creategroup(Games,GAMES.GRP)]"));
  PROGMANGROUPINFO groups[1];
  // The return is the total count, 2, even though the buffer holds one group.
  ASSERT_EQ(ProgmanListGroups(groups, 1), 2) << "the count says there is more";
  EXPECT_STREQ(groups[0].name, "Tools");
  EXPECT_STREQ(groups[0].groupFile, "C:\\WINDOWS\\TOOLS.GRP");
  EXPECT_EQ(groups[0].number, 1);
  EXPECT_EQ(groups[0].itemCount, 2);

  PROGMANITEMINFO items[4];
  // The group is found by name in any case.
  ASSERT_EQ(ProgmanListItems("tools", items, 4), 2);
  EXPECT_STREQ(items[1].caption, "B");
  EXPECT_STREQ(items[1].commandLine, "C:\\B.EXE");
  EXPECT_STREQ(items[1].iconFile, "C:\\B.ICO");
  EXPECT_EQ(items[1].iconIndex, 1);
  // 0 means a known group with no items, -1 an unknown group.
  EXPECT_EQ(ProgmanListItems("Games", items, 4), 0);
  EXPECT_EQ(ProgmanListItems("Nope", items, 4), -1);
  DesktopClose();
  // After DesktopClose no groups are listed.
  EXPECT_EQ(ProgmanListGroups(groups, 1), 0);
}

// Group file text that is not a group, or does not fit the fields.
TEST(ProgmanGroupFileTest, RefusesTextsThatAreNotGroups) {
  // Accepted texts may use LF alone, lower-case names, comments, blank lines and later unknown
  // sections. Refused: empty text, no Name, an item or key before [Group], a second [Group], a
  // non-numeric ShowCommand, IconIndex past 9999, an unclosed section header and a line without
  // '='.
  const struct {
    const char* text;
    bool ok;
  } rows[] = {
      {"[Group]\nName=A\n", true},
      {"; c\r\n\r\n[group]\r\nname=A\r\n[item]\r\ncaption=x\r\n[Later]\r\nKey=v\r\n", true},
      {"", false},
      {"[Group]\r\nShowCommand=1\r\n", false},
      {"[Item]\r\nCaption=x\r\n[Group]\r\nName=A\r\n", false},
      {"Name=A\r\n[Group]\r\n", false},
      {"[Group]\r\nName=A\r\n[Group]\r\nName=B\r\n", false},
      {"[Group]\r\nName=A\r\nShowCommand=x\r\n", false},
      {"[Group]\r\nName=A\r\n[Item]\r\nIconIndex=10000\r\n", false},
      {"[Group]\r\nName=A\r\n[Item\r\n", false},
      {"[Group]\r\nName=A\r\nno equals sign\r\n", false},
  };
  for (const auto& row : rows) {
    ProgmanGroup group;
    EXPECT_EQ(ParseGroupFile(row.text, &group), row.ok) << row.text;
  }
  ProgmanGroup long_name;
  // Exactly PROGMAN_MAXNAME characters is one too many for the field; the text also ends without a
  // line break.
  EXPECT_FALSE(ParseGroupFile("[Group]\r\nName=" + std::string(PROGMAN_MAXNAME, 'n'), &long_name));
}

TEST(ProgmanGroupFileTest, FormatAndParseRoundTrip) {
  ProgmanGroup group;
  // Surrounding spaces and '=' inside values must survive, so values are taken after the first '='
  // and left untrimmed.
  group.name = " Spaces = kept ";
  group.show_command = 3;
  // The item's fields are, in order, caption, command line, icon file, icon index and working
  // directory.
  group.items.push_back({"C=1", "C:\\A.EXE a=b", "C:\\A.ICO", 7, "C:\\W"});
  ProgmanGroup back;
  ASSERT_TRUE(ParseGroupFile(FormatGroupFile(group), &back));
  EXPECT_EQ(back.name, group.name);
  EXPECT_EQ(back.show_command, 3);
  ASSERT_EQ(back.items.size(), 1u);
  EXPECT_EQ(back.items[0].caption, "C=1");
  EXPECT_EQ(back.items[0].command_line, "C:\\A.EXE a=b");
  EXPECT_EQ(back.items[0].icon_index, 7);
  EXPECT_EQ(back.items[0].working_dir, "C:\\W");
}

}  // namespace
}  // namespace win16::shell
