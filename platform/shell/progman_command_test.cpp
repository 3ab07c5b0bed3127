#include "shell/progman_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace win16::shell {
namespace {

// One row per block: the text and the commands it must give, written as
// "name|param|param" strings; an empty expectation list means "refused".
struct ParseRow {
  const char* text;
  std::vector<std::string> expected;
};

std::string Flatten(const DdeCommand& c) {
  std::string s = c.name;
  for (const std::string& p : c.params) s += "|" + p;
  return s;
}

TEST(ProgmanCommandTest, ParsesAndRefusesBlocks) {
  const ParseRow rows[] = {
      // The installer's own command formats.
      {"[deletegroup(Tools)]", {"deletegroup|Tools"}},
      {"[creategroup(Tools,C:\\WINDOWS\\TOOLS.GRP)]", {"creategroup|Tools|C:\\WINDOWS\\TOOLS.GRP"}},
      {"[additem(C:\\APP\\APP.EXE,My App,C:\\APP\\APP.EXE,0)]",
       {"additem|C:\\APP\\APP.EXE|My App|C:\\APP\\APP.EXE|0"}},
      {"[exitprogman(1)]", {"exitprogman|1"}},
      // Several commands, blanks between and around tokens.
      {" [creategroup(A)] \r\n[ showgroup ( A , 1 ) ]", {"creategroup|A", "showgroup|A|1"}},
      // Quoted parameters hold the structural characters and keep blanks.
      {"[creategroup(\"Tools, (old) [1]\",TOOLS.GRP)]", {"creategroup|Tools, (old) [1]|TOOLS.GRP"}},
      {"[additem(\" x \")]", {"additem| x "}},
      // Empty parameters and empty lists.
      {"[additem(C:\\A.EXE,,,0)]", {"additem|C:\\A.EXE|||0"}},
      {"[reload()]", {"reload"}},
      {"[reload]", {"reload"}},
      // Faults: nothing at all comes out.
      {"", {}},
      {"   ", {}},
      {"creategroup(A)", {}},
      {"[creategroup(A)", {}},
      {"[creategroup(A]", {}},
      {"[(A)]", {}},
      {"[creategroup(A)]x", {}},
      {"[creategroup(\"A)]", {}},
      {"[creategroup(\"A\"B)]", {}},
      {"[creategroup(A\"B)]", {}},
      {"[creategroup(A(B))]", {}},
      {"[creategroup(A[B])]", {}},
      {"[creategroup(A,)]", {"creategroup|A|"}},
      {"[creategroup(A\x01)]", {}},
      {"[creategroup(\"A\nB\")]", {}},
      {"[additem(A\tB)]", {}},
      // An injection attempt in a plain parameter breaks the block: the
      // first command does not run either.
      {"[additem(x)][deletegroup(Main)", {}},
  };
  for (const ParseRow& row : rows) {
    std::vector<DdeCommand> got;
    bool ok = ParseDdeCommands(row.text, &got);
    std::vector<std::string> flat;
    for (const DdeCommand& c : got) flat.push_back(Flatten(c));
    EXPECT_EQ(ok, !row.expected.empty()) << "block: " << row.text;
    EXPECT_EQ(flat, row.expected) << "block: " << row.text;
  }
}

TEST(ProgmanCommandTest, RefusesTooManyParamsOrCommands) {
  std::vector<DdeCommand> got;
  EXPECT_TRUE(ParseDdeCommands("[a(1,2,3,4,5,6,7,8,9,10)]", &got));
  EXPECT_FALSE(ParseDdeCommands("[a(1,2,3,4,5,6,7,8,9,10,11)]", &got));
  std::string many;
  for (size_t i = 0; i < kMaxCommandsPerBlock; ++i) many += "[a]";
  EXPECT_TRUE(ParseDdeCommands(many, &got));
  EXPECT_EQ(got.size(), kMaxCommandsPerBlock);
  EXPECT_FALSE(ParseDdeCommands(many + "[a]", &got));
  EXPECT_TRUE(got.empty());
}

TEST(ProgmanCommandTest, NamesCompareWithoutCase) {
  EXPECT_TRUE(EqualsNoCase("CreateGroup", "creategroup"));
  EXPECT_FALSE(EqualsNoCase("creategroup", "creategroups"));
  EXPECT_FALSE(EqualsNoCase("additem", "addIten"));
}

}  // namespace
}  // namespace win16::shell
