/*
 * script_reader.cpp - the SETUP.INF reader.
 *
 * SETUP.INF as read here: 8-bit text with DOS line ends. A line ends at a
 * carriage return; the line feed after it is skipped as a blank (a line feed
 * alone does not end a line). A section starts with '[' name ']'; its text
 * runs from just after the ']' to the next '[' met outside a comment line,
 * or to the end of the file. A comment line starts with ';' (while headers
 * are looked for, only a ';' right after a line feed counts). Fields are
 * written in double quotes; anything between them is ignored, and a field
 * without its closing quote runs to the end of the line.
 *
 * A header matches a request when each of its characters equals the
 * request's character at the same place, both in upper case: so [app]
 * answers a request for "apps", and [] answers any request. The first match
 * in the file wins. File offsets are 16-bit on the original, so a header
 * must end within the first 65535 bytes of the file.
 */
#include "script/script_reader.h"

#include "script/setup_tables.h"

HFILE scriptFile = 0;
HGLOBAL readBlock = 0;
HGLOBAL sectionBlock = 0;
char* lineCursor = 0;
char lineBuffer[256];

static OFSTRUCT scriptOf;

void OpenScript(void) {
  if (scriptFile) {
    _llseek(scriptFile, 0, 0);
    return;
  }
  readBlock = GlobalAlloc(GMEM_MOVEABLE, READ_BLOCK_SIZE);
  if (!readBlock) return;
  HFILE file = OpenFile("SETUP.INF", &scriptOf, OF_READ);
  if (file == HFILE_ERROR) {
    GlobalFree(readBlock);
    readBlock = 0;
    return;
  }
  scriptFile = file;
}

void CloseScript(void) {
  if (!scriptFile) return;
  if (readBlock) GlobalFree(readBlock);
  _lclose(scriptFile);
  readBlock = 0;
  scriptFile = 0;
}

UINT ReadChunk(HFILE file, char* buffer, UINT count) {
  int got = _lread(file, buffer, count);
  if (got < 0 || (UINT)got > count) got = 0;  // a read error ends the data
  buffer[got] = '\0';
  return (UINT)got;
}

int IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void SkipBlanks(UINT* pos, UINT count, const char* text) {
  UINT p = *pos;
  for (;;) {
    if (p < count && text[p] == '\r') {
      p++;
      if (p < count && text[p] == '\n') p++;
    }
    if (p == 0 || p >= count) break;
    if (text[p - 1] == '\n' && text[p] == ';') {
      // A comment line: up to just past its carriage return.
      while (p < count && text[p - 1] != '\r') p++;
      continue;
    }
    if (!IsBlank(text[p])) break;
    p++;
  }
  *pos = p;
}

/* Header names compare in upper case, ASCII letters only. */
static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

static int HeaderMatches(const char* header, LPCSTR name) {
  for (int i = 0; header[i]; i++) {
    if (!name[i] || UpperAscii(header[i]) != UpperAscii(name[i])) return 0;
  }
  return 1;
}

/* Copies the section that starts at file offset `offset` into sectionBlock
   and cuts it at the next header; the last byte read is dropped when there
   is none. */
static void CopySection(LONG offset) {
  if (_llseek(scriptFile, offset, 0) != offset) return;
  char* text = (char*)GlobalLock(sectionBlock);
  if (!text) return;
  UINT m = ReadChunk(scriptFile, text, SECTION_TEXT_MAX);
  UINT p = 0;
  int cut = 0;
  while (p < m) {
    SkipBlanks(&p, m, text);
    if (p + 2 >= m) break;
    if (text[p] == '[') {
      text[p] = '\0';
      cut = 1;
      break;
    }
    p++;
  }
  if (!cut && m >= 1) text[m - 1] = '\0';
  GlobalUnlock(sectionBlock);
}

void LoadSection(LPCSTR name) {
  OpenScript();
  if (!scriptFile) return;
  char* chunk = (char*)GlobalLock(readBlock);
  if (!chunk) {
    CloseScript();
    return;
  }
  char header[HEADER_MAX_CHARS + 1];
  LONG chunksBefore = 0;  // whole chunks read before the one in `chunk`
  UINT n = ReadChunk(scriptFile, chunk, READ_CHUNK_SIZE);
  UINT j = 0;
  int loaded = 0;
  while (j < n && !loaded) {
    SkipBlanks(&j, n, chunk);
    if (j >= n) {
      n = ReadChunk(scriptFile, chunk, READ_CHUNK_SIZE);
      chunksBefore++;
      j = 0;
      if (n == 0) break;
    }
    if (chunk[j] == '[') {
      j++;
      UINT len = 0;
      int closed = 0;
      for (;;) {
        if (j >= n) {
          if (n < READ_CHUNK_SIZE) break;  // the file ends inside the name
          n = ReadChunk(scriptFile, chunk, READ_CHUNK_SIZE);
          chunksBefore++;
          j = 0;
          if (n == 0) break;
          continue;
        }
        if (chunk[j] == ']') {
          closed = 1;
          break;
        }
        if (len < HEADER_MAX_CHARS) header[len++] = chunk[j];  // longer names are cut
        j++;
      }
      header[len] = '\0';
      if (closed && HeaderMatches(header, name)) {
        CopySection(chunksBefore * READ_CHUNK_SIZE + (LONG)j + 1);
        loaded = 1;
      }
      if (!closed) break;
    }
    j++;
  }
  GlobalUnlock(readBlock);
  CloseScript();
}

int NextLine(void) {
  if (!lineCursor) return 0;
  for (;;) {
    while (*lineCursor && IsBlank(*lineCursor)) lineCursor++;
    if (!*lineCursor) return 0;
    if (*lineCursor != ';') break;
    while (*lineCursor && *lineCursor != '\r') lineCursor++;
  }
  const char* start = lineCursor;
  while (*lineCursor && *lineCursor != '\r') lineCursor++;
  CopyTextPart(lineBuffer, sizeof lineBuffer, start, (int)(lineCursor - start));  // longer lines are cut
  return 1;
}

int NextField(char* out, int outSize, WORD* pos) {
  if (outSize > 0) out[0] = '\0';
  WORD p = *pos;
  if (p > LINE_MAX_CHARS) p = LINE_MAX_CHARS;
  while (lineBuffer[p] && lineBuffer[p] != '"') p++;
  if (!lineBuffer[p]) {
    *pos = p;
    return 0;
  }
  p++;
  WORD start = p;
  while (lineBuffer[p] && lineBuffer[p] != '"') p++;
  int len = p - start;
  CopyTextPart(out, outSize, lineBuffer + start, len);
  if (lineBuffer[p] == '"') p++;
  *pos = p;
  return len;
}
