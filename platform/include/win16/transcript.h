/*
 * win16/transcript.h - what a person would have seen and answered, in order.
 *
 * The transcript is one ordered list of entries per process. Each entry has
 * a kind and ordered key/value text fields. Kinds in use:
 *
 *   "dialog"      a dialog came up           (template, caption)
 *   "messagebox"  a message box came up      (caption, text, icon, buttons)
 *   "answer"      the user's answer          (to, answer)
 *   "beep"        MessageBeep                (type)
 *   "disk"        a disk was put in or out   (drive, dir)
 *   "screenshot"  a screenshot was saved     (file)
 *   "critical"    the critical-error box     (drive, text, answer)
 *   "fatal"       FatalAppExit               (task, text)
 *   "exec"        WinExec started something  (program, path, args, how)
 * and any other kind a caller needs. Texts are copied; nothing is cut.
 *
 * DesktopOpen clears the transcript. For host programs and tests; STAGER
 * and KESDBMS never call this.
 */
#ifndef WIN16_TRANSCRIPT_H
#define WIN16_TRANSCRIPT_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Adds an entry: kind, then key, value, key, value, ..., ending with a NULL
   key. A NULL value is stored as "". Returns the entry's index. */
int TranscriptAdd(const char* kind, ...);
/* The same with arrays of `count` keys and values. */
int TranscriptAddFields(const char* kind, int count, const char* const* keys,
                        const char* const* values);

int TranscriptCount(void);
void TranscriptClear(void);

/* Entry i (0-based). NULL / 0 for an index out of range. */
const char* TranscriptKind(int i);
int TranscriptFieldCount(int i);
const char* TranscriptFieldKey(int i, int field);
const char* TranscriptFieldValue(int i, int field);
/* Value of the first field named key in entry i, NULL when it has none. */
const char* TranscriptGet(int i, const char* key);
/* Index of the first entry at or after `from` with that kind, -1 when none. */
int TranscriptFind(const char* kind, int from);

/* Entry i as one plain-text line, without a line end:
       messagebox: caption="Setup" text="Installation Complete!"
   (quotes, backslashes and control characters in values escaped as in C),
   and as one JSON object:
       {"kind":"messagebox","caption":"Setup","text":"Installation Complete!"}
   Both store at most size - 1 characters and a NUL, and return the full
   length (as snprintf does); -1 for an index out of range. */
int TranscriptFormatText(int i, char* buffer, int size);
int TranscriptFormatJson(int i, char* buffer, int size);

/* Writes every entry to a host file, one line each, CR-less. 1/0. */
BOOL TranscriptWriteText(const char* hostPath);
BOOL TranscriptWriteJsonLines(const char* hostPath);

/* Called after each entry is added (NULL removes it): for a launcher that
   prints the transcript as it grows. */
typedef void (*TranscriptListener)(int index);
void TranscriptSetListener(TranscriptListener listener);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_TRANSCRIPT_H */
