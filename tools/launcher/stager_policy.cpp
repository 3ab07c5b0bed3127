// stager_policy.cpp - the launcher's unattended answers to STAGER.
#include "launcher/stager_policy.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <win16/machine.h>
#include <win16/transcript.h>

namespace launcher {
namespace {

// Control ids in the STAGER dialogs: the path edit of INSTALLDIR and INSERTDISK, the disk label of
// INSERTDISK, and the list of components in SELECTFILES.
constexpr int kPathEdit = 111;
constexpr int kDiskLabel = 114;
constexpr int kAvailableList = 102;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The display name of a list line: the text before its tab.
std::string LineName(const std::string& line) { return line.substr(0, line.find('\t')); }

// The double-quoted fields of a SETUP.INF line.
std::vector<std::string> QuotedFields(const std::string& line) {
  // Quotes are paired in order; an unclosed quote ends the scan, so a line holding "b" and then an
  // unclosed "c gives just b.
  std::vector<std::string> fields;
  size_t pos = 0;
  while ((pos = line.find('"', pos)) != std::string::npos) {
    size_t end = line.find('"', pos + 1);
    if (end == std::string::npos) break;
    fields.push_back(line.substr(pos + 1, end - pos - 1));
    pos = end + 1;
  }
  return fields;
}

// Notes the policy's answer to a dialog in the transcript, beside the
// answers USER records for message boxes.
void NoteAnswer(const std::string& templ, const std::string& answer) {
  TranscriptAdd("answer", "to", templ.c_str(), "answer", answer.c_str(), (const char*)nullptr);
}

}  // namespace

// Gives one label per non-comment line of the [disks] section, in file order: the third quoted
// field, or "" when a line has fewer; a file that cannot be opened gives an empty list.
std::vector<std::string> ReadDiskLabels(const std::string& path) {
  std::vector<std::string> labels;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool in_disks = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    if (line[first] == '[') {
      size_t close = line.find(']', first);
      // The section name is matched exactly, so any other header, [Disks] included, ends the
      // section.
      in_disks = close != std::string::npos && line.substr(first + 1, close - first - 1) == "disks";
      continue;
    }
    if (!in_disks) continue;
    std::vector<std::string> fields = QuotedFields(line);
    labels.push_back(fields.size() >= 3 ? fields[2] : "");
  }
  return labels;
}

StagerPolicy::StagerPolicy(const LauncherOptions& options, std::vector<DiskInfo> disks)
    : options_(options), disks_(std::move(disks)) {}

// The first reason is kept and noted once; every call, later ones too, cancels the dialog in
// front.
bool StagerPolicy::GiveUp(HWND hdlg, const std::string& why) {
  if (!giving_up_) {
    giving_up_ = true;
    reason_ = why;
    TranscriptAdd("launcher", "reason", why.c_str(), (const char*)nullptr);
  }
  NoteAnswer(win16::input::DialogTemplate(hdlg), "Cancel");
  HWND cancel = GetDlgItem(hdlg, IDCANCEL);
  // Cancel when the button is there and enabled, else Esc.
  if (cancel && win16::input::Enabled(cancel)) return win16::input::Click(cancel);
  return win16::input::PressKey("Esc");
}

int StagerPolicy::OnMessageBox(const std::string& caption, const std::string& text, UINT type) {
  // Yes only once GiveUp has been called, so the Cancel it sent ends Setup; before that the
  // question is declined.
  if (text == "Do you Really Want to exit Setup?") return giving_up_ ? IDYES : IDNO;
  if (caption == "May setup replace the following file?")
    return options_.replace == "no" ? IDNO : IDYES;
  return UnattendedDevice::OnMessageBox(caption, text, type);
}

bool StagerPolicy::OnDialog(const std::string& templ, HWND hdlg) {
  // Stages are kept per dialog window; a window not seen before starts at 0 through operator[].
  int& stage = stages_[hdlg];
  if (templ == "INSTALLDIR") return InstallDir(hdlg, &stage);
  if (templ == "SELECTFILES") return SelectFiles(hdlg, &stage);
  if (templ == "INSERTDISK") return InsertDisk(hdlg, &stage);
  // STARTUPINFO, FILECOPY and ICONADD work on their own timers.
  return false;
}

bool StagerPolicy::InstallDir(HWND hdlg, int* stage) {
  if (giving_up_) return GiveUp(hdlg, reason_);
  HWND edit = GetDlgItem(hdlg, kPathEdit);
  // The stage is read, then raised: 0 types the destination, 1 presses OK, anything later means
  // the dialog came back.
  switch ((*stage)++) {
    case 0:
      if (!options_.dest.empty() && edit) {
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
        return win16::input::TypeText(options_.dest.c_str());
      }
      // Without a destination OK is pressed at once and the stage jumps to 2, so a return of the
      // dialog gives up.
      ++*stage;
      NoteAnswer("INSTALLDIR", "Ok with " + win16::input::Text(edit));
      return win16::input::Click(GetDlgItem(hdlg, IDOK));
    case 1:
      NoteAnswer("INSTALLDIR", "Ok with " + win16::input::Text(edit));
      return win16::input::Click(GetDlgItem(hdlg, IDOK));
    default:
      // Still here after OK: the destination was refused or not made.
      return GiveUp(hdlg, "the destination " + win16::input::Text(edit) +
                              " was refused or could not be created");
  }
}

