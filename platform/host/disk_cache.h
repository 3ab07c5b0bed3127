/*
 * host/disk_cache.h - the platform's disk cache, private side.
 *
 * DOS programs read and write a few kilobytes at a time; a disk cache of
 * the time turned that into large transfers, and so does this one.
 *
 * Writes: small writes that follow one another into one host file are
 * gathered and handed to the host in large writes, while the host disk has
 * room to spare; near a full disk they go straight, so the write that does
 * not fit fails at the time it is made. Every other host
 * operation on the same file, and every operation by name, first hands the
 * gathered bytes to the host (hostfs.cpp), so nothing can see the file
 * without them.
 *
 * Reads: small reads from one host file are served from a large read made
 * ahead. Writing or truncating that file through any descriptor, or moving
 * its position, drops what was read ahead and puts the descriptor's
 * position back where the program's reads left it.
 *
 * Each descriptor opened through hostfs is known by the file it is on
 * (device and inode), so working on another file leaves both alone.
 */
#ifndef WIN16_HOST_DISK_CACHE_H
#define WIN16_HOST_DISK_CACHE_H

#include <sys/stat.h>

#include <cstdint>

namespace win16 {

// Tells the cache which file a descriptor just opened is on (its fstat),
// and whether it may be written. A file opened afresh (truncated) drops
// what was read ahead from it. Writes through a descriptor opened for
// reading go straight to the host, which refuses them.
void DiskCacheOpened(int fd, const struct stat& st, bool writable, bool truncated);

// Before fd is closed: flushes it and forgets it. False when a gathered
// write of fd could not be made.
bool DiskCacheRelease(int fd);

// ---- Writes --------------------------------------------------------------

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

// Bytes gathered and not yet handed to the host (for tests).
int64_t WriteBehindPending();

// Tests: the free bytes the host disk is taken to have; -1 asks the host.
void DiskCacheSetHostRoom(int64_t bytes);

// ---- Reads ---------------------------------------------------------------

// Takes a read of `bytes` at fd's current position. True when it was
// served (*result: bytes read, fewer at the end of the file, or -1); false
// when the caller must read from the host itself, which is then safe. A
// large read that starts within what was read ahead gets those bytes
// first: *result is then how many of them are at the front of buffer, and
// the caller reads the rest from the host, where fd stands after them.
bool ReadAheadTake(int fd, void* buffer, int64_t bytes, int64_t* result);

// Moves fd's position within what was read ahead from it (whence 0 from
// the start, 1 from the current position). True when it could (*result:
// the new position); false when the caller must seek on the host, after
// ReadAheadDropFor.
bool ReadAheadSeek(int fd, int64_t offset, int whence, int64_t* result);

// Before fd is written, truncated or sought: drops what was read ahead
// from its file and puts the reading descriptor's position back.
void ReadAheadDropFor(int fd);

// Bytes read ahead and not yet taken by the program (for tests).
int64_t ReadAheadHeld();

// ---- What was written -----------------------------------------------------
//
// A file created empty and then written from its first byte to its last
// through one descriptor, with nothing else done to it through the
// platform, is hashed (XXH3, 64 bits) on the way while the install log
// records, and the hash is kept at
// its close with the file's identity, size and times. The install log asks
// for it instead of reading the file back; any change since (a write, a
// truncation, a rename, new times) changes the file's change time or size,
// and the log then reads the file as before.

// Whether files are hashed as they are written: only while the install
// log records (change_log.cpp), which is when their hashes are asked for.
void WrittenHashWanted(bool on);

// Takes a write of `bytes` at fd's position, of which `written` were
// written (HostWrite).
void WrittenHashAdd(int fd, const void* buffer, int64_t bytes, int64_t written);

// fd was sought to `position`, read, or truncated: its bytes are no longer
// known to follow one another from the start (position -1: always so).
void WrittenHashMoved(int fd, int64_t position);

// The hash of the file whose fstat is `st`, when it was kept at a close and
// the file is unchanged since; false otherwise.
bool WrittenHashOf(const struct stat& st, uint64_t* hash);

// Hashes given by WrittenHashOf (for tests).
int64_t WrittenHashHits();

}  // namespace win16

#endif  // WIN16_HOST_DISK_CACHE_H
