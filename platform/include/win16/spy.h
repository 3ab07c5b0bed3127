/*
 * win16/spy.h - the message spy: a test control that records what chosen
 * windows receive, in order, and compares it with an expected sequence.
 *
 * Recorded are the calls of a watched window's procedure: messages sent to
 * it (SendMessage and the system's own sends) and messages dispatched to it
 * from its queue (posted). For tests; STAGER and KESDBMS never call this.
 */
#ifndef WIN16_SPY_H
#define WIN16_SPY_H

#include <string>

#include "win16/types.h"

WIN16_API_BEGIN

/* Sent or posted, as the spy saw it. */
enum SpyHow { kSpySent = 1, kSpyPosted = 2 };

struct SpyEntry {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  int how;                  /* kSpySent or kSpyPosted */
};

/* Flags of an expected entry. */
enum SpyMatch {
  kSpyAnyWParam = 0x01,     /* wParam not compared */
  kSpyAnyLParam = 0x02,     /* lParam not compared */
  kSpyAnyHow = 0x04,        /* sent or posted, either */
  kSpyOptional = 0x08       /* may be missing from the actual sequence */
};

struct SpyExpect {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  int how;                  /* kSpySent, kSpyPosted (ignored with kSpyAnyHow) */
  int flags;                /* SpyMatch bits */
};

/* Starts watching a window (and, with children TRUE, every window made
   later as its descendant). hwnd 0 with children TRUE watches every
   window, those made later included. Recording starts empty. */
void SpyWatch(HWND hwnd, BOOL children);
/* Only messages in this list are kept (count 0: every message). */
void SpyFilter(const UINT* msgs, int count);
/* Drops every watched window, the filter and the record. */
void SpyReset(void);
/* Forgets what was recorded; keeps watching. */
void SpyClear(void);
int SpyCount(void);
/* Entry i, or an entry with hwnd 0 out of range. */
SpyEntry SpyGet(int i);
/* Compares the record with `expected`. On a difference, `report` (when not
   NULL) receives the position, the expected entry and the whole actual
   sequence, one entry a line, with message names. */
bool SpyCompare(const SpyExpect* expected, int count, std::string* report);
/* Name of a message number ("WM_COMMAND", "LB_ADDSTRING", or "0x0401"). */
const char* SpyMessageName(UINT msg);

WIN16_API_END

#endif /* WIN16_SPY_H */