bool StagerPolicy::SelectFiles(HWND hdlg, int* stage) {
  if (giving_up_) return GiveUp(hdlg, reason_);
  HWND list = GetDlgItem(hdlg, kAvailableList);
  HWND install = GetDlgItem(hdlg, IDOK);
  // Stage 0 finds the lines to select, 1 selects one line per turn and then presses Add >>, 2
  // presses Install, and 3 means the dialog outlived Install.
  if (*stage == 0) {
    *stage = 1;
    pending_lines_.clear();
    std::vector<std::string> lines = win16::input::ListLines(list);
    if (options_.components == "all") {
      HWND add_all = GetDlgItem(hdlg, 105);
      if (win16::input::Enabled(add_all)) {
        *stage = 2;  // Add All does it in one go
        NoteAnswer("SELECTFILES", "Add All");
        return win16::input::Click(add_all);
      }
      for (int i = 0; i < static_cast<int>(lines.size()); i++) pending_lines_.push_back(i);
    } else if (options_.components != "required") {
      for (const std::string& name : ComponentNames(options_.components)) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
          return Lower(LineName(line)) == Lower(name);
        });
        if (it == lines.end()) return GiveUp(hdlg, "no component named \"" + name + "\" in the list");
        int index = static_cast<int>(it - lines.begin());
        // A component named twice is selected once.
        if (std::find(pending_lines_.begin(), pending_lines_.end(), index) == pending_lines_.end())
          pending_lines_.push_back(index);
      }
    }
    if (pending_lines_.empty()) *stage = 2;
  }
  if (*stage == 1) {
    if (!pending_lines_.empty()) {
      int index = pending_lines_.front();
      pending_lines_.erase(pending_lines_.begin());
      // The list's lines are read again here to name the line in the note.
      NoteAnswer("SELECTFILES", "select " + LineName(win16::input::ListLines(list)[index]));
      return win16::input::ClickListLine(list, index);
    }
    *stage = 2;
    NoteAnswer("SELECTFILES", "Add >>");
    return win16::input::Click(GetDlgItem(hdlg, 104));
  }
  if (*stage == 2) {
    *stage = 3;
    // A disabled Install is taken to mean nothing is selected; the run then gives up rather than
    // wait.
    if (!win16::input::Enabled(install))
      return GiveUp(hdlg, "nothing is selected to install (components: " + options_.components + ")");
    NoteAnswer("SELECTFILES", "Install");
    return win16::input::Click(install);
  }
  return GiveUp(hdlg, "the selection dialog is still up after Install");
}

bool StagerPolicy::InsertDisk(HWND hdlg, int* stage) {
  if (giving_up_) return GiveUp(hdlg, reason_);
  // On later turns at the same prompt the disk is already in, so only OK is pressed.
  if (*stage > 0) {
    NoteAnswer("INSERTDISK", "Ok with " + win16::input::Text(GetDlgItem(hdlg, kPathEdit)));
    return win16::input::Click(GetDlgItem(hdlg, IDOK));
  }
  *stage = 1;
  std::string label = win16::input::Text(GetDlgItem(hdlg, kDiskLabel));
  std::string path = win16::input::Text(GetDlgItem(hdlg, kPathEdit));
  // The drive comes from the path shown: "B:\" gives B, and a path without a colon gives A.
  char drive = (path.size() >= 2 && path[1] == ':') ? static_cast<char>(std::toupper(path[0])) : 'A';
  int wanted = -1;
  for (int i = 0; i < static_cast<int>(disks_.size()); i++)
    if (!label.empty() && disks_[i].label == label) wanted = i;
  if (wanted < 0) wanted = current_disk_ + 1;  // a disk without a known label: the next one
  if (wanted >= static_cast<int>(disks_.size()))
    return GiveUp(hdlg, "Setup asks for the disk \"" + label + "\", which is not among the --disk folders");
  // The check compares against the disk chosen at the previous prompt, which is set below.
  if (wanted == last_prompt_disk_)
    return GiveUp(hdlg, "Setup asks again for the disk \"" + label +
                            "\" right after it was inserted: a file it needs is missing from " +
                            disks_[wanted].host_dir);
  if (!MachineDriveIsRemovable(drive))
    return GiveUp(hdlg, std::string("Setup asks for a disk in drive ") + drive + ":, which takes no disk");
  NoteAnswer("INSERTDISK", "insert disk " + std::to_string(wanted + 1) + " \"" + label + "\" into " +
                                std::string(1, drive) + ":");
  // The disk goes in before OK is pressed, so Setup finds its files when it checks.
  MachineInsertDisk(drive, disks_[wanted].host_dir.c_str());
  current_disk_ = wanted;
  last_prompt_disk_ = wanted;
  if (path.size() < 2 || path[1] != ':') {
    HWND edit = GetDlgItem(hdlg, kPathEdit);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
    win16::input::TypeText("A:\\");
    return true;  // OK on the next turn
  }
  NoteAnswer("INSERTDISK", "Ok with " + path);
  return win16::input::Click(GetDlgItem(hdlg, IDOK));
}

}  // namespace launcher
