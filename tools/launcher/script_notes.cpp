// script_notes.cpp - notes each scripted action against the dialog it
// acted on.
#include "launcher/script_notes.h"

#include <strings.h>

#include <sstream>

#include <windows.h>
#include <win16/transcript.h>

namespace launcher {
namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Steps whose effect no other entry records.
bool Noted(const std::string& step) {
  for (const char* verb : {"type ", "key ", "click ", "select ", "insert-disk "})
    if (!strncasecmp(step.c_str(), verb, std::string(verb).size())) return true;
  return false;
}

}  // namespace

// The script device's own reading: one step per line that is neither blank
// nor a '#' comment.
ScriptNotes::ScriptNotes(win16::ScriptDevice* script, const std::string& text) : script_(script) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string step = Trim(line);
    if (!step.empty() && step[0] != '#') steps_.push_back(step);
  }
}

win16::InputStep ScriptNotes::Step(bool stuck) {
  HWND fg = win16::input::Foreground();
  std::string to = fg ? win16::input::DialogTemplate(fg) : "";
  if (to.empty() && fg) to = win16::input::Text(fg);
  size_t before = script_->remaining();
  win16::InputStep result = script_->Step(stuck);
  size_t after = script_->remaining();
  for (size_t done = before; done > after; done--) {
    size_t index = steps_.size() - done;
    if (index < steps_.size() && Noted(steps_[index]))
      TranscriptAdd("answer", "to", to.c_str(), "answer", steps_[index].c_str(), (const char*)nullptr);
  }
  return result;
}

}  // namespace launcher
