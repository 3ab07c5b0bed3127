/*
 * host/write_behind.h - the platform's disk cache for writes, private side.
 *
 * Small writes that follow one another into one host file are gathered and
 * handed to the host in large writes, as a disk cache of the time did for
 * DOS programs writing a few kilobytes at a time. Room on the host disk is
 * reserved before a write is gathered, so a disk that is full still fails
 * the write that does not fit, at the time it is made. Every other host
 * file operation first hands the gathered bytes to the host (hostfs.cpp),
 * so nothing can see a file without them.
 */
#ifndef WIN16_HOST_WRITE_BEHIND_H
#define WIN16_HOST_WRITE_BEHIND_H

#include <sys/stat.h>

#include <cstdint>

namespace win16 {

// Takes a write of `bytes` at fd's current position. True when it was
// gathered (*result: the byte count, or -1 when an earlier gathered write
// of fd failed); false when the caller must write it to the host itself,
// which is then safe: nothing gathered is left for any file.
bool WriteBehindTake(int fd, const void* buffer, int64_t bytes, int64_t* result);

// Hands everything gathered to the host. A failure stays with its file and
// is reported by its next write or its close.
void WriteBehindFlush();

// Hands over what is gathered for the file fd is open on (through any
// descriptor), before fd is read, sought, sized or truncated.
void WriteBehindFlushFor(int fd);

// Tells the cache which file a descriptor just opened is on (its fstat).
void WriteBehindOpened(int fd, const struct stat& st);

// Before fd is closed: flushes it, gives back room reserved past its end
// and forgets it. False when a gathered write of fd could not be made.
bool WriteBehindRelease(int fd);

// Bytes gathered and not yet handed to the host (for tests).
int64_t WriteBehindPending();

}  // namespace win16

#endif  // WIN16_HOST_WRITE_BEHIND_H
