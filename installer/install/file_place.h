/*
 * file_place.h - puts one file of the package onto the hard disk.
 *
 * PlaceFile applies the entry's replace rule (copy mode), copies the file in
 * 16384-byte blocks or has it expanded (lzw_expand.h), records the program
 * to start at the end and writes the file-type associations to WIN.INI.
 *
 * Names on the distribution disk: a compressed file has the last character
 * of its name replaced by '$' (APP.EXE is stored as APP.EX$); an
 * uncompressed file keeps its own name under copy mode V and carries the
 * '$' name under W, X and Y.
 *
 *   V  overwrite whatever is there
 *   W  delete every copy found (destination, then the search path), copy
 *   X  if a copy exists ask "May setup replace the following file?";
 *      Yes: delete every copy and copy; No: skip
 *   Y  if a copy exists say "File already exists.  File NOT replaced." and skip
 *   Z  delete every copy found; never copy
 *
 * After a failure, setupState.copyError tells the caller which side failed:
 * 0 the source (ask for the disk), 1 the destination (report and stop).
 */
#ifndef STAGER_INSTALL_FILE_PLACE_H
#define STAGER_INSTALL_FILE_PLACE_H

#include <windows.h>

#define COPY_BUFFER_SIZE 16384    /* one plain-copy block; two expander halves */
#define PLACE_PATH_SIZE 260       /* composed source and destination paths */

extern char copyBuffer[COPY_BUFFER_SIZE];

/* Places `fileName` from sourceDir into destDir under `copyMode` ('V' ...
   'Z'). 1 when the file was placed or its copy mode skipped it, else 0 with
   copyError. A file name that is not a plain name (holds '\', '/' or ':',
   or is "." or ".."), a source or destination path with a ".." component,
   or a path too long for its buffer is refused with copyError 1 before
   anything is written. A copy that cannot be deleted (read-only file or
   drive) fails with copyError 1. */
int PlaceFile(LPCSTR sourceDir, LPCSTR destDir, LPCSTR fileName, WORD compressed,
              char copyMode, WORD runAtEnd);

/* Copies sourcePath to destPath (created or truncated). 1 or 0 with
   copyError; a partly written destination stays. */
int CopyPlainFile(LPCSTR sourcePath, LPCSTR destPath);

/* 1 when dir\name exists; else 2 when OpenFile's search for the bare name
   finds it (current directory, Windows directory, system directory, the
   program's directory, the PATH) on a fixed disk; else 0. A copy the search
   finds first on a removable drive (the distribution disk Setup runs from)
   is no older copy: the answer is 0. */
int FindExisting(LPCSTR dir, LPCSTR name);

/* 1 when `text` may stand as an extension in WIN.INI's [extensions]: one
   to three characters that DOS takes in a file name (no blank, dot,
   control character or any of "\/[]:|<>+=;,*?). PlaceFile writes no
   association for a row whose extension is not one. */
int IsExtensionName(LPCSTR text);

/* Deletes the file that OpenFile's search finds for `name`, at the full path
   it reports. Returns OpenFile's result: HFILE_ERROR (-1) when nothing was
   found or deleted. */
HFILE DeleteFoundFile(LPCSTR name);

#endif /* STAGER_INSTALL_FILE_PLACE_H */
