/*
 * script_reader.h - reads SETUP.INF one section, one line, one field at a time.
 *
 * The reader knows nothing of what the sections mean. For one section the
 * caller does:
 *
 *     sectionBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SECTION_BLOCK_SIZE);
 *     LoadSection("apps");
 *     lineCursor = (char*)GlobalLock(sectionBlock);
 *     while (NextLine()) {
 *       WORD pos = 0;
 *       NextField(field1, sizeof field1, &pos); ...
 *     }
 *     GlobalUnlock(sectionBlock); GlobalFree(sectionBlock); sectionBlock = 0;
 *
 * Because sectionBlock is zero-filled, a section that is not found yields no
 * lines. The script is opened and closed by every LoadSection call: the
 * handle is 0 again when it returns.
 */
#ifndef STAGER_SCRIPT_SCRIPT_READER_H
#define STAGER_SCRIPT_SCRIPT_READER_H

#include <windows.h>

#define READ_CHUNK_SIZE 8192      /* bytes read from SETUP.INF at a time */
#define READ_BLOCK_SIZE 8194      /* one chunk, its NUL, one spare byte */
#define SECTION_TEXT_MAX 32768    /* a section's text, of which the last byte is dropped */
#define SECTION_BLOCK_SIZE 32769  /* the text and its NUL */
#define LINE_MAX_CHARS 255        /* longer lines are cut */
#define HEADER_MAX_CHARS 79       /* longer header names are cut */

extern HFILE scriptFile;        /* open SETUP.INF; 0 when closed */
extern HGLOBAL readBlock;       /* 8194 bytes while the script is open; 0 otherwise */
extern HGLOBAL sectionBlock;    /* 32769 bytes, reserved by the caller around a section */
extern char* lineCursor;        /* where NextLine continues in the locked sectionBlock */
extern char lineBuffer[256];    /* the current line, at most 255 characters */

/* Opens SETUP.INF (bare name, OpenFile's search) and reserves readBlock;
   when already open, seeks back to the start. */
void OpenScript(void);

/* Frees readBlock and closes the file; both handles become 0. */
void CloseScript(void);

/* Reads up to `count` bytes, stores a NUL right after them and returns how
   many were read (0 at the end of the file or on a read error). `buffer`
   holds at least count + 1 bytes. */
UINT ReadChunk(HFILE file, char* buffer, UINT count);

/* 1 for tab, line feed, carriage return and space, else 0. */
int IsBlank(char c);

/* Moves *pos over blanks and over comment lines (a ';' right after a line
   feed up to the next carriage return), within the `count` valid bytes of
   `text` (text[count] is NUL). */
void SkipBlanks(UINT* pos, UINT count, const char* text);

/* Fills sectionBlock with the text of the first section whose header
   matches `name` (see script_reader.cpp), or leaves it unchanged when none
   does. Locks and unlocks sectionBlock itself. */
void LoadSection(LPCSTR name);

/* Copies the next line of the section at lineCursor into lineBuffer (cut at
   255 characters) and returns 1, or returns 0 when there are no more. */
int NextLine(void);

/* Copies the next double-quoted field of lineBuffer after *pos into `out`
   (outSize bytes, cut to fit; empty when the line has no more fields) and
   moves *pos past it. Returns the field's whole length, so that a result of
   outSize or more tells the caller the field was cut. */
int NextField(char* out, int outSize, WORD* pos);

#endif /* STAGER_SCRIPT_SCRIPT_READER_H */
