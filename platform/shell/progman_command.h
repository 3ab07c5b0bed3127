/*
 * progman_command.h - the command language of the Program Manager stand-in.
 *
 * A WM_DDE_EXECUTE block holds one or more commands, each in square
 * brackets:
 *
 *     [creategroup(Tools,C:\WINDOWS\TOOLS.GRP)][showgroup(Tools,1)]
 *
 * A command is a name, optionally followed by a parameter list in
 * parentheses. Parameters are separated by commas; blanks around a
 * parameter are dropped. A parameter may be written in double quotes, and
 * only then may it hold ',', '(', ')', '[' or ']'; a quoted parameter keeps
 * its blanks and holds no '"' (the language has no escape for it). Names
 * compare without regard to case. Control characters (below 0x20) are
 * refused anywhere: nothing that reaches a group file may split its lines.
 *
 * The parse is all or nothing: a block with any fault yields no command,
 * so that a half-understood block never runs.
 */
#ifndef WIN16_SHELL_PROGMAN_COMMAND_H
#define WIN16_SHELL_PROGMAN_COMMAND_H

#include <string>
#include <string_view>
#include <vector>

namespace win16::shell {

struct DdeCommand {
  std::string name;                 // as written; compare with EqualsNoCase
  std::vector<std::string> params;  // empty for "[name]" and "[name()]"
};

// Most commands in one block and most parameters of one command; more is a
// fault (additem, the longest, has nine).
constexpr size_t kMaxCommandsPerBlock = 64;
constexpr size_t kMaxParams = 10;

// Parses a whole execute block into *out (cleared first). Returns false,
// with *out empty, when the block is not well formed or empty.
bool ParseDdeCommands(std::string_view text, std::vector<DdeCommand>* out);

// ASCII comparison without regard to case, as Program Manager compares
// command and group names.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace win16::shell

#endif  // WIN16_SHELL_PROGMAN_COMMAND_H
