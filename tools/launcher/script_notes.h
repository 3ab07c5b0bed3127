// script_notes.h - a scripted user's actions in the transcript.
//
// The script device acts on the dialogs but notes nothing of its own (the
// message boxes note their answers themselves). This device sits in front
// of it and adds an "answer" entry for each step that acted on a dialog
// (type, key, click, select, insert-disk), naming the dialog it acted on,
// so that a scripted run reads like an unattended one.
#ifndef LAUNCHER_SCRIPT_NOTES_H_
#define LAUNCHER_SCRIPT_NOTES_H_

#include <string>
#include <vector>

#include <win16/input.h>

namespace launcher {

class ScriptNotes : public win16::InputDevice {
 public:
  // script: not owned, loaded from `text` (the same text, so that the
  // steps line up).
  ScriptNotes(win16::ScriptDevice* script, const std::string& text);
  win16::InputStep Step(bool stuck) override;

 private:
  win16::ScriptDevice* script_;
  std::vector<std::string> steps_;  // the script's action lines, in order
};

}  // namespace launcher

#endif  // LAUNCHER_SCRIPT_NOTES_H_
