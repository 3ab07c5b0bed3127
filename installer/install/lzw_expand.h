/*
 * lzw_expand.h - expands a file stored LZW-compressed on the distribution disk.
 *
 * The stream format is described at the top of lzw_expand.cpp. The string
 * table (prefixTable, suffixTable, codeTable) is reserved and locked once for
 * the whole run by the start-up code, which points these globals at it; the input
 * and output buffers are the two halves of copyBuffer (file_place.h).
 */
#ifndef STAGER_INSTALL_LZW_EXPAND_H
#define STAGER_INSTALL_LZW_EXPAND_H

#include <windows.h>

#define LZW_TABLE_ENTRIES 18041   /* entries of prefixTable and suffixTable */
#define LZW_CLEAR_CODE 256        /* restart at 9 bits; a literal follows */
#define LZW_END_CODE 257          /* the stream ends here */
#define LZW_FIRST_CODE 258        /* first string code after a clear */
#define LZW_MAX_CODE 16383        /* highest string code (14 bits) */
#define LZW_MIN_BITS 9
#define LZW_MAX_BITS 14
#define DECODE_STACK_SIZE 4000    /* longest string one code may stand for */
#define LZW_IN_CHUNK 8192         /* compressed bytes read at a time */
#define LZW_OUT_BLOCK 8191        /* expanded bytes written at a time */

extern WORD* prefixTable;  /* 18041 entries: the string of each code without its last byte */
extern BYTE* suffixTable;  /* 18041 entries: the last byte of each code's string */
/* 18041 entries: where each code's string starts in the output (the byte
   count modulo 65536), kept by the expander, which takes each string's
   length from it and copies recent strings from the output half. It is
   reserved and locked with the other two; while it is 0, every string is
   gathered in decodeStack first (same bytes, slower). */
extern WORD* codeTable;
extern BYTE decodeStack[DECODE_STACK_SIZE]; /* one code's string, gathered in reverse */

/* Expands sourcePath (whose last character it turns into '$' first: the
   compressed file's name on the disk) into destPath, created or truncated.
   Returns 1 when the whole stream up to its end code was expanded and
   written, else 0 with setupState.copyError: 0 when the source could not be
   opened (or a close failed), 1 when the destination could not be created
   or written, or the stream is unreadable, cut short or corrupt. A failed
   expansion leaves the partly written destination in place. Fails with
   copyError 1 when the string table has not been reserved. */
int ExpandFile(char* sourcePath, LPCSTR destPath);

/* The next code of the current width from the source file. */
WORD ReadCode(HFILE source);

/* The next byte of the compressed file; *failed is set on a read error. */
BYTE GetByte(HFILE source, int* failed);

/* Adds a byte to the output, writing a full 8191-byte block. 1 when a write
   failed, else 0. */
int PutByte(HFILE dest, BYTE b);

/* Writes the string of `code` at `place` onwards in reverse and returns the
   place of its first byte (the last one written), or 0 when the string
   does not fit decodeStack ("Error during code expansion" is shown). */
BYTE* ExpandCode(BYTE* place, WORD code);

#endif /* STAGER_INSTALL_LZW_EXPAND_H */
