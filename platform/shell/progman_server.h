/*
 * progman_server.h - what Program Manager does with its commands: the
 * groups in memory, kept in step with their files and PROGMAN.INI.
 *
 * Every change is written at once: a created group gets its file and its
 * PROGMAN.INI entry before the command is acknowledged, an added item is in
 * the group file before the acknowledgement, a deleted group's file and
 * entry are gone. exitprogman(1) also writes the window placement.
 *
 * The server knows nothing of windows or DDE; progman_window.cpp feeds it
 * the blocks of WM_DDE_EXECUTE and acts on exit_requested().
 */
#ifndef WIN16_SHELL_PROGMAN_SERVER_H
#define WIN16_SHELL_PROGMAN_SERVER_H

#include <string>
#include <string_view>
#include <vector>

#include "shell/progman_command.h"
#include "shell/progman_group_file.h"

namespace win16::shell {

class ProgmanServer {
 public:
  ProgmanServer() = default;
  ProgmanServer(const ProgmanServer&) = delete;
  ProgmanServer& operator=(const ProgmanServer&) = delete;

  // Reads the groups of PROGMAN.INI (LoadGroups; from its text when the
  // caller has just read it) and forgets any earlier state. The active
  // group is none.
  void Load(const std::string* ini_text = nullptr);

  // Runs a whole execute block: parses it, then runs its commands in order
  // and stops at the first that fails. True when every command succeeded
  // (the block is acknowledged with 0x8000), false otherwise (status 0).
  // Commands before a failing one keep their effect, as in the original.
  bool ExecuteBlock(std::string_view text);

  // One command; true on success.
  bool Execute(const DdeCommand& command);

  const std::vector<ProgmanGroup>& groups() const { return groups_; }
  // The group that additem and deleteitem work on: the last created or
  // shown; nullptr when none.
  const ProgmanGroup* active_group() const;

  // Set by exitprogman; save_requested() tells whether it asked to save.
  bool exit_requested() const { return exit_requested_; }
  bool save_requested() const { return save_requested_; }

  // Writes every group file again (exitprogman(1)). True when all were
  // written.
  bool SaveGroups() const;

 private:
  bool CreateGroup(const std::vector<std::string>& params);
  bool DeleteGroup(const std::vector<std::string>& params);
  bool ShowGroup(const std::vector<std::string>& params);
  bool AddItem(const std::vector<std::string>& params);
  bool DeleteItem(const std::vector<std::string>& params);
  bool ExitProgman(const std::vector<std::string>& params);

  ProgmanGroup* FindGroup(std::string_view name);
  // The group file path for a creategroup parameter, or "" when it is
  // refused (see win16/shell.h).
  std::string ResolveGroupFile(std::string_view param, std::string_view group_name) const;
  int FreeNumber() const;  // lowest unused GroupN, 0 when all are taken

  std::vector<ProgmanGroup> groups_;  // in number order
  int active_ = -1;                   // index into groups_, -1 none
  bool exit_requested_ = false;
  bool save_requested_ = false;
};

// Whether `name` is a plain 8.3 DOS file name with the extension GRP.
bool IsPlainGroupFileName(std::string_view name);

}  // namespace win16::shell

#endif  // WIN16_SHELL_PROGMAN_SERVER_H
