/*
 * host/beneath.h - opening a host file beneath a folder and never outside.
 *
 * A drive's folder bounds every name on the drive: a "..", an absolute
 * symbolic link or a link that climbs out of the folder is refused as if
 * nothing were there (errno ENOENT), whoever put it on the disk. Links that
 * stay inside the folder are followed. The kernel's own guarantee is used
 * where it has one (openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS,
 * relative to a descriptor of the folder); where it has none (ENOSYS), the
 * path is walked one component at a time without following links, and a
 * link met on the way is followed only when its real path lies in the
 * folder.
 */
#ifndef WIN16_HOST_BENEATH_H
#define WIN16_HOST_BENEATH_H

#include <sys/types.h>

#include <string>

namespace win16 {

// Opens `rel` ('/'-separated, "" for the folder itself) beneath the host
// folder `root` with open(2)'s flags and mode (O_CLOEXEC is added).
// Returns a descriptor, or -1 with errno (ENOENT for a way out).
int OpenBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode);

// Test control: true makes OpenBeneath take the walk it takes on a kernel
// without openat2, so that both ways are tested on any host.
void BeneathForceFallback(bool on);

}  // namespace win16

#endif  // WIN16_HOST_BENEATH_H
