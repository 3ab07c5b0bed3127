// message_sequence.h - message-sequence checks through the spy.
//
// A MessageSequence watches windows (SpyWatch) for its life and compares
// what they received, in order, with an expected list; on a difference the
// failure shows the expected list and the whole actual sequence, with
// message names, side by side. Test code only.
//
//   MessageSequence seq;
//   seq.Watch(frame, TRUE);
//   ... the calls under test ...
//   EXPECT_TRUE(seq.Matches({Sent(frame, WM_ACTIVATE), Optional(Sent(0, WM_NCPAINT))}));
//
// An expected entry with hwnd 0 matches any window.
#ifndef TESTSUPPORT_MESSAGE_SEQUENCE_H_
#define TESTSUPPORT_MESSAGE_SEQUENCE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win16/spy.h"
#include "windows.h"

namespace testsupport {

// A message sent to hwnd, its parameters not compared.
SpyExpect Sent(HWND hwnd, UINT msg);
// A message sent to hwnd with these parameters.
SpyExpect Sent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Same, only the wParam compared.
SpyExpect SentW(HWND hwnd, UINT msg, WPARAM wParam);
// A message posted to hwnd (taken from its queue), parameters not compared.
SpyExpect Posted(HWND hwnd, UINT msg);
SpyExpect Posted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sent or posted, parameters not compared.
SpyExpect Any(HWND hwnd, UINT msg);
// The entry may be missing.
SpyExpect Optional(SpyExpect e);

class MessageSequence {
 public:
  // Starts empty, watching nothing; only the messages in `only` are kept
  // (empty: every message).
  explicit MessageSequence(const std::vector<UINT>& only = {});
  ~MessageSequence();
  MessageSequence(const MessageSequence&) = delete;
  MessageSequence& operator=(const MessageSequence&) = delete;

  // Watches hwnd (and, with children, the windows made later under it).
  void Watch(HWND hwnd, BOOL children = FALSE);
  // Forgets what was recorded, keeps watching.
  void Clear();
  // What was recorded, one "WM_NAME to 0x1234 (sent) w=.. l=.." a line.
  std::string Actual() const;
  // The names of the messages recorded, in order.
  std::vector<std::string> Names() const;
  // The names of the messages hwnd received, in order.
  std::vector<std::string> NamesTo(HWND hwnd) const;

  // The record equals `expected` (optional entries may be missing).
  ::testing::AssertionResult Matches(const std::vector<SpyExpect>& expected) const;
  // The expected entries appear in the record in this order, with
  // anything between them.
  ::testing::AssertionResult Contains(const std::vector<SpyExpect>& expected) const;

 private:
  std::vector<UINT> filter_;
};

}  // namespace testsupport

#endif  // TESTSUPPORT_MESSAGE_SEQUENCE_H_
