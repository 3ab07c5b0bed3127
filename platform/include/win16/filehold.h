/*
 * win16/filehold.h - files a library keeps as its own between its
 * operations: the platform's own calls, not of the original API.
 *
 * A library that opens and closes a file within every operation (KESDBMS
 * and its database files) holds the file from the moment it takes it until
 * it lets it go. Meanwhile no other host process can open it for writing,
 * create it anew or delete it: OpenFile fails with DOS error 32 (sharing
 * violation), as SHARE answered on the original platform; reading stays
 * allowed. The holding process opens the file as before. OpenFile's share
 * modes (OF_SHARE_EXCLUSIVE, OF_SHARE_DENY_WRITE, OF_SHARE_DENY_READ) are
 * honoured the same way for as long as their handle is open.
 */
#ifndef WIN16_FILEHOLD_H
#define WIN16_FILEHOLD_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* OFSTRUCT.nErrCode of an open that another process's hold or share mode
   refuses. */
#define DOSERR_SHARING_VIOLATION 32

/* 1 held (a file already held by this process counts once more); 0 when
   the file is missing or another process holds it or has it open with a
   share mode that denies writing. */
BOOL FileHold(LPCSTR fileName);
/* Lets one hold go; the file is free with the last. DesktopClose lets
   every hold of the process go, and so does the end of the process. */
void FileRelease(LPCSTR fileName);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_FILEHOLD_H */
